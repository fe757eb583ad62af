// A connection to a data source through the ODBC driver manager.
//
// Every connection shares one ODBC environment of the process, made on the
// first connection and declaring ODBC 2 behaviour (dates come as the codes
// 9, 10 and 11). Closing a connection closes the recordsets still open on
// it first, so connection and recordsets may be destroyed in any order.
// Close and the destructor never throw, also when the server has gone away.
#pragma once

#include <vector>

#include "platform/Object.h"
#include "platform/String.h"

class CDBException;
class CRecordset;

class CDatabase : public CObject {
    DECLARE_DYNAMIC(CDatabase)
public:
    enum DbOpenOptions {
        openReadOnly = 0x0001,
        useCursorLib = 0x0002,  // accepted: the drivers' own cursors scroll
        noOdbcDialog = 0x0004
    };

    CDatabase();
    ~CDatabase() override;

    // Connects with an ODBC connection string ("Driver=...;Database=..." or
    // "DSN=..."; a leading "ODBC;" is dropped). No dialog is ever shown.
    // TRUE when connected; failures throw CDBException, whose texts never
    // hold the password. Throws when already open.
    BOOL OpenEx(LPCTSTR lpszConnectString, DWORD dwOptions = 0);
    // Connects to the data source name lpszDSN, with further "Key=Value;"
    // pairs in lpszConnect. bExclusive is not supported and must be FALSE.
    BOOL Open(LPCTSTR lpszDSN, BOOL bExclusive = FALSE, BOOL bReadOnly = FALSE,
              LPCTSTR lpszConnect = "ODBC;", BOOL bUseCursorLib = TRUE);
    // Closes the open recordsets, then disconnects. Never throws.
    void Close();
    BOOL IsOpen() const;

    // The connection string the driver completed, "ODBC;" first, with every
    // password removed. A copy; empty when closed.
    CString GetConnect() const;
    // The data source's database name, or empty.
    CString GetDatabaseName() const;
    BOOL CanUpdate() const;
    BOOL CanTransact() const;

    // Transaction isolation: ODBC's SQL_TXN_... bits.
    enum IsolationLevel {
        readUncommitted = SQL_TXN_READ_UNCOMMITTED,
        readCommitted = SQL_TXN_READ_COMMITTED,
        repeatableRead = SQL_TXN_REPEATABLE_READ,
        serializable = SQL_TXN_SERIALIZABLE
    };
    // The levels the driver offers (SQL_TXN_ISOLATION_OPTION), as a mask
    // of IsolationLevel bits; 0 when closed or when the driver does not say.
    DWORD GetIsolationOptions() const;
    // The connection's level as the driver reports it (SQL_ATTR_TXN_ISOLATION);
    // 0 when closed or unknown. A level set in SQL text may not show here.
    DWORD GetIsolationLevel() const;
    // Sets the level of the transactions that follow, until the connection
    // closes. Throws CDBException: 08003 when closed; HY011 while a
    // transaction begun with BeginTrans is pending; HY024 when nLevel is not
    // one IsolationLevel; HYC00 for a level the driver does not offer (the
    // message names it and those offered); the driver's error when it
    // refuses. In these the level stays. HY000 when the driver reports
    // success but keeps another level, which the message names.
    void SetIsolationLevel(DWORD nLevel);

    // Runs a statement that returns no rows; throws CDBException on failure.
    void ExecuteSQL(LPCTSTR lpszSQL);

