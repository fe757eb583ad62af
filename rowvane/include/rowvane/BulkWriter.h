/*
** CBulkWriter: one statement with typed parameter markers, run for many
** rows at once. Rows are gathered and sent a batch at a time through the
** platform's CBulkInsert: as parameter arrays where the driver takes them,
** else one execution per row; PrepareGroups sends a batch as one INSERT
** with a VALUES group per row. Transactions are the caller's.
*/
#pragma once

#include <string>

#include <platform/BulkInsert.h>
#include <rowvane/SqlLexer.h>
#include <rowvane/Value.h>

namespace Rowvane {

class CBulkWriter {
public:
    /* Nothing prepared. pDatabase must stay open while rows are sent. */
    explicit CBulkWriter(CDatabase* pDatabase);
    CBulkWriter(const CBulkWriter&) = delete;
    CBulkWriter& operator=(const CBulkWriter&) = delete;

    /*
    ** Prepares lpszSQL, whose '?' markers carry the type letters of
    ** CRowvane::Open ("LFDIYCBTX"; a bare '?' is text), to run once per
    ** row; nBatchRows (at least 1) rows go to a call. Throws CDBException*
    ** when the driver refuses the statement, and HY000 for a text without
    ** markers.
    */
    void Prepare(const char* lpszSQL, UINT nBatchRows = 1000, ESqlDialect nDialect = ESqlDialect::common);
    /*
    ** Prepares lpszHead, then lpszGroup (a VALUES group with typed markers,
    ** "(?L, ?C)") once per row of a batch joined by ", ", then lpszTail: one
    ** execution sends nBatchRows rows.
    */
    void PrepareGroups(const char* lpszHead, const char* lpszGroup, const char* lpszTail, UINT nBatchRows,
                       ESqlDialect nDialect = ESqlDialect::common);

    /* One type letter per marker ('\0' for a bare '?'); valid until the next Prepare. */
    const std::string& GetLetters() const { return m_letters; }

    /*
    ** The value of marker nParam (from 0) of the row being filled, converted
    ** to the marker's type as CQueryVar's conversions do (a null value is
    ** NULL); the bytes are copied. A marker not set is NULL. Throws what the
    ** conversion throws (eTypeMismatch), and std::out_of_range for an
    ** nParam past the markers, as SetBytes and SetNull do.
    */
    void SetValue(int nParam, CQueryVar& value);
    /*
    ** The same from bytes already of the marker's type, copied: one
    ** SQLINTEGER at pv for 'L', SQLSMALLINT 'I', SQLCHAR 'Y' and 'B', float
    ** 'F', double 'D', TIMESTAMP_STRUCT 'T' (cb is then their size); cb
    ** bytes for 'X' and cb characters of text for the others.
    */
    void SetBytes(int nParam, const void* pv, SQLLEN cb) { m_bulk.SetValue(nParam, pv, cb); }
    void SetNull(int nParam) { m_bulk.SetNull(nParam); }
    /* Ends the row being filled; sends the batch when it is full. */
    void AddRow() { m_bulk.AddRow(); }
    /* Sends the rows gathered and not yet sent. */
    void Flush() { m_bulk.Flush(); }

    /* Rows sent successfully since the last Prepare. */
    SQLULEN GetRowsSent() const { return m_bulk.GetRowsSent(); }
    /* Rows the statement changed, as the driver counts them; -1 when it did not say. */
    SQLLEN GetRowsAffected() const { return m_bulk.GetRowsAffected(); }
    /*
    ** After AddRow or Flush threw the driver's CDBException*: the failed
    ** batch's first row and number of rows (rows counted from 0 since the
    ** last Prepare), and the row the driver marked in error, or -1 when it
    ** does not say which. The failed batch is dropped.
    */
    SQLULEN GetFailedFirstRow() const { return m_bulk.GetFailedFirstRow(); }
    UINT GetFailedRowCount() const { return m_bulk.GetFailedRowCount(); }
    SQLLEN GetFailedRow() const { return m_bulk.GetFailedRow(); }

    /* How a marker of type letter travels (the types of SQLBindParameter). */
    static CBulkInsert::Param ParamOf(char chLetter);

private:
    std::vector<CBulkInsert::Param> ScanParams(const char* lpszSQL, CString& strStripped, ESqlDialect nDialect);

    CBulkInsert m_bulk;
    std::string m_letters;
    std::string m_scratch;  /* SetValue: the bytes of a binary value */
};

}  /* namespace Rowvane */
