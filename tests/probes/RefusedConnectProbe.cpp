// Plain ODBC, no library code: the state a driver gives when nothing
// listens on the server's port, as when a cluster node is down.
//
// The MariaDB driver (odbc-mariadb 3.1.15) reports it as HY000 (S1000 to
// an application of ODBC 2, as the platform is), native error 2002 "Can't
// connect to server", not as an 08 state; the PostgreSQL driver gives
// 08001. A caller that reconnects to another node on a lost connection
// must take the MariaDB driver's HY000 at connect for the same thing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include "probes/PlainOdbc.h"
#include "support/Databases.h"

namespace {

// A loopback port that was free a moment ago and has no listener.
int ClosedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

// The connection string with its Port= value replaced.
std::string WithPort(const std::string& connect, int port)
{
    const size_t at = connect.find("Port=");
    const size_t end = connect.find(';', at);
    return connect.substr(0, at) + "Port=" + std::to_string(port) +
           (end == std::string::npos ? "" : connect.substr(end));
}

// The state and native error of a refused SQLDriverConnect.
std::string RefusedState(const std::string& connect, SQLULEN odbcVersion)
{
    const Odbc odbc(connect, odbcVersion);
    if (odbc.Connected())
        return "connected";
    return odbc.ConnectDiag().state + "/" + std::to_string(odbc.ConnectDiag().native);
}

TEST(RefusedConnectProbe, MariaDbDriverGivesAGeneralError)
{
    REQUIRE_MARIADB();
    const std::string connect = WithPort(testdb::MariaConnect(), ClosedPort());
    EXPECT_EQ(RefusedState(connect, SQL_OV_ODBC3), "HY000/2002");
    EXPECT_EQ(RefusedState(connect, SQL_OV_ODBC2), "S1000/2002");
}

TEST(RefusedConnectProbe, PostgresDriverGivesAConnectionState)
{
    REQUIRE_PG();
    const std::string connect = WithPort(testdb::PgConnect(), ClosedPort());
    EXPECT_EQ(RefusedState(connect, SQL_OV_ODBC3).substr(0, 5), "08001");
}

}  // namespace