    // Timeouts and cancelling. Cancel, and CRecordset::Cancel, may be called
    // from any thread while another runs a statement on the connection (not
    // from a signal handler: they take a lock); everything else stays with
    // the thread that uses the connection.
    //
    // Seconds a connection attempt may take, for the next OpenEx or Open;
    // 0 (the default) leaves the driver's own limit (none on PostgreSQL and
    // MariaDB). On MariaDB it goes as CONN_TIMEOUT unless the connection
    // string or its DSN sets one: the driver ignores the ODBC attribute.
    void SetLoginTimeout(DWORD dwSeconds);
    // Seconds each statement started afterwards may run (Open and Requery
    // of any recordset on the connection up to the first row, ExecuteSQL,
    // edits, CBulkInsert batches); 0 (the default) sets no limit. A
    // statement that runs longer is stopped and throws CDBException with
    // the driver's state (57014 on PostgreSQL, 70100 on MariaDB, S1000 on
    // SQLite) and a last record naming it. Where the driver keeps no
    // timeout of its own (MariaDB's, SQLite's), the library cancels the
    // statement itself. Fetches after the first row are not timed.
    void SetQueryTimeout(DWORD dwSeconds);
    // Cancels every statement running on the connection at this moment:
    // the call running it throws CDBException with the driver's state (as
    // for the timeout) and a last record "The statement was cancelled:
    // <SQL>". A statement past its first row, not yet started or finished
    // is not touched. The recordset stays usable: Requery, or Close and
    // Open. In a transaction on PostgreSQL the cancel fails the
    // transaction, which must then be rolled back.
    void Cancel();

    // Manual-commit mode until CommitTrans or Rollback. FALSE when the
    // driver has no transactions or one is already pending. On SQLite the
    // transaction is a savepoint, so the results the driver is stepping
    // through (StepAPI=1) go on; inside a transaction begun by SQL of the
    // caller's it nests, and CommitTrans leaves that transaction open.
    BOOL BeginTrans();
    // Commits the pending transaction: TRUE when it is committed, FALSE when
    // none is pending. Throws CDBException when the commit fails and when
    // the transaction was lost before it: its connection failed (an 08
    // state), the server rolled it back (MariaDB: a deadlock, 40001), or
    // PostgreSQL aborted it after a failed statement (25P02). Nothing of it
    // is committed then, and no transaction is pending any more.
    BOOL CommitTrans();
    // Rolls back the pending transaction: TRUE, or FALSE when none is
    // pending. A lost transaction (see CommitTrans) ends without an error.
    // On PostgreSQL it is a ROLLBACK statement, which leaves the cursors the
    // driver reads in pieces (UseDeclareFetch=1) open.
    BOOL Rollback();

    // The connection handle, SQL_NULL_HDBC when closed.
    HDBC m_hdbc;
    // When TRUE, text columns fetched by the text exchange lose their
    // trailing blanks. FALSE by default.
    BOOL m_bStripTrailingSpaces;

    // Implementation.
    // The data source's engine, for the transaction and edit rules that
    // differ by engine (from SQL_DBMS_NAME).
    enum Engine { engineOther, engineSqlite, enginePostgres, engineMariaDB };

