/*
 * Fills the parameters of a bulk statement whose '?' markers carry type letters. Preparing scans
 * the text, keeps the letters in m_letters and hands m_bulk the stripped text with one parameter
 * description per marker. SetValue then picks its conversion by the letter at the parameter's
 * index, counted from 0 in marker order, so Prepare or PrepareGroups has to come before it.
 */
#include "rowvane/BulkWriter.h"

#include <cstring>

#include <platform/DBException.h>
#include <platform/GlobalMemory.h>

#include "rowvane/Recordset.h"

namespace Rowvane {

CBulkWriter::CBulkWriter(CDatabase* pDatabase) : m_bulk(pDatabase) {}

CBulkInsert::Param CBulkWriter::ParamOf(char chLetter)
{
    // The C type given here fixes the object SetValue must pass for the same letter, so the two
    // switches change together. A bare '?' has the letter '\0' and goes as text.
    switch (chLetter) {
    case 'L': return {SQL_C_SLONG, SQL_INTEGER, 0};
    case 'I': return {SQL_C_SSHORT, SQL_SMALLINT, 0};
    case 'Y': return {SQL_C_UTINYINT, SQL_TINYINT, 0};
    case 'B': return {SQL_C_BIT, SQL_BIT, 0};
    case 'F': return {SQL_C_FLOAT, SQL_REAL, 0};
    case 'D': return {SQL_C_DOUBLE, SQL_DOUBLE, 0};
    case 'T': return {SQL_C_TIMESTAMP, SQL_TIMESTAMP, 6};
    case 'X': return {SQL_C_BINARY, SQL_VARBINARY, 0};
    default: return {SQL_C_CHAR, SQL_VARCHAR, 0};
    }
}

/* The letters of lpszSQL's markers, kept, and the parameter of each. */
std::vector<CBulkInsert::Param> CBulkWriter::ScanParams(const char* lpszSQL, CString& strStripped,
                                                        ESqlDialect nDialect)
{
    m_letters = CRowvane::ScanMarkers(lpszSQL, strStripped, nDialect);
    if (m_letters.empty())
        AfxThrowDBStateException("HY000", "The statement has no parameter markers for the rows' values.");
    std::vector<CBulkInsert::Param> params;
    for (char chLetter : m_letters)
        params.push_back(ParamOf(chLetter));
    return params;
}

void CBulkWriter::Prepare(const char* lpszSQL, UINT nBatchRows, ESqlDialect nDialect)
{
    CString strStripped;
    const std::vector<CBulkInsert::Param> params = ScanParams(lpszSQL, strStripped, nDialect);
    m_bulk.Prepare(strStripped, params, nBatchRows);
}

void CBulkWriter::PrepareGroups(const char* lpszHead, const char* lpszGroup, const char* lpszTail, UINT nBatchRows,
                                ESqlDialect nDialect)
{
    CString strGroup;
    // Only the group is scanned: head and tail pass through as they are and add no parameters. A
    // group "(?L, ?T)" makes parameter 0 an integer and parameter 1 a timestamp.
    const std::vector<CBulkInsert::Param> params = ScanParams(lpszGroup, strGroup, nDialect);
    m_bulk.PrepareGroups(lpszHead, strGroup, lpszTail, params, nBatchRows);
}

void CBulkWriter::SetValue(int nParam, CQueryVar& value)
{
    // Nulls go first, since the numeric conversions throw for them and the text conversion would
    // give the buffer's previous text.
    if (value.IsNull()) {
        m_bulk.SetNull(nParam);
        return;
    }
    switch (m_letters.at(static_cast<size_t>(nParam))) {
    case 'L': {
        const SQLINTEGER n = static_cast<long>(value);
        m_bulk.SetValue(nParam, &n, sizeof n);
        return;
    }
    case 'I': {
        const SQLSMALLINT n = static_cast<short>(value);
        m_bulk.SetValue(nParam, &n, sizeof n);
        return;
    }
    case 'Y': {
        const SQLCHAR n = static_cast<unsigned char>(value);
        m_bulk.SetValue(nParam, &n, sizeof n);
        return;
    }
    case 'B': {
        // Tested as a long: 256 counts as 1, while its low 8 bits alone would give 0.
        const SQLCHAR b = static_cast<long>(value) != 0 ? 1 : 0;
        m_bulk.SetValue(nParam, &b, sizeof b);
        return;
    }
    case 'F': {
        const float f = static_cast<float>(value);
        m_bulk.SetValue(nParam, &f, sizeof f);
        return;
    }
    case 'D': {
        const double d = static_cast<double>(value);
        m_bulk.SetValue(nParam, &d, sizeof d);
        return;
    }
    case 'T':
        // m_pdate is a union member, readable as a date block only under this tag.
        if (value.m_dwType != DBVT_DATE)
            throw CQueryVar::eTypeMismatch;
        m_bulk.SetValue(nParam, value.m_pdate, sizeof *value.m_pdate);
        return;
    case 'X': {
        CLongBinary& binary = value;
        const void* pv = binary.m_hData ? GlobalLock(binary.m_hData) : NULL;
        // Copied so that the block is unlocked before m_bulk is called. A value without a block
        // gives zero bytes, not a null.
        m_scratch.assign(static_cast<const char*>(pv), pv ? binary.m_dwDataLength : 0);
        if (pv)
            GlobalUnlock(binary.m_hData);
        m_bulk.SetValue(nParam, m_scratch.data(), static_cast<SQLLEN>(m_scratch.size()));
        return;
    }
    default: {
        const char* psz = value;
        m_bulk.SetValue(nParam, psz, static_cast<SQLLEN>(std::strlen(psz)));
        return;
    }
    }
}

}  /* namespace Rowvane */
