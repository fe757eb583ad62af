// The statement trace (traceSQL): one line per execution with its time,
// outcome, parameter types and SQL text; values only with traceSQLValues,
// passwords never.
#include <cctype>

#include <platform/BulkInsert.h>
#include <platform/Trace.h>
#include <rowvane/Rowvane.h>

#include "support/DbEngine.h"

using namespace dbtest;
using Rowvane::CRowvane;

namespace {

// The sink is a plain function without a context argument, so the lines it receives have to go to
// a global.
std::vector<std::string> g_lines;

void Collect(const char* text) { g_lines.push_back(text); }

// Sends the trace to g_lines with the given flags for its scope.
class TraceInto {
public:
    // Members are initialised in the order of their declaration: the flags are saved, then
    // AfxSetTraceSink installs Collect and returns the sink it replaced. The scopes must nest, as
    // each destructor restores what its constructor found.
    explicit TraceInto(int nFlags) : m_nSavedFlags(afxTraceFlags), m_pfnSaved(AfxSetTraceSink(&Collect))
    {
        // Clearing at the start drops the lines of an earlier scope. The flags are set only
        // afterwards, so the new scope begins with an empty list.
        g_lines.clear();
        afxTraceFlags = nFlags;
    }
    ~TraceInto()
    {
        afxTraceFlags = m_nSavedFlags;
        AfxSetTraceSink(m_pfnSaved);
    }

private:
    int m_nSavedFlags;
    AfxTraceSink m_pfnSaved;
};

// The lines traced that hold part.
std::vector<std::string> LinesWith(const std::string& part)
{
    std::vector<std::string> found;
    for (const std::string& line : g_lines)
        if (line.find(part) != std::string::npos)
            found.push_back(line);
    return found;
}

// The value runs from after the 4 characters of "Pwd=" to the next semicolon: in "Pwd=ab;" that is
// 6 - 0 - 4 = 2 characters. Without a semicolon the count wraps to a huge number and substr takes
// the rest.
std::string PasswordOf(const std::string& connect)
{
    const size_t p = connect.find("Pwd=");
    return p == std::string::npos ? "" : connect.substr(p + 4, connect.find(';', p) - p - 4);
}

// "SQL <digits>.<3 digits> ms; ..." ending with its only line break.
bool IsOneTraceLine(const std::string& line)
{
    // The first digit stands after the 4 characters of "SQL ". i stops at the first character that
    // is no digit, and i > 4 below demands at least one.
    size_t i = 4;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])))
        ++i;
    // The order of the tests matters: the length is checked before the three digits are indexed.
    // In "SQL 0.123 ms; " the point is at i = 5, the digits at 6 to 8 and " ms; " at i + 4 = 9.
    const bool bTime = line.rfind("SQL ", 0) == 0 && i > 4 && line.compare(i, 1, ".") == 0 &&
                       i + 4 <= line.size() && std::isdigit(static_cast<unsigned char>(line[i + 1])) &&
                       std::isdigit(static_cast<unsigned char>(line[i + 2])) &&
                       std::isdigit(static_cast<unsigned char>(line[i + 3])) && line.compare(i + 4, 5, " ms; ") == 0;
    // The first line break found must also be the last character, which rules out a missing one as
    // well as a second one.
    return bTime && line.find('\n') == line.size() - 1;
}

// The SQLSTATE after "; state " in line, or "".
std::string StateIn(const std::string& line)
{
    // The marker is 8 characters long, and an SQLSTATE has 5.
    const size_t at = line.find("; state ");
    return at == std::string::npos ? "" : line.substr(at + 8, 5);
}

}  // namespace

class StatementTrace : public DbEngineTest {
protected:
    // A table (k INTEGER PRIMARY KEY, s VARCHAR(20)) holding (1, 'one'), (2, 'two').
    std::string TwoRows()
    {
        const std::string t = Table("traced");
        Exec("CREATE TABLE " + t + " (k INTEGER PRIMARY KEY, s VARCHAR(20))");
        Exec("INSERT INTO " + t + " VALUES (1, 'one'), (2, 'two')");
        return t;
    }
};