    BOOL m_bUpdatable;
    BOOL m_bTransactions;
    BOOL m_bTransactionPending;
    // Set when the pending transaction can no longer commit: the SQLSTATE
    // and the reason CommitTrans throws. Empty while it can.
    CString m_strTransLostState;
    CString m_strTransLostReason;
    // The savepoint that is the pending transaction where SAVEPOINT begins
    // transactions (m_bSavepointBeginsTrans); empty otherwise.
    CString m_strTransSavepoint;
    Engine m_nEngine;
    UINT m_nSavepoints;     // savepoint names handed out by NewSavepointName
    // The statement the savepoint statements run on, allocated at the first
    // and freed before the connection is.
    HSTMT m_hstmtSavepoint;
    char m_chIDQuoteChar;   // the driver's identifier quote character, or 0
    // SAVEPOINT outside a transaction begins one and its RELEASE commits
    // (SQLite): an edit needs no switch of autocommit, which ends the
    // statements the SQLite driver is stepping through.
    BOOL m_bSavepointBeginsTrans;
    // The driver rolls a statement refused inside a transaction back to a
    // savepoint of its own and the transaction goes on (PostgreSQL's at
    // its rollback level for statements, as the completed connection
    // string names it): an edit of one row needs no savepoint of its own.
    BOOL m_bDriverUndoesStatement;
    // The column sizes the driver describes bound the values it returns;
    // FALSE for SQLite, which keeps a value of any length in any column.
    BOOL m_bSizesAreLimits;
    // A result without columns may be followed by others (PostgreSQL's
    // "INSERT ...; SELECT ..."). FALSE for MariaDB, whose driver runs one
    // statement per text and crashes in SQLMoreResults after a text it took
    // for several (a procedure body's semicolons).
    BOOL m_bResultsAfterCount;
    // SQLSetPos(SQL_POSITION) on a row of a fetched block, then SQLGetData,
    // reads that row's values whole, and the next fetch goes on after the
    // block (PostgreSQL's driver). MariaDB's driver claims it (SQL_GD_BLOCK)
    // but reads another row and loses the rows after; SQLite's refuses it
    // or does the same.
    BOOL m_bRereadsBlockRows;
    // A prepared statement with parameters, closed (SQL_CLOSE) and executed
    // again, starts from its first row: a recordset's Requery then runs
    // SQLExecute without preparing again. Found once per connection, at the
    // first call, by running such a statement; FALSE when it resumes the
    // old result instead or when that statement fails. (SQLite's driver in
    // step mode resumes a prepared statement without parameters; with
    // them it restarts.)
    BOOL RestartsPrepared();
    SQLUSMALLINT m_nIdentifierCase;  // how unquoted names are stored (SQL_IC_...)
    DWORD m_dwLoginTimeout = 0;      // SetLoginTimeout's seconds
    DWORD m_dwQueryTimeout = 0;      // SetQueryTimeout's seconds
    BOOL m_bQueryTimeoutSet = FALSE;  // SetQueryTimeout was called: executions set the timeout
    CString m_strConnect;   // GetConnect's text: never holds a password
    int m_nRestartsPrepared = -1;  // RestartsPrepared's answer (1 or 0); -1 until asked

    // Recordsets register while open so that Close can close them.
    void AddRecordset(CRecordset* pSet);
    void RemoveRecordset(CRecordset* pSet);
    // Turns autocommit off for one statement of the classes' own when no
    // transaction is pending; TRUE when the caller must end it with
    // EndInternalTrans.
    BOOL BeginInternalTrans();
    // Commits (bCommit) or rolls back, then restores autocommit. A commit
    // that fails is rolled back, so nothing of the transaction stays.
    // Throws CDBException with the diagnostics of the commit or rollback
    // that failed, else of the restore of autocommit, whose message then
    // says first that the transaction ended.
    void EndInternalTrans(BOOL bCommit);
    // A savepoint name no other savepoint of the connection has had, and
    // that a caller's own names do not meet.
    CString NewSavepointName();
    // Called with every exception the classes throw for a failed ODBC call
    // on this connection: marks the pending transaction lost when the
    // failure ended it (a connection failure; on MariaDB a rollback, class
    // 40). Never throws.
    void NoteFailure(const CDBException& e);

private:
    void ReadInfo();
    void Disconnect();
    void ForgetTrans();
    void EndTrans(BOOL bCommit);
    void CheckTransNotLost();
    void MarkTransLost(LPCTSTR lpszState, LPCTSTR lpszReason);
    [[noreturn]] void ThrowTransLost();
    void AbandonTrans();
    // Commits or rolls back; NULL, or the exception of the failure.
    CDBException* EndWork(BOOL bCommit);
    RETCODE SetAutoCommit(BOOL bOn);
    [[noreturn]] void ThrowAutoCommitNotRestored(RETCODE nRetCode, BOOL bCommit);

    std::vector<CRecordset*> m_recordsets;
};

// The process-wide ODBC environment, made on first use (ODBC 2 behaviour),
// once even when threads ask for it at the same time. Throws
// CMemoryException when the driver manager cannot make it.
HENV AfxGetODBCEnvironment();
