// Record field exchange routines for the scalar, date and long binary
// types, and the edit cache they share. Each is called once per exchange
// pass from a DoFieldExchange, after SetFieldType; result columns are bound
// to the statement's columns in call order, parameters to its markers.
#pragma once

#include <cfloat>
#include <climits>
#include <cstdint>

#include "platform/FieldExchange.h"
#include "platform/LongBinary.h"
#include "platform/Recordset.h"
#include "platform/Types.h"

// Cache type codes of CFieldInfo::m_nDataType.
enum {
    AFX_RFX_NO_TYPE = 0,
    AFX_RFX_BOOL = 1,
    AFX_RFX_BYTE = 2,
    AFX_RFX_INT = 3,
    AFX_RFX_LONG = 4,
    AFX_RFX_SINGLE = 5,
    AFX_RFX_DOUBLE = 6,
    AFX_RFX_TIMESTAMP = 7,
    AFX_RFX_LONGBINARY = 8,
    AFX_RFX_BIGINT = 9,
    AFX_RFX_TEXT = 10,  // the cache is a heap CString
    AFX_RFX_UBIGINT = 11
};

// Values a variable holds while its field is null: the fix-up of a NULL
// column, SetFieldNull and AddNew put them there. A field counts as null
// while its null status is set and it still holds its null value; another
// value makes it not null, and SetFieldNull(pv, FALSE) makes it not null
// whatever it holds. Fields still null after AddNew are left out of the
// INSERT; long binary data counts as null while empty and null.
#define AFX_RFX_BOOL_PSEUDO_NULL (2)
#define AFX_RFX_BYTE_PSEUDO_NULL (255)
#define AFX_RFX_INT_PSEUDO_NULL (INT_MIN)
#define AFX_RFX_LONG_PSEUDO_NULL (INT32_MIN)
#define AFX_RFX_SINGLE_PSEUDO_NULL (-FLT_MAX)
#define AFX_RFX_DOUBLE_PSEUDO_NULL (-DBL_MAX)
#define AFX_RFX_BIGINT_PSEUDO_NULL (INT64_MIN)
#define AFX_RFX_UBIGINT_PSEUDO_NULL (UINT64_C(1) << 63)  // the bits of AFX_RFX_BIGINT_PSEUDO_NULL
// A TIMESTAMP_STRUCT is null-valued when every member is 0.

// BOOL columns read exactly 0 or 1; a parameter is sent as a boolean.
void RFX_Bool(CFieldExchange* pFX, LPCTSTR szName, BOOL& value);
void RFX_Byte(CFieldExchange* pFX, LPCTSTR szName, BYTE& value);
// A 32-bit integer (SQL_INTEGER parameter); a 16-bit value widened by the
// caller is exchanged whole.
void RFX_Int(CFieldExchange* pFX, LPCTSTR szName, int& value);
void RFX_Long(CFieldExchange* pFX, LPCTSTR szName, LONG& value);
// A 64-bit integer (SQL_C_SBIGINT): a column of any integer type is read
// whole into it, and a parameter is sent as SQL_BIGINT.
void RFX_BigInt(CFieldExchange* pFX, LPCTSTR szName, int64_t& value);
// An unsigned 64-bit integer (SQL_C_UBIGINT), for an unsigned BIGINT column
// whose values pass INT64_MAX; a parameter is sent as SQL_BIGINT.
void RFX_UBigInt(CFieldExchange* pFX, LPCTSTR szName, uint64_t& value);
void RFX_Single(CFieldExchange* pFX, LPCTSTR szName, float& value);
void RFX_Double(CFieldExchange* pFX, LPCTSTR szName, double& value);
void RFX_Date(CFieldExchange* pFX, LPCTSTR szName, TIMESTAMP_STRUCT& value);
// Read whole after each fetch (SQLGetData) into value's movable block,
// which is resized to the data; m_dwDataLength 0 for empty or null data.
void RFX_LongBinary(CFieldExchange* pFX, LPCTSTR szName, CLongBinary& value);

// Copies bound field nField (1-based) at pvField and its status into the
// field's edit cache, whose type AllocCache set.
void AfxStoreField(CRecordset& rs, UINT nField, void* pvField);
// Gives field nField (1-based) an edit cache of type nDataType (AFX_RFX_...),
// freeing one an earlier AllocCache pass that threw half-way left.
void AfxAllocFieldCache(CRecordset& rs, UINT nField, int nDataType);
