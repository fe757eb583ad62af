// Plain ODBC, no library code: how the drivers read a braced value of a
// connection string ("Database={rowvane}").
//
// PostgreSQL's driver (odbc-postgresql 13.02) keeps the braces of a braced
// Server, Database or Uid value as part of the value: the server is asked
// for the database "{rowvane}". A braced Pwd it reads without them, a '}}'
// inside as one '}'. MariaDB's driver (Connector/ODBC 3.1) takes the braces
// off every value. This is why the tool braces a --host, --user or
// --database value that holds ';', '{' or '}' for MariaDB and refuses one
// for PostgreSQL.
#include <string>

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include "probes/PlainOdbc.h"
#include "support/Databases.h"

namespace {

// Connects on `connect`; "" on success, else the first diagnostic's message.
std::string ConnectError(const std::string& connect)
{
    const Odbc odbc(connect);
    if (odbc.Connected())
        return "";
    const std::string& error = odbc.ConnectDiag().message;
    return error.empty() ? "failed" : error;
}

// `connect` with the value of `key` put in braces.
std::string Braced(const std::string& connect, const std::string& key)
{
    const size_t at = (";" + connect).find(";" + key + "=");
    EXPECT_NE(at, std::string::npos) << key;
    const size_t from = at + key.size() + 1;
    const size_t end = connect.find(';', from);
    const std::string value = connect.substr(from, end == std::string::npos ? std::string::npos : end - from);
    return connect.substr(0, from) + "{" + value + "}" + (end == std::string::npos ? "" : connect.substr(end));
}

TEST(ConnectValueProbe, PostgresKeepsTheBracesOfAValueButThePassword)
{
    REQUIRE_PG();
    const std::string connect = testdb::PgConnect();
    ASSERT_EQ(ConnectError(connect), "");
    EXPECT_EQ(ConnectError(Braced(connect, "Pwd")), "");
    EXPECT_NE(ConnectError(Braced(connect, "Database")).find("\"{rowvane}\""), std::string::npos);
    EXPECT_NE(ConnectError(Braced(connect, "Uid")).find("\"{rowvane}\""), std::string::npos);
}

TEST(ConnectValueProbe, MariaDbTakesTheBracesOff)
{
    REQUIRE_MARIADB();
    const std::string connect = testdb::MariaConnect();
    EXPECT_EQ(ConnectError(Braced(Braced(Braced(connect, "Database"), "Uid"), "Pwd")), "");
    std::string odd = connect;
    odd.replace(odd.find("Database=rowvane"), 16, "Database={}}x;rowvane}");
    const std::string error = ConnectError(odd);
    EXPECT_NE(error.find("'}x;rowvane'"), std::string::npos) << error;
}

}  // namespace
