// Many rows of parameter values through one prepared statement.
//
// Rows are gathered into column-wise arrays and sent a batch at a time:
// with PrepareGroups, as one execution of a statement that takes a whole
// batch (a VALUES list of one row group per row); with Prepare, as
// parameter arrays (SQL_ATTR_PARAMSET_SIZE) where the driver honours them,
// else one execution per row. Transactions are the caller's: the rows are
// sent on the connection as it stands.
//
// The SQLite driver takes the length of a binary (SQL_C_BINARY) value when
// it is bound, not when the statement runs, and so one length for a whole
// parameter array: binary parameters are bound again before each call, and
// with Prepare they go one row per call.
#pragma once

#include <memory>
#include <vector>

#include "platform/Database.h"

class CBulkInsert {
public:
    // How one parameter travels (the types of SQLBindParameter). SQL_C_CHAR
    // and SQL_C_BINARY parameters take values of any length; every other C
    // type takes values of its own fixed size.
    struct Param {
        SQLSMALLINT nCType;
        SQLSMALLINT nSQLType;
        SQLSMALLINT nScale;  // decimal digits: fractions of a timestamp, say
    };

    // Nothing prepared. pdb must stay open while rows are sent.
    explicit CBulkInsert(CDatabase* pdb);
    // Frees the statements; rows not yet sent are dropped. Never throws.
    ~CBulkInsert();
    CBulkInsert(const CBulkInsert&) = delete;
    CBulkInsert& operator=(const CBulkInsert&) = delete;

    // Prepares lpszSQL, with one plain '?' marker per entry of params, to
    // run once per row; rows go nBatchRows (at least 1) to a call where the
    // driver takes parameter arrays. Throws CDBException when the driver
    // refuses the statement.
    void Prepare(LPCTSTR lpszSQL, const std::vector<Param>& params, UINT nBatchRows);
    // Prepares the statement lpszHead, then lpszGroup once per row of a
    // batch joined by ", ", then lpszTail: one execution sends nBatchRows
    // rows. lpszGroup holds one plain '?' per entry of params.
    void PrepareGroups(LPCTSTR lpszHead, LPCTSTR lpszGroup, LPCTSTR lpszTail, const std::vector<Param>& params,
                       UINT nBatchRows);

    // The rows one call sends at most: nBatchRows, or 1 where the driver
    // refused parameter arrays or Prepare has a binary parameter. Fewer go
    // when long values fill the arrays.
    UINT GetBatchRows() const { return m_nBatchRows; }
    // TRUE after PrepareGroups, FALSE after Prepare.
    BOOL UsesGroups() const { return !m_strGroup.IsEmpty(); }

    // The value of parameter nParam (from 0) of the row being filled: cb
    // bytes copied from pv (the C type's size for the fixed-size types).
    // A parameter not set is NULL.
    void SetValue(int nParam, const void* pv, SQLLEN cb);
    void SetNull(int nParam);
    // Ends the row being filled; sends the batch when it is full.
    void AddRow();
    // Sends the rows gathered and not yet sent, if any.
    void Flush();

    // Rows gathered and not yet sent.
    UINT GetPendingRows() const { return m_nPending; }
    // Rows sent successfully since the last Prepare.
    SQLULEN GetRowsSent() const { return m_nSent; }
    // Rows of the database the statement inserted, changed or deleted in
    // those calls, as the driver counts them; -1 when a driver did not say.
    SQLLEN GetRowsAffected() const { return m_nAffected; }

    // After AddRow or Flush threw the driver's CDBException: the failed
    // batch's first row and number of rows (rows counted from 0 since the
    // last Prepare), and the row the driver marked in error, or -1 when it
    // does not say which. The failed batch is dropped.
    SQLULEN GetFailedFirstRow() const { return m_nFailedFirst; }
    UINT GetFailedRowCount() const { return m_nFailedCount; }
    SQLLEN GetFailedRow() const { return m_nFailedRow; }

private:
    struct Column;
    struct Statement;

    void Reset(const std::vector<Param>& params, UINT nBatchRows);
    void Widen(Column& column, SQLLEN cbNeeded, UINT nRows);
    UINT FittingRows() const;
    Statement& StatementFor(UINT nRows);
    void Bind(Statement& st, UINT nRows);
    void Send();
    void Execute(Statement& st, UINT nRows);
    void DropFailedBatch(UINT nRows);
    void CountAffected(HSTMT hstmt);
    SQLLEN FailedArrayRow(UINT nRows) const;

    CDatabase* m_pDatabase;
    std::vector<Column> m_columns;
    std::unique_ptr<Statement> m_full;     // the prepared statement
    std::unique_ptr<Statement> m_partial;  // groups: a batch of fewer rows
    CString m_strHead, m_strGroup, m_strTail;
    std::vector<SQLUSMALLINT> m_rowStatus;
    SQLULEN m_nProcessed = 0;
    UINT m_nBatchRows = 1;
    UINT m_nPending = 0;
    unsigned m_nLayout = 0;  // bumped whenever a column's buffers move
    bool m_bBinary = false;  // a binary parameter: bound again before each call
    SQLULEN m_nSent = 0;
    SQLLEN m_nAffected = 0;
    SQLULEN m_nFailedFirst = 0;
    UINT m_nFailedCount = 0;
    SQLLEN m_nFailedRow = -1;
};
