// Assertions, active in every build. A failed check is reported through a
// replaceable hook and execution goes on.
#pragma once

#include "platform/Types.h"

class CObject;

// Receives a failed check: source file, line and the text of the expression.
// The strings are static or owned by the caller, valid during the call.
typedef void (*AfxAssertHook)(const char* file, int line, const char* expr);

// Installs a hook and returns the one in force before (the default hook at
// first). NULL restores the default, which writes
// "Assertion failed: <expr> at <file>:<line>" to standard error. Safe while
// other threads run; a check failing at that moment may still go to the hook
// returned, which therefore stays callable. A hook is called on the thread
// whose check failed, from several threads at once when they fail together.
AfxAssertHook AfxSetAssertHook(AfxAssertHook pfnHook);

// Reports a failed check through the hook.
__attribute__((cold)) void AfxAssertFailedLine(LPCSTR lpszFileName, int nLine, LPCSTR lpszExpr);

// Reports a null object, otherwise runs the object's AssertValid.
void AfxAssertValidObject(const CObject* pOb, LPCSTR lpszFileName, int nLine);

// Only null is detected as invalid on this platform: the size, access and
// length arguments are not used. Inline: the exchange routines check their
// arguments on every row.
inline BOOL AfxIsValidAddress(const void* lp, UINT, BOOL = TRUE) { return lp != nullptr; }
inline BOOL AfxIsValidString(LPCSTR lpsz, int = -1) { return lpsz != nullptr; }

#define ASSERT(f) \
    ((f) ? (void)0 : AfxAssertFailedLine(__FILE__, __LINE__, #f))
// Evaluates its expression in every build and reports it when false.
#define VERIFY(f) ASSERT(f)
#define ASSERT_VALID(pOb) AfxAssertValidObject((pOb), __FILE__, __LINE__)
#define ASSERT_POINTER(p, type) \
    ASSERT(((p) != NULL) && AfxIsValidAddress((p), sizeof(type), FALSE))
