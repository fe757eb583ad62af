// Basic types of the platform layer: the Win32 integer names with their
// 32-bit sizes, kept on 64-bit Linux, and the ODBC headers they go with.
#pragma once

#include <cstddef>
#include <cstdint>

#include <sql.h>
#include <sqlext.h>

// unixODBC's headers already define BOOL, BYTE, WORD, DWORD, UINT, RETCODE,
// HSTMT and friends with the sizes used here; these checks pin them down.
static_assert(sizeof(BYTE) == 1, "BYTE is 8 bits");
static_assert(sizeof(WORD) == 2, "WORD is 16 bits");
static_assert(sizeof(DWORD) == 4, "DWORD is 32 bits");
static_assert(sizeof(UINT) == 4, "UINT is 32 bits");
static_assert(sizeof(BOOL) == 4, "BOOL is int");

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef const char* LPCTSTR;

// Win32's LONG is 32 bits; on this platform `long` is 64, so LONG is its own type.
typedef int32_t LONG;

// An opaque iterator into a platform list.
struct __POSITION;
typedef __POSITION* POSITION;

// A handle of the movable-block allocator (GlobalMemory.h).
struct __HGLOBAL;
typedef __HGLOBAL* HGLOBAL;

#ifndef _T
#define _T(x) x
#endif

// Branch hints for the per-row paths: the rare case is laid out of the way.
#define AFX_LIKELY(x) __builtin_expect(!!(x), 1)
#define AFX_UNLIKELY(x) __builtin_expect(!!(x), 0)
