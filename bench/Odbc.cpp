/*
 * Wraps raw ODBC handles in owning objects and turns failed calls into OdbcError exceptions
 * carrying the driver's messages. A Connection holds the environment and connection handles, and a
 * Statement borrows the connection handle to allocate its own, so it must be destroyed before its
 * Connection. Return codes are tested in the free Check, which reads the diagnostics from the
 * handle passed to it.
 */
#include "Odbc.h"

namespace bench {

namespace {
std::string Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle)
{
    std::string text;
    SQLCHAR state[6];
    SQLCHAR message[512];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    // Diagnostic records are numbered from 1; the loop ends at the first call that does not return
    // SQL_SUCCESS.
    for (SQLSMALLINT i = 1; SQLGetDiagRec(handleType, handle, i, state, &native, message,
                                          sizeof message, &length) == SQL_SUCCESS;
         ++i) {
        text += " [";
        text += reinterpret_cast<const char*>(state);
        text += "] ";
        text += reinterpret_cast<const char*>(message);
    }
    return text;
}
}  // namespace

void Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* what)
{
    // SQL_NO_DATA passes because it is not an error: an ODBC 3 DELETE that matches no row returns
    // it.
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA)
        return;
    throw OdbcError(std::string(what) + " failed:" + Diagnostics(handleType, handle));
}

Connection::Connection(const std::string& connect)
{
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env)))
        throw OdbcError("SQLAllocHandle(ENV) failed");
    // The version must be set before a connection handle can be allocated from the environment.
    Check(SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
          SQL_HANDLE_ENV, m_env, "SQLSetEnvAttr");
    Check(SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc), SQL_HANDLE_ENV, m_env, "SQLAllocHandle(DBC)");
    SQLCHAR out[1024];
    SQLSMALLINT outLength = 0;
    SQLRETURN rc = SQLDriverConnect(m_dbc, nullptr,
                                    reinterpret_cast<SQLCHAR*>(const_cast<char*>(connect.c_str())),
                                    SQL_NTS, out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
    // The destructor does not run when a constructor throws, so both handles are freed here, after
    // the diagnostics are read from m_dbc.
    if (!SQL_SUCCEEDED(rc)) {
        std::string error = "SQLDriverConnect failed:" + Diagnostics(SQL_HANDLE_DBC, m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
        throw OdbcError(error);
    }
}

Connection::~Connection()
{
    SQLDisconnect(m_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, m_env);
}

void Connection::Exec(const std::string& sql)
{
    Statement stmt(*this);
    stmt.Check(SQLExecDirect(stmt.Get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                             SQL_NTS),
               sql.c_str());
}

void Connection::Autocommit(bool on)
{
    SQLULEN value = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
    Check(SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(value), 0),
          SQL_HANDLE_DBC, m_dbc, "SQLSetConnectAttr(AUTOCOMMIT)");
}

void Connection::Commit()
{
    Check(SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_COMMIT), SQL_HANDLE_DBC, m_dbc, "SQLEndTran");
}

Statement::Statement(const Connection& connection)
{
    // Qualified because the member Check hides the free one; errors come from the connection, as
    // no statement handle exists yet.
    bench::Check(SQLAllocHandle(SQL_HANDLE_STMT, connection.Dbc(), &m_stmt), SQL_HANDLE_DBC,
                 connection.Dbc(), "SQLAllocHandle(STMT)");
}

Statement::~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, m_stmt); }

}  // namespace bench
