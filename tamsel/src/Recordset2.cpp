#include "tamsel/Recordset2.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "platform/Assert.h"
#include "platform/Trace.h"

IMPLEMENT_DYNAMIC(CRecordset2, CRecordset)

CRecordset2::CRecordset2(CDatabase* pDatabase) : CRecordset(pDatabase) { m_nDefaultType = snapshot; }

CRecordset2::~CRecordset2() = default;

void CRecordset2::Move(long nRows, WORD wFetchType)
{
    if (m_nFields != 0) {
        CRecordset::Move(nRows, wFetchType);
        return;
    }
    if (m_nParams == 0)
        return;
    FixupWithoutFetch();
}

void CRecordset2::FixupWithoutFetch()
{
    ASSERT_VALID(this);
    ASSERT(m_hstmt != SQL_NULL_HSTMT);
    CFieldExchange fx(CFieldExchange::Fixup, this);
    fx.m_hstmt = m_hstmt;
    DoFieldExchange(&fx);
}

namespace {

// Column buffer size: the column's size with room for its type's sign,
// point or digits, kept only between 256 and nMaxLength.
UDWORD ColumnBufferLength(const CODBCFieldInfo& info, int nMaxLength)
{
    UDWORD cb = info.m_nPrecision;
    switch (info.m_nSQLType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:  // wide types: as their narrow ones, the size in characters
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        break;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        cb += 2;
        break;
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIGINT:
        cb += 1;
        break;
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
        cb += 10;
        break;
    default:
        if (afxTraceFlags & traceDatabase)
            TRACE1("Warning: CString converted from SQL type %ld.\n",
                   static_cast<long>(info.m_nSQLType));
        cb += 10;
        break;
    }
    if (cb > static_cast<UDWORD>(nMaxLength) || cb < 256)
        cb = static_cast<UDWORD>(nMaxLength);
    return cb;
}

// A text field's null marking: null is the empty text.
SQLLEN TextNull(void* pv, BOOL bNull)
{
    if (!bNull)
        return SQL_NTS;
    CString& value = *static_cast<CString*>(pv);
    value.GetBufferSetLength(0);
    value.ReleaseBuffer(-1);
    return SQL_NULL_DATA;
}

// Binds column nField to value's buffer, its whole capacity: the place of
// the terminator is the buffer's own.
void BindTextColumn(CRecordset* prs, UINT nField, CString& value, SQLLEN* plLength)
{
    void* pv = value.LockBuffer();
    const SQLRETURN rc = SQLBindCol(prs->m_hstmt, static_cast<SQLUSMALLINT>(nField), SQL_C_CHAR, pv,
                                    value.GetAllocLength(), plLength);
    value.ReleaseBuffer(-1);
    if (!prs->Check(rc))
        prs->ThrowDBException(rc, SQL_NULL_HSTMT);
    prs->m_rgFieldInfos[nField - 1].m_pvBindAddress = pv;
}

// The fetched text of column nField did not fit its buffer (ind is its
// full length, or SQL_NO_TOTAL): reads it whole and binds the column again
// with a buffer that holds it, for the rows that follow.
void FetchWholeText(CFieldExchange* pFX, UINT nField, CString& value, SQLLEN ind, SQLLEN* plLength)
{
    CRecordset* prs = pFX->m_prs;
    const SQLUSMALLINT nCol = static_cast<SQLUSMALLINT>(nField);
    if (ind != SQL_NO_TOTAL) {
        char* p = value.GetBufferSetLength(static_cast<int>(ind));
        SQLLEN got = 0;
        const SQLRETURN rc = SQLGetData(prs->m_hstmt, nCol, SQL_C_CHAR, p, ind + 1, &got);
        value.ReleaseBuffer(-1);
        if (!prs->Check(rc))
            prs->ThrowDBException(rc, SQL_NULL_HSTMT);
    } else {
        CString whole;
        char chunk[4096];
        for (;;) {
            SQLLEN got = 0;
            const SQLRETURN rc = SQLGetData(prs->m_hstmt, nCol, SQL_C_CHAR, chunk, sizeof chunk, &got);
            if (rc == SQL_NO_DATA)
                break;
            if (!prs->Check(rc))
                prs->ThrowDBException(rc, SQL_NULL_HSTMT);
            whole += chunk;
            if (rc == SQL_SUCCESS)
                break;
        }
        value = whole;
    }
    // The NUL right past the bound bytes ends a text that a driver cuts
    // without terminating it.
    const int nLength = value.GetLength();
    value.GetBuffer(nLength + nLength / 2 + 1);
    BindTextColumn(prs, nField, value, plLength);
}

// The raw byte 0 or 1 that a driver may write for a BIT column read as
// text (ind 1) becomes the digit, before the fix-up reads the buffer.
void BitAsDigit(CRecordset* prs, UINT nField, CString& value, SQLLEN ind)
{
    if (ind != 1 || prs->m_rgODBCFieldInfos[nField - 1].m_nSQLType != SQL_BIT || value.GetAllocLength() < 1)
        return;
    char* p = value.GetBuffer(0);
    if (p[0] == '\0' || p[0] == '\1')
        p[0] = static_cast<char>('0' + p[0]);
}

// Puts the terminator at the start of the text's trailing run of blanks.
void StripTrailingBlanks(char* p)
{
    char* pBlank = NULL;
    for (; *p; ++p) {
        if (*p == ' ') {
            if (!pBlank)
                pBlank = p;
        } else {
            pBlank = NULL;
        }
    }
    if (pBlank)
        *pBlank = '\0';
}

// Buffer length of a text parameter. An input one: its text, at least
// nMaxLength. One the driver writes into: its text and a NUL, at least
// kOutputTextBuffer bytes, since a cut output cannot be read again.
constexpr int kOutputTextBuffer = 8192;

int ParamBufferLength(UINT nFieldType, int nTextLength, int nMaxLength)
{
    if (nFieldType == CFieldExchange::inputParam)
        return nTextLength > nMaxLength ? nTextLength : nMaxLength;
    return std::max({nTextLength + 1, nMaxLength, kOutputTextBuffer});
}

// The text the driver wrote into an input/output or output parameter, read
// no further than its buffer and its indicator: a driver may cut a long
// text without a warning and without a NUL. A text that did not fit throws
// 22001 and leaves the value empty.
void FixupParamText(CRecordset* prs, UINT nField, CString& value, SQLLEN* plLength)
{
    const SQLLEN cbBuffer = prs->GetParamBufferLength(nField);
    const SQLLEN ind = *plLength;
    if (cbBuffer > 0 && (ind == SQL_NO_TOTAL || ind >= cbBuffer)) {
        value.GetBufferSetLength(0);
        value.ReleaseBuffer(0);
        *plLength = 0;
        CString strMessage;
        if (ind == SQL_NO_TOTAL)
            strMessage.Format("Output parameter %u: the text is longer than its buffer of %ld characters.",
                              nField, static_cast<long>(cbBuffer - 1));
        else
            strMessage.Format("Output parameter %u: the text has %ld characters, its buffer holds %ld.",
                              nField, static_cast<long>(ind), static_cast<long>(cbBuffer - 1));
        AfxThrowDBStateException("22001", strMessage);
    }
    // Never past the value's own buffer, which may not be the one bound
    // (no binding known, or the caller gave the value another text).
    const SQLLEN cbHeld = value.GetAllocLength();
    const char* p = value.GetBuffer(0);
    if (ind >= 0 && ind <= cbHeld)
        value.ReleaseBuffer(static_cast<int>(ind));
    else
        value.ReleaseBuffer(static_cast<int>(
            strnlen(p, static_cast<size_t>(cbBuffer > 0 && cbBuffer - 1 < cbHeld ? cbBuffer - 1 : cbHeld))));
    if (prs->m_pDatabase->m_bStripTrailingSpaces) {
        StripTrailingBlanks(value.GetBuffer(0));
        value.ReleaseBuffer(-1);
    }
    *plLength = value.GetLength();
}

}  // namespace