TEST_P(StatementTrace, EachStatementIsOneLineWithItsOutcomeAndParameterTypes)
{
    const std::string t = TwoRows();
    {
        // With another trace flag set but not traceSQL, an execution must leave no line.
        const TraceInto off(traceDatabase);
        Exec("UPDATE " + t + " SET s = s");
        EXPECT_TRUE(g_lines.empty()) << g_lines[0];
    }
    // Begins after the table is made, so that exactly three executions are counted: the query, the
    // UPDATE and the statement that fails.
    const TraceInto trace(traceSQL);
    CRowvane rs(&m_db);
    rs.Param(0) = 1;
    rs.Param(1) = "hidden-value";
    // The markers ?L and ?C are traced as plain ? with their types listed before the SQL. The line
    // break in the text is traced as a backslash and an n, which keeps the trace to one line.
    rs.Open(CRecordset::forwardOnly, ("SELECT k, s FROM " + t + " WHERE k >= ?L AND s <> ?C\nORDER BY k").c_str(),
            CRecordset::readOnly);
    Exec("UPDATE " + t + " SET s = 'x'");
    EXPECT_DB_STATE(Exec("SELEC nothing"), "");
    ASSERT_EQ(g_lines.size(), 3u);
    for (const std::string& line : g_lines)
        EXPECT_TRUE(IsOneTraceLine(line)) << line;
    const std::string select = "; result; params INTEGER, VARCHAR: SELECT k, s FROM " + t +
                               " WHERE k >= ? AND s <> ?\\nORDER BY k\n";
    EXPECT_NE(g_lines[0].find(select), std::string::npos) << g_lines[0];
    EXPECT_NE(g_lines[1].find("; rows 2; no params: UPDATE " + t + " SET s = 'x'\n"), std::string::npos) << g_lines[1];
    // Engines report a syntax error under different states, so the state is taken from the line
    // and only its length is checked.
    const std::string state = StateIn(g_lines[2]);
    EXPECT_EQ(state.size(), 5u) << g_lines[2];
    EXPECT_NE(g_lines[2].find("; state " + state + "; no params: SELEC nothing\n"), std::string::npos) << g_lines[2];
    const std::string password = PasswordOf(Connect());
    for (const std::string& line : g_lines) {
        EXPECT_EQ(line.find("hidden-value"), std::string::npos) << line;
        // An empty password would be found at the start of any line, so the check is made only
        // when there is one.
        if (!password.empty()) {
            EXPECT_EQ(line.find(password), std::string::npos) << line;
        }
    }
}

TEST_P(StatementTrace, ValuesOnlyWhenAskedForAndNeverOfABulkBatch)
{
    const std::string t = TwoRows();
    // Both passes use the same table, and the second relies on the first: it finds the text "it's
    // new" that the first pass wrote.
    for (int nFlags : {int(traceSQL), traceSQL | traceSQLValues}) {
        const bool bValues = nFlags & traceSQLValues;
        SCOPED_TRACE(bValues ? "with values" : "types only");
        const TraceInto trace(nFlags);
        CRowvane rs(&m_db);
        rs.Open(CRecordset::forwardOnly, ("SELECT k, s FROM " + t + " WHERE k = 1").c_str(), CRecordset::none);
        rs.Edit();
        rs.Field(1) = bValues ? "it's newer" : "it's new";
        rs.Update();
        // Keeps only the UPDATE that Update sent, as opening the recordset is traced too.
        const std::vector<std::string> update = LinesWith("UPDATE ");
        ASSERT_EQ(update.size(), 1u);
        // The parameters come in the order new text, key, old text, so the row is looked up by its
        // former content as well as its key. A quote inside a value is doubled, as in an SQL
        // literal.
        EXPECT_NE(update[0].find(bValues ? "; rows 1; params VARCHAR 'it''s newer', INTEGER 1, VARCHAR 'it''s new': "
                                         : "; rows 1; params VARCHAR, INTEGER, VARCHAR: "),
                  std::string::npos)
            << update[0];

        CBulkInsert bulk(&m_db);
        bulk.Prepare(("INSERT INTO " + t + " (k, s) VALUES (?, ?)").c_str(),
                     {{SQL_C_SLONG, SQL_INTEGER, 0}, {SQL_C_CHAR, SQL_VARCHAR, 0}}, 2);
        // k is the primary key, so the passes insert different keys: 11 and 12, then 13 and 14.
        for (SQLINTEGER k : {bValues ? 13 : 11, bValues ? 14 : 12}) {
            bulk.SetValue(0, &k, sizeof k);
            // 10 is the number of characters in the text, without the terminator.
            bulk.SetValue(1, "bulk-value", 10);
            bulk.AddRow();
        }
        // Sends the rows still waiting, so their trace lines exist before they are looked for.
        bulk.Flush();
        const std::vector<std::string> batches = LinesWith("INSERT INTO ");
        ASSERT_FALSE(batches.empty());
        // How many lines a bulk insert takes is left open. Each must name the types and, even in
        // the pass with traceSQLValues, hold no value.
        for (const std::string& line : batches) {
            EXPECT_NE(line.find("; params INTEGER, VARCHAR"), std::string::npos) << line;
            EXPECT_EQ(line.find("bulk-value"), std::string::npos) << line;
        }
    }
}

