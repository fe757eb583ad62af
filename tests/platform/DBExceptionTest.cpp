// AfxCheckSQL passes the return codes it accepts and throws the others with
// the diagnostics of the statement the call was made on.
#include <initializer_list>
#include <string>

#include "support/DbEngine.h"

using namespace dbtest;

namespace {

class CheckSQLTest : public DbEngineTest {
protected:
    void SetUp() override
    {
        DbEngineTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_db.m_hdbc, &m_hstmt)));
    }
    void TearDown() override
    {
        if (m_hstmt != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, m_hstmt);
        DbEngineTest::TearDown();
    }

    // The last call on the statement after running sql and fetching its
    // first row: the fetch, or reading its text into two bytes.
    SQLRETURN Run(const char* sql, bool bReadText)
    {
        SQLFreeStmt(m_hstmt, SQL_CLOSE);
        if (!SQL_SUCCEEDED(SQLExecDirect(m_hstmt, (SQLCHAR*)sql, SQL_NTS)))
            return SQL_ERROR;
        const SQLRETURN rc = SQLFetch(m_hstmt);
        if (!bReadText || !SQL_SUCCEEDED(rc))
            return rc;
        char text[2];
        SQLLEN ind = 0;
        return SQLGetData(m_hstmt, 1, SQL_C_CHAR, text, sizeof text, &ind);
    }

    HSTMT m_hstmt = SQL_NULL_HSTMT;
};

TEST_P(CheckSQLTest, ThrowsEveryCodeItDoesNotAccept)
{
    struct Case {
        const char* what;
        bool bTruncated;  // else a query without rows
        std::initializer_list<RETCODE> accepted;
        const char* state;  // NULL: no exception
    };
    const Case cases[] = {
        {"information by default", true, {SQL_SUCCESS, SQL_SUCCESS_WITH_INFO}, NULL},
        {"information where only success counts", true, {SQL_SUCCESS}, "State:01004"},
        {"no data where it is accepted", false, {SQL_SUCCESS, SQL_SUCCESS_WITH_INFO, SQL_NO_DATA}, NULL},
        {"no data by default", false, {SQL_SUCCESS, SQL_SUCCESS_WITH_INFO}, "State:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SQLRETURN rc = c.bTruncated ? Run("SELECT 'abcdef'", true) : Run("SELECT 1 WHERE 1 = 0", false);
        ASSERT_EQ(rc, c.bTruncated ? SQL_SUCCESS_WITH_INFO : SQL_NO_DATA);
        try {
            AfxCheckSQL(rc, &m_db, m_hstmt, c.accepted);
            EXPECT_EQ(c.state, nullptr);
        } catch (CDBException* e) {
            EXPECT_EQ(e->m_nRetCode, rc);
            const std::string first = static_cast<LPCTSTR>(e->m_strSQLState);
            const std::string state = StateOf(e);
            ASSERT_NE(c.state, nullptr) << state;
            EXPECT_EQ(state.rfind(c.state, 0), 0u) << state;
            EXPECT_EQ(first, state.substr(6, 5)) << "the first record's state";
        }
    }
}

DBTEST_ENGINES(CheckSQLTest);

}  // namespace