void CTamsel::RFX_Text(CFieldExchange* pFX, const char* szName, CString& value, int nMaxLength,
                       int nColumnType, short nScale)
{
    ASSERT(AfxIsValidAddress(pFX, sizeof(CFieldExchange)));
    ASSERT(AfxIsValidString(szName));
    ASSERT(AfxIsValidAddress(&value, sizeof(CString)));

    UINT nField = 0;
    if (!pFX->IsFieldType(&nField) && pFX->m_nOperation != CFieldExchange::Fixup)
        return;
    if (pFX->m_nFieldType == CFieldExchange::inputParam && pFX->m_nOperation == CFieldExchange::Fixup)
        return;
    CRecordset* prs = pFX->m_prs;
    SQLLEN* plLength = prs->GetFieldLengthBuffer(nField - 1, pFX->m_nFieldType);

    switch (pFX->m_nOperation) {
    case CFieldExchange::BindParam: {
        const int nLength = ParamBufferLength(pFX->m_nFieldType, value.GetLength(), nMaxLength);
        value.GetBufferSetLength(nLength);
        void* pv = value.LockBuffer();
        *plLength = prs->IsParamStatusNull(nField - 1) ? SQL_NULL_DATA : SQL_NTS;
        const SQLRETURN rc = prs->BindParameter(
            pFX->m_hstmt, nField, static_cast<SQLSMALLINT>(pFX->m_nFieldType), SQL_C_CHAR,
            static_cast<SQLSMALLINT>(nColumnType), static_cast<SQLULEN>(nLength), nScale, pv,
            nLength, plLength);
        value.ReleaseBuffer(-1);
        if (rc != SQL_SUCCESS)
            prs->ThrowDBException(rc, pFX->m_hstmt);
        prs->MapParam(&value, nField);
        return;
    }
    case CFieldExchange::BindFieldToColumn: {
        const UDWORD cb = ColumnBufferLength(prs->m_rgODBCFieldInfos[nField - 1], nMaxLength);
        value.GetBufferSetLength(static_cast<int>(cb + 1));
        BindTextColumn(prs, nField, value, plLength);
        prs->MapField(&value, nField, &TextNull);
        return;
    }
    case CFieldExchange::Fixup: {
        if (pFX->m_nFieldType == CFieldExchange::outputColumn) {
            BitAsDigit(prs, nField, value, *plLength);
            if (FixupWholeText(prs, nField - 1, value))
                return;
        }
        if (*plLength == SQL_NULL_DATA) {
            if (pFX->m_nFieldType == CFieldExchange::outputColumn)
                prs->SetNullFieldStatus(nField - 1);
            else
                prs->SetNullParamStatus(nField - 1);
            value.GetBufferSetLength(0);
            value.ReleaseBuffer(-1);
            return;
        }
        if (pFX->m_nFieldType != CFieldExchange::outputColumn) {
            FixupParamText(prs, nField, value, plLength);
            return;
        }
        // Nothing is read past what the driver wrote: a text cut at the
        // buffer may lack its terminator.
        const SQLLEN ind = *plLength;
        const int nWritten = BoundTextLength(value, ind);
        if (nWritten < 0)
            FetchWholeText(pFX, nField, value, ind, plLength);
        else
            value.ReleaseBuffer(nWritten);
        if (prs->m_pDatabase->m_bStripTrailingSpaces) {
            StripTrailingBlanks(value.GetBuffer(0));
            value.ReleaseBuffer(-1);
        }
        *plLength = value.GetLength();
        return;
    }
    // An empty text is written as NULL, unless SetFieldNull(pv, FALSE)
    // declared the field not null (status not null, indicator SQL_NTS): then
    // it is written as the empty text.
    case CFieldExchange::MarkForAddNew:
        pFX->MarkIfSet(nField, !value.IsEmpty());
        return;
    case CFieldExchange::MarkForUpdate:
        if (!value.IsEmpty())
            prs->ClearNullFieldStatus(nField - 1);
        else if (*plLength != SQL_NTS)
            prs->SetNullFieldStatus(nField - 1);
        pFX->Default(szName, &value, plLength, SQL_C_CHAR, value.GetLength(), nMaxLength);
        return;
    case CFieldExchange::SetFieldNull:
        pFX->SetNullState(nField, &value, &TextNull);
        return;
    case CFieldExchange::StoreField:
        AfxStoreField(*prs, nField, &value);
        return;
    case CFieldExchange::LoadField: {
        CFieldInfo& fi = prs->m_rgFieldInfos[nField - 1];
        prs->SetFieldStatus(nField - 1, fi.m_bStatus);
        if (!prs->IsFieldStatusNull(nField - 1)) {
            if (fi.m_pvDataCache)
                value = *static_cast<const CString*>(fi.m_pvDataCache);
            *plLength = value.GetLength();
        } else {
            *plLength = SQL_NULL_DATA;
        }
        // A buffer that moved is an error only while the column is still
        // bound to the old one: a rebinding before the next fetch follows it.
        void* pv = value.GetBuffer(0);
        value.ReleaseBuffer(-1);
        if (pv != fi.m_pvBindAddress && !prs->m_bRebindColumns) {
            TRACE1("Error: CString buffer (column %u) address has changed!\n", nField);
            ASSERT(FALSE);
        }
        return;
    }
    case CFieldExchange::AllocCache:
        AfxAllocFieldCache(*prs, nField, AFX_RFX_TEXT);
        return;
    case CFieldExchange::DumpField:
        if (pFX->m_pdcDump)
            *pFX->m_pdcDump << "\n" << szName << " = " << static_cast<LPCTSTR>(value);
        return;
    default: {
        const int nLength = value.GetLength();
        pFX->Default(szName, value.GetBuffer(0), plLength, SQL_C_CHAR, nLength, nMaxLength);
        value.ReleaseBuffer(-1);
        return;
    }
    }
}
