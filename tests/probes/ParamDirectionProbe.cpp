// Plain ODBC, no library code: how the drivers take the direction of a
// bound parameter in a statement executed directly.
//
// PostgreSQL's driver (odbc-postgresql 13.02) reads past memory it
// allocated itself ("8 bytes after a block of size 0" under valgrind) when
// an INTEGER and a 32 KiB binary parameter are bound SQL_PARAM_INPUT_OUTPUT
// to an INSERT and executed with SQLExecDirect; some runs fail with HY000
// "Could not convert binary other than LO type", some crash. Bound
// SQL_PARAM_INPUT the same statement is clean. This is why typed markers are
// bound as input everywhere but in a procedure call. The faulty form is kept
// as a disabled case, to be run by hand:
//   valgrind tests/test_probes --gtest_also_run_disabled_tests --gtest_filter='*Direction*'
// (Connecting and disconnecting alone gives valgrind six reports of
// uninitialised values inside that driver's SQLDisconnect, whatever was run
// in between: a driver fact that no call pattern avoids.)
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "probes/PlainOdbc.h"

namespace {

// INSERT of an INTEGER and a 32 KiB binary, both bound with nDirection,
// executed directly; the diagnostic of a failure, "" on success.
std::string InsertBound(Odbc& odbc, SQLSMALLINT nDirection)
{
    Statement statement(odbc);
    const SQLHSTMT stmt = statement.m_stmt;
    SQLINTEGER id = 1;
    SQLLEN idLen = sizeof id;
    std::vector<unsigned char> bytes(32768);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7);
    SQLLEN bytesLen = static_cast<SQLLEN>(bytes.size());
    SQLBindParameter(stmt, 1, nDirection, SQL_C_LONG, SQL_INTEGER, 10, 0, &id, sizeof id, &idLen);
    SQLBindParameter(stmt, 2, nDirection, SQL_C_BINARY, SQL_LONGVARBINARY, bytes.size(), 0, bytes.data(),
                     bytesLen, &bytesLen);
    const SQLRETURN rc = SQLExecDirect(
        stmt, (SQLCHAR*)"INSERT INTO rv_probe_direction (id, n, s, b) VALUES (?, 20, 'two', ?)", SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        return "";
    const Diag diag = FirstDiag(SQL_HANDLE_STMT, stmt);
    return diag.state + " " + diag.message;
}

class ParamDirection : public testing::TestWithParam<SQLSMALLINT> {
protected:
    void SetUp() override
    {
        const char* connect = std::getenv("ROWVANE_TEST_PG");
        if (!connect)
            GTEST_SKIP() << "ROWVANE_TEST_PG not set";
        m_odbc.reset(new Odbc(connect));
        ASSERT_TRUE(m_odbc->Connected());
        m_odbc->Exec("DROP TABLE IF EXISTS rv_probe_direction");
        ASSERT_TRUE(SQL_SUCCEEDED(
            m_odbc->Exec("CREATE TABLE rv_probe_direction (id integer, n integer, s text, b bytea)")));
    }
    void TearDown() override
    {
        if (m_odbc)
            m_odbc->Exec("DROP TABLE IF EXISTS rv_probe_direction");
    }
    std::unique_ptr<Odbc> m_odbc;
};

TEST_P(ParamDirection, BinaryParameterOfADirectInsertIsStoredWhole)
{
    EXPECT_EQ(InsertBound(*m_odbc, GetParam()), "");
    EXPECT_EQ(m_odbc->Scalar("SELECT length(b) FROM rv_probe_direction WHERE id = 1"), "32768");
    EXPECT_EQ(m_odbc->Scalar("SELECT get_byte(b, 32767) FROM rv_probe_direction"), std::to_string((32767 * 7) & 0xff));
}

INSTANTIATE_TEST_SUITE_P(Input, ParamDirection, testing::Values(SQLSMALLINT(SQL_PARAM_INPUT)));
INSTANTIATE_TEST_SUITE_P(DISABLED_InputOutput, ParamDirection, testing::Values(SQLSMALLINT(SQL_PARAM_INPUT_OUTPUT)));

}  // namespace
