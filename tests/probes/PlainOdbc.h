// Plain ODBC for the probes: a connection of its own environment, and
// statements run on it. No library code.
#pragma once

#include <string>

#include <sql.h>
#include <sqlext.h>

class Odbc {
public:
    explicit Odbc(const char* connect)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
        m_rc = SQLDriverConnect(m_dbc, nullptr, (SQLCHAR*)connect, SQL_NTS, nullptr, 0, nullptr,
                                SQL_DRIVER_NOPROMPT);
    }
    ~Odbc()
    {
        SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }
    bool Connected() const { return SQL_SUCCEEDED(m_rc); }
    SQLRETURN Exec(const std::string& sql)
    {
        SQLHSTMT stmt;
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt);
        const SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return rc;
    }
    // The first column of the first row as text.
    std::string Scalar(const std::string& sql)
    {
        SQLHSTMT stmt;
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt);
        char text[64] = "";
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
};
