// The recordset base of the Tamsel library and its text exchange routine.
#pragma once

#include <cstring>

#include "platform/AfxDb.h"

// A recordset whose default open type is snapshot, and whose Move on a
// statement with parameters but no result columns (a procedure call with
// output parameters) fetches nothing and runs one Fixup exchange instead,
// bringing the values the driver wrote into the parameter variables.
class CRecordset2 : public CRecordset {
    DECLARE_DYNAMIC(CRecordset2)
public:
    explicit CRecordset2(CDatabase* pDatabase = NULL);
    ~CRecordset2() override;

    // With bound result columns: CRecordset::Move. Without, but with
    // parameters: one Fixup exchange; nRows and wFetchType are not used and
    // the BOF/EOF flags stay. Without either: nothing.
    void Move(long nRows, WORD wFetchType = SQL_FETCH_RELATIVE) override;

protected:
    // One Fixup exchange on the executed statement, without a fetch: the
    // values the driver wrote reach the parameter variables. The statement
    // must be allocated.
    void FixupWithoutFetch();
};

namespace CTamsel {

// Exchanges one text column or text parameter held in value.
//
// Columns are bound with a buffer of nMaxLength + 1 characters unless the
// column's own size (plus room for sign, point or digits) lies between 256
// and nMaxLength. A value longer than the buffer is read whole in the fix-up
// and the column is bound again with a buffer that holds it. A parameter is
// bound with nColumnType, nScale and nMaxLength characters, or with its own
// length when longer; an input/output or output one with room for at least
// 8,191 characters coming back, and a longer text coming back throws
// CDBException 22001 (the statement has run) and leaves value empty. With the connection's m_bStripTrailingSpaces, fetched
// text loses its trailing blanks. An empty text is written as NULL by Update.
// While bound, value's buffer is locked: assignments that fit stay in place.
void RFX_Text(CFieldExchange* pFX, const char* szName, CString& value,
              int nMaxLength, int nColumnType, short nScale);

// Length of the text a driver wrote for indicator ind into value's buffer,
// which is bound with the buffer's capacity (its terminator's place is never
// given to the driver): ind when that many characters fit and hold no NUL,
// else -1 (NULL, unknown length, or cut at the buffer). A driver may leave a
// text that fills the buffer unterminated, so nothing past ind is read.
inline int BoundTextLength(const CString& value, SQLLEN ind)
{
    if (ind < 0 || ind > value.GetAllocLength())
        return -1;
    const size_t n = ::strnlen(static_cast<LPCTSTR>(value), static_cast<size_t>(ind));
    return static_cast<SQLLEN>(n) == ind ? static_cast<int>(n) : -1;
}

// RFX_Text's fix-up of fetched result column nIndex (0-based) of prs in its
// common case, inline, for a DoFieldExchange that settles each row itself:
// a value that came back whole and not NULL takes its length. FALSE, with
// nothing changed, when RFX_Text must run instead (NULL, cut at the buffer,
// or trailing blanks to strip). nIndex must be below prs->m_nAllocatedFields,
// which the ASSERT reports but does not enforce: a caller that settles every
// field bounds its pass by it once.
inline bool FixupWholeText(CRecordset* prs, DWORD nIndex, CString& value)
{
    ASSERT(nIndex < prs->m_nAllocatedFields);
    if (prs->m_pDatabase->m_bStripTrailingSpaces)
        return false;
    // The driver wrote into the bound buffer, which is value's own (locked).
    const int nWritten = BoundTextLength(value, prs->m_plFieldLength[nIndex]);
    if (nWritten < 0)
        return false;
    value.ReleaseBuffer(nWritten);
    return true;
}

}  // namespace CTamsel
