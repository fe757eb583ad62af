// Thin helpers for the plain ODBC side of the benchmarks: a connection that
// owns its handles, and checks that turn a failed call into an exception
// carrying the driver's diagnostics.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <stdexcept>
#include <string>

namespace bench {

class OdbcError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws OdbcError with the diagnostics of the handle when rc is a failure.
void Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* what);

class Connection {
public:
    // Connects with SQLDriverConnect; ODBC 3 behaviour, autocommit on.
    explicit Connection(const std::string& connect);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    SQLHDBC Dbc() const { return m_dbc; }
    void Exec(const std::string& sql);
    void Autocommit(bool on);
    void Commit();

private:
    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
};

// A statement handle on a connection, freed on destruction.
class Statement {
public:
    explicit Statement(const Connection& connection);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    SQLHSTMT Get() const { return m_stmt; }
    void Check(SQLRETURN rc, const char* what) const { bench::Check(rc, SQL_HANDLE_STMT, m_stmt, what); }

private:
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
};

}  // namespace bench
