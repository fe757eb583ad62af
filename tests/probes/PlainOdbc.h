// Plain ODBC for the probes: a connection of its own environment, and
// statements run on it. No library code.
#pragma once

#include <string>

#include <sql.h>
#include <sqlext.h>

// The first diagnostic record of a handle; empty when it has none.
struct Diag {
    std::string state;
    SQLINTEGER native = 0;
    std::string message;
};

inline Diag FirstDiag(SQLSMALLINT nType, SQLHANDLE h)
{
    SQLCHAR state[6] = "", message[1024] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(nType, h, 1, state, &native, message, sizeof message, &len)))
        return {};
    return {reinterpret_cast<char*>(state), native, reinterpret_cast<char*>(message)};
}

class Odbc {
public:
    // Connects with the given ODBC behaviour, and a login timeout (seconds)
    // unless it is negative.
    explicit Odbc(const std::string& connect, SQLULEN nVersion = SQL_OV_ODBC2, long nLoginTimeout = -1)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(nVersion), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
        if (nLoginTimeout >= 0)
            SQLSetConnectAttr(m_dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(nLoginTimeout), 0);
        m_rc = SQLDriverConnect(m_dbc, nullptr, (SQLCHAR*)connect.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                SQL_DRIVER_NOPROMPT);
        if (!Connected())
            m_diag = FirstDiag(SQL_HANDLE_DBC, m_dbc);
    }
    ~Odbc()
    {
        if (Connected())
            SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }
    Odbc(const Odbc&) = delete;
    Odbc& operator=(const Odbc&) = delete;
    bool Connected() const { return SQL_SUCCEEDED(m_rc); }
    // The first diagnostic of a refused connect; empty after a success.
    const Diag& ConnectDiag() const { return m_diag; }
    // Runs sql on a statement of its own.
    SQLRETURN Exec(const std::string& sql)
    {
        SQLHSTMT stmt;
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt);
        const SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return rc;
    }
    // The first column of the first row as text; "" when there is none.
    std::string Scalar(const std::string& sql)
    {
        SQLHSTMT stmt;
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt);
        char text[256] = "";
        SQLLEN ind = 0;
        if (SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(stmt)))
            SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &ind);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return text;
    }
    SQLHDBC m_dbc = SQL_NULL_HDBC;

private:
    SQLHENV m_env = SQL_NULL_HENV;
    SQLRETURN m_rc = SQL_ERROR;
    Diag m_diag;
};

// A statement handle on a connection, freed with this object.
class Statement {
public:
    explicit Statement(Odbc& odbc) { SQLAllocHandle(SQL_HANDLE_STMT, odbc.m_dbc, &m_stmt); }
    ~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    SQLRETURN Exec(const std::string& sql) { return SQLExecDirect(m_stmt, (SQLCHAR*)sql.c_str(), SQL_NTS); }
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
};