DBTEST_ENGINES(StatementTrace);

// The SQL text of a trace line never holds the literal of a password
// clause; other literals stay. Most of the statements fail on SQLite, and
// are traced all the same.
TEST(StatementTraceText, PasswordLiteralsAreMasked)
{
    struct Case {
        const char* sql;
        const char* traced;  // the SQL as traced
    } cases[] = {
        {"ALTER ROLE r WITH ENCRYPTED PASSWORD 'sekret'", "ALTER ROLE r WITH ENCRYPTED PASSWORD '***'"},
        {"CREATE USER u IDENTIFIED BY 'sekret'", "CREATE USER u IDENTIFIED BY '***'"},
        {"CREATE USER u IDENTIFIED WITH native BY 'sekret'", "CREATE USER u IDENTIFIED WITH native BY '***'"},
        {"SET PASSWORD = PASSWORD('sek''ret')", "SET PASSWORD = PASSWORD('***')"},
        {"ALTER USER u PASSWORD E'sek\\'ret'", "ALTER USER u PASSWORD '***'"},
        {"ALTER USER u IDENTIFIED BY 'sek\\'ret' -- n", "ALTER USER u IDENTIFIED BY '***' -- n"},
        {"CREATE ROLE r PASSWORD $x$sekret$x$", "CREATE ROLE r PASSWORD '***'"},
        {"ALTER ROLE r PASSWORD /* new */ 'sekret'", "ALTER ROLE r PASSWORD /* new */ '***'"},
        {"SELECT password FROM users WHERE name = 'visible'", "SELECT password FROM users WHERE name = 'visible'"},
        {"SELECT 'PASSWORD', 'visible'", "SELECT 'PASSWORD', 'visible'"},
        {"SELECT \"password\" 'visible'", "SELECT \"password\" 'visible'"},
    };
    // Declared before the database, so it is destroyed after the connection has closed.
    testdb::TempSqlite file;
    CDatabase db;
    db.OpenEx(file.Connect().c_str());
    const TraceInto trace(traceSQL);
    for (const Case& c : cases) {
        // TraceInto clears the list only once, so each case has to start its own.
        g_lines.clear();
        try {
            db.ExecuteSQL(c.sql);
        } catch (CDBException* e) {
            e->Delete();
        }
        // A statement that fails must still leave one line, or g_lines[0] below would not exist.
        ASSERT_EQ(g_lines.size(), 1u) << c.sql;
        const std::string& line = g_lines[0];
        // The first ": " ends the part with time, outcome and parameters, and the SQL starts 2
        // characters later. Comparing the whole text also catches a mask that stopped at an inner
        // quote and left the tail of the literal.
        EXPECT_EQ(line.substr(line.find(": ") + 2), std::string(c.traced) + "\n") << c.sql;
        // Looks at the whole line, so the part before the SQL must not hold the secret either.
        EXPECT_EQ(line.find("sek"), std::string::npos) << line;
    }
}
