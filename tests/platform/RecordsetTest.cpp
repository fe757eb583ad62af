// CRecordset: open types and options, scrolling, parameters and requery,
// column descriptions, the invalid-cursor state, closed recordsets.
#include <platform/DescribeSQL.h>

#include "support/DbEngine.h"
#include "support/DbRecordsets.h"

using namespace dbtest;

namespace {

// id and s of a five-row table, with an optional lower bound parameter.
class RowsSet : public CRecordset {
public:
    // m_nFields and m_nParams must match the number of RFX calls DoFieldExchange makes for columns
    // and for parameters. The parameter call is therefore made under the same condition that sets
    // m_nParams to 1.
    explicit RowsSet(CDatabase* pdb, bool withParam = false) : CRecordset(pdb)
    {
        m_nFields = 2;
        m_nParams = withParam ? 1 : 0;
    }
    LONG m_id = 0;
    CString m_s;
    LONG m_minId = 0;

    // RFX binds by position, so the calls keep the order of the columns in Select: id, then s. The
    // field type set before a call decides whether it binds a parameter or a column, and the
    // switch to outputColumn is needed once a parameter has been exchanged.
    void DoFieldExchange(CFieldExchange* pFX) override
    {
        if (m_nParams) {
            pFX->SetFieldType(CFieldExchange::inputParam);
            RFX_Long(pFX, "", m_minId);
        }
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Long(pFX, "id", m_id);
        CTamsel::RFX_Text(pFX, "s", m_s, 255, SQL_VARCHAR, 0);
    }
};

// A recordset without fields whose Move takes the invalid-cursor state as
// the end, as a dynamic recordset over procedure calls does.
class NoResultSet : public CRecordset {
public:
    using CRecordset::CRecordset;
    // Counts the moves that ended in state 24000, so a test can tell an absorbed exception from a
    // plain end of the result.
    int m_nInvalidCursor = 0;
    // Open positions on the first row through this virtual method, so the override also catches
    // the exception that would otherwise leave Open.
    void Move(long nRows, WORD wFetchType) override
    {
        try {
            CRecordset::Move(nRows, wFetchType);
        } catch (CDBException* e) {
            // The position 0 given to rfind makes this a test of the start of the text only. An
            // error with another state is rethrown undeleted, because the next handler still needs
            // the object.
            if (std::string(e->m_strStateNativeOrigin).rfind("State:24000", 0) != 0)
                throw;
            // The exception ends here, so this handler has to delete it.
            e->Delete();
            ++m_nInvalidCursor;
            // Both flags together are the state of an empty result, so a loop that runs until
            // IsEOF makes no pass.
            m_bBOF = m_bEOF = TRUE;
        }
    }
};

}  // namespace

// Gives each test its own five rows, id 1 to 5 with s 'row1' to 'row5'. The ids equal the row
// positions, and the numbers expected below rest on that.
class RecordsetTest : public DbEngineTest {
protected:
    void SetUp() override
    {
        DbEngineTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be asked for here
        // before the database is used.
        if (IsSkipped())
            return;
        if (IsSkipped())
            return;
        m_table = Table("rows");
        Exec("CREATE TABLE " + m_table + " (id INTEGER PRIMARY KEY, s VARCHAR(200))");
        for (int i = 1; i <= 5; ++i)
            Exec("INSERT INTO " + m_table + " VALUES (" + std::to_string(i) + ", 'row" +
                 std::to_string(i) + "')");
    }
    // The tail goes in before ORDER BY, so it can be a WHERE clause but not an ordering. The fixed
    // order makes the first row and each step predictable.
    std::string Select(const std::string& tail = "") const
    {
        return "SELECT id, s FROM " + m_table + tail + " ORDER BY id";
    }
    std::string m_table;
};

TEST_P(RecordsetTest, ScrollsBothWaysAndStopsAtTheEnds)
{
    RowsSet rs(&m_db);
    ASSERT_TRUE(rs.Open(CRecordset::snapshot, Select().c_str()));
    EXPECT_TRUE(rs.CanScroll());
    EXPECT_FALSE(rs.IsBOF());
    EXPECT_EQ(rs.m_id, 1);
    EXPECT_STREQ(rs.m_s, "row1");
    rs.MoveNext();
    rs.MoveNext();
    EXPECT_EQ(rs.m_id, 3);
    rs.MovePrev();
    EXPECT_EQ(rs.m_id, 2);
    rs.MoveLast();
    EXPECT_EQ(rs.m_id, 5);
    // A move without a fetch type is relative to the current row: 5 - 3 = 2.
    rs.Move(-3);
    EXPECT_EQ(rs.m_id, 2);
    // An absolute move counts from the start of the result, so 4 means row 4 and not 2 + 4.
    rs.Move(4, SQL_FETCH_ABSOLUTE);
    EXPECT_EQ(rs.m_id, 4);
    rs.MoveLast();
    // One step past the last row is allowed and sets EOF alone. Only a further step in the same
    // direction throws.
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_FALSE(rs.IsBOF());
    EXPECT_DB_STATE(rs.MoveNext(), "HY109");
    // The refused move has not changed the position: one step back from past the end is the last
    // row again.
    rs.MovePrev();
    EXPECT_EQ(rs.m_id, 5);
    rs.MoveFirst();
    // The same rules hold at the front: one step before row 1 sets BOF, the next throws, and
    // MoveNext returns to row 1.
    rs.MovePrev();
    EXPECT_TRUE(rs.IsBOF());
    EXPECT_FALSE(rs.IsEOF());
    EXPECT_DB_STATE(rs.MovePrev(), "HY109");
    rs.MoveNext();
    EXPECT_EQ(rs.m_id, 1);
}

TEST_P(RecordsetTest, EveryOpenTypeReadsTheRows)
{
    const UINT types[] = {CRecordset::dynaset, CRecordset::snapshot, CRecordset::forwardOnly,
                          CRecordset::dynamic, AFX_DB_USE_DEFAULT_TYPE};
    for (UINT type : types) {
        RowsSet rs(&m_db);
        ASSERT_TRUE(rs.Open(type, Select().c_str())) << type;
        // n is both the row count and the next expected id. A skipped or repeated row fails inside
        // the loop, and a result that ends early fails at the check for 5.
        int n = 0;
        for (; !rs.IsEOF(); rs.MoveNext())
            EXPECT_EQ(rs.m_id, ++n) << type;
        EXPECT_EQ(n, 5) << type;
        rs.Close();
    }
    // A number that is no open type throws HY024, ODBC's invalid attribute value, instead of
    // falling back to another type.
    EXPECT_DB_STATE(RowsSet(&m_db).Open(7, Select().c_str()), "HY024");
}

// Open already stands on row 1, so a single MoveNext reads id 2. Both backward moves then throw
// HY106, ODBC's fetch type out of range; MoveFirst is not turned into a new execution.
TEST_P(RecordsetTest, ForwardOnlyRefusesToMoveBack)
{
    RowsSet rs(&m_db);
    rs.Open(CRecordset::forwardOnly, Select().c_str());
    EXPECT_FALSE(rs.CanScroll());
    rs.MoveNext();
    EXPECT_EQ(rs.m_id, 2);
    EXPECT_DB_STATE(rs.MovePrev(), "HY106");
    EXPECT_DB_STATE(rs.MoveFirst(), "HY106");
}

TEST_P(RecordsetTest, EmptyResultIsAtBothEnds)
{
    RowsSet rs(&m_db);
    rs.Open(CRecordset::snapshot, Select(" WHERE id > 99").c_str());
    EXPECT_TRUE(rs.IsBOF());
    EXPECT_TRUE(rs.IsEOF());
    // With no row to leave, even the first MoveNext counts as a step past the end and throws.
    // MoveFirst is accepted and leaves the recordset at its end.
    EXPECT_DB_STATE(rs.MoveNext(), "HY109");
    rs.MoveFirst();
    EXPECT_TRUE(rs.IsEOF());
}

TEST_P(RecordsetTest, ParametersReachEachExecutionAndRequery)
{
    // Runs the same steps with and without executeDirect, since a parameter has to reach the
    // statement by either way of executing it.
    for (DWORD options : {DWORD(CRecordset::none), DWORD(CRecordset::executeDirect)}) {
        RowsSet rs(&m_db, true);
        rs.m_minId = 3;
        rs.Open(CRecordset::snapshot, Select(" WHERE id > ?").c_str(), options);
        EXPECT_EQ(rs.m_id, 4) << options;
        // Setting the member changes nothing by itself; Requery sends the new value. With the
        // bound lowered from 3 to 1, the first row goes from id 4 to id 2.
        rs.m_minId = 1;
        EXPECT_TRUE(rs.Requery());
        EXPECT_EQ(rs.m_id, 2) << options;
        // The parameter stays 1 here. The first row can become 3 only if Requery really executes
        // the statement again and sees the deletion.
        Exec("DELETE FROM " + m_table + " WHERE id = 2");
        rs.Requery();
        EXPECT_EQ(rs.m_id, 3) << options;
        // Parameters are numbered from 0. The null overrides the value still held in m_minId, and
        // a comparison with NULL is true for no row.
        rs.SetParamNull(0);
        rs.Requery();
        EXPECT_TRUE(rs.IsEOF()) << "id > NULL selects nothing";
        // Puts the deleted row back, because the second pass over the options expects id 2 again.
        Exec("INSERT INTO " + m_table + " VALUES (2, 'row2')");
    }
}

// Requery starts again at the first row, however far the old cursor was
// read and however the driver reads a result.
TEST_P(RecordsetTest, RequeryStartsAtTheFirstRow)
{
    // UseDeclareFetch makes the PostgreSQL driver read through a server cursor, here two rows at a
    // time, so five rows need several fetches. StepAPI makes the SQLite driver fetch rows as they
    // are asked for.
    const std::vector<std::string> readings =
        IsPg() ? std::vector<std::string>{"", "UseDeclareFetch=1;Fetch=2"}
               : std::vector<std::string>{"", "StepAPI=1"};
    for (const std::string& options : readings) {
        CDatabase db;
        db.OpenEx(Connect(options).c_str());
        for (UINT type : {UINT(CRecordset::forwardOnly), UINT(CRecordset::snapshot)}) {
            for (DWORD direct : {DWORD(CRecordset::none), DWORD(CRecordset::executeDirect)}) {
                // m_minId stays 0, so the parameter form, id > 0, selects the same five rows as
                // the form without one and both can expect the same ids.
                for (bool withParam : {false, true}) {
                    SCOPED_TRACE(options + " type " + std::to_string(type) + " options " +
                                 std::to_string(direct) + (withParam ? " parameter" : ""));
                    RowsSet rs(&db, withParam);
                    rs.Open(type, Select(withParam ? " WHERE id > ?" : "").c_str(), direct);
                    // The moves are 0, 2 and 4, which leave the cursor on row 1, 3 or 5 before
                    // Requery.
                    for (int moves = 0; moves <= 5; moves += 2) {
                        for (int i = 0; i < moves && !rs.IsEOF(); ++i)
                            rs.MoveNext();
                        rs.Requery();
                        // Each id has one digit, so the joined text shows order, gaps and repeats
                        // at once.
                        std::string ids;
                        for (; !rs.IsEOF(); rs.MoveNext())
                            ids += std::to_string(rs.m_id);
                        EXPECT_EQ(ids, "12345") << "after " << moves << " moves";
                        // The loop above has read to the end. This returns to row 1, so that the
                        // next number of moves is counted from there.
                        rs.Requery();
                    }
                }
            }
        }
    }
}

TEST_P(RecordsetTest, DescribesEveryResultColumn)
{
    RowsSet rs(&m_db);
    rs.Open(CRecordset::snapshot, Select().c_str());
    ASSERT_EQ(rs.GetODBCFieldCount(), 2);
    CODBCFieldInfo info;
    rs.GetODBCFieldInfo(0, info);
    EXPECT_STREQ(info.m_strName, "id");
    EXPECT_EQ(info.m_nSQLType, SQL_INTEGER);
    rs.GetODBCFieldInfo(1, info);
    EXPECT_STREQ(info.m_strName, "s");
    EXPECT_EQ(info.m_nSQLType, SQL_VARCHAR);
    // The precision is the length declared for the column, 200, and not the 255 given to RFX_Text.
    EXPECT_EQ(info.m_nPrecision, 200u);
    EXPECT_EQ(info.m_nNullability, SQL_NULLABLE);
    // Columns count from 0, so 2 is the first index past the end of two columns. It and -1 throw
    // 07009, ODBC's invalid descriptor index.
    EXPECT_DB_STATE(rs.GetODBCFieldInfo(2, info), "07009");
    EXPECT_DB_STATE(rs.GetODBCFieldInfo(-1, info), "07009");
}

// A name longer than the first buffer comes whole from the recordset and
// from AfxDescribeSQL; the servers cut long aliases themselves (PostgreSQL
// at 63 bytes, MariaDB at 255 characters), SQLite keeps them, and its
// driver cuts a name to the buffer without a word.
TEST_P(RecordsetTest, LongColumnNamesAreDescribedWhole)
{
    std::string alias;
    // Numbered pieces, c0_c1_c2_ and so on, make the text differ along its length, so a wrong cut
    // or a repeated part shows. It ends at exactly 700 characters, with c161_.
    for (int i = 0; alias.size() < 700; ++i)
        alias += "c" + std::to_string(i) + "_";
    const size_t nServerLimit = IsPg() ? 63 : IsMaria() ? 255 : std::string::npos;
    // substr with npos keeps the whole text, so an engine without a limit expects all 700
    // characters.
    const std::string expected = alias.substr(0, nServerLimit);
    const std::string sql = "SELECT id, s AS " + alias + " FROM " + m_table;
    RowsSet rs(&m_db);
    rs.Open(CRecordset::snapshot, sql.c_str());
    CODBCFieldInfo info;
    rs.GetODBCFieldInfo(1, info);
    EXPECT_EQ(std::string(info.m_strName), expected);
    std::vector<CODBCFieldInfo> columns;
    AfxDescribeSQL(&m_db, sql.c_str(), columns);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(std::string(columns[1].m_strName), expected);
    if (IsPg() || IsMaria())
        return;
    // Past the longest buffer ODBC can ask for, the cut is an error.
    const std::string huge = "SELECT id AS " + std::string(40000, 'h') + " FROM " + m_table;
    // ODBC passes the length of a name buffer as a SQLSMALLINT, at most 32767, so 40000 characters
    // cannot fit. 01004 is normally only a warning, but here it is thrown.
    RowsSet cut(&m_db);
    EXPECT_DB_STATE(cut.Open(CRecordset::snapshot, huge.c_str()), "01004");
    EXPECT_DB_STATE(AfxDescribeSQL(&m_db, huge.c_str(), columns), "01004");
}

// Dates come in the ODBC 2 codes.
TEST_P(RecordsetTest, DateColumnsUseTheOdbc2Codes)
{
    const std::string t = Table("dates");
    Exec("CREATE TABLE " + t + " (d DATE, ts TIMESTAMP)");
    Exec("INSERT INTO " + t + " VALUES ('2024-02-29', '2024-02-29 13:14:15')");
    class DatesSet : public CRecordset {
    public:
        using CRecordset::CRecordset;
        TIMESTAMP_STRUCT m_d = {}, m_ts = {};
        void DoFieldExchange(CFieldExchange* pFX) override
        {
            pFX->SetFieldType(CFieldExchange::outputColumn);
            RFX_Date(pFX, "d", m_d);
            RFX_Date(pFX, "ts", m_ts);
        }
    } rs(&m_db);
    // The inherited constructor knows nothing of the two fields, so their number must be set
    // before Open binds them.
    rs.m_nFields = 2;
    rs.Open(CRecordset::snapshot, ("SELECT d, ts FROM " + t).c_str());
    CODBCFieldInfo info;
    rs.GetODBCFieldInfo(0, info);
    // ODBC 3 calls these types SQL_TYPE_DATE and SQL_TYPE_TIMESTAMP, with other numbers. Callers
    // that compare with the old constants depend on this result.
    EXPECT_EQ(info.m_nSQLType, SQL_DATE);
    rs.GetODBCFieldInfo(1, info);
    EXPECT_EQ(info.m_nSQLType, SQL_TIMESTAMP);
    EXPECT_EQ(rs.m_d.day, 29);
    EXPECT_EQ(rs.m_ts.hour, 13);
}

TEST_P(RecordsetTest, StatementWithoutResultColumnsThrowsInvalidCursorState)
{
    NoResultSet rs(&m_db);
    // The UPDATE yields no columns, so the first move inside Open throws 24000. Open still returns
    // TRUE, because NoResultSet absorbs it.
    ASSERT_TRUE(rs.Open(CRecordset::forwardOnly, ("UPDATE " + m_table + " SET s = s WHERE id = 1").c_str()));
    EXPECT_EQ(rs.m_nInvalidCursor, 1);
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_EQ(rs.GetODBCFieldCount(), 0);
    // The qualified call goes past the override and shows the exception as CRecordset throws it.
    EXPECT_DB_STATE(rs.CRecordset::Move(1, SQL_FETCH_NEXT), "24000");
    // RowsSet has no such override, so the exception leaves Open itself. The DELETE matches no row
    // and keeps the table as it was.
    EXPECT_DB_STATE(RowsSet(&m_db).Open(CRecordset::snapshot, ("DELETE FROM " + m_table + " WHERE id = 9").c_str()),
                    "24000");
}

TEST_P(RecordsetTest, ClosedRecordsetRefusesWorkAndReopens)
{
    RowsSet rs(&m_db);
    EXPECT_FALSE(rs.IsOpen());
    // HY010 is ODBC's function sequence error: there is no statement to move in or run again.
    EXPECT_DB_STATE(rs.MoveNext(), "HY010");
    EXPECT_DB_STATE(rs.Requery(), "HY010");
    EXPECT_DB_STATE(rs.Open(CRecordset::snapshot, ("SELECT id, s FROM no_such_table_" + m_table).c_str()), "");
    EXPECT_FALSE(rs.IsOpen());
    // RowsSet supplies no SQL of its own, so Open without a text has nothing to run.
    EXPECT_DB_STATE(rs.Open(), "HY000");
    rs.Open(CRecordset::snapshot, Select().c_str());
    EXPECT_TRUE(rs.IsOpen());
    rs.Close();
    // Closing twice is allowed; the second call finds nothing to close.
    rs.Close();
    EXPECT_FALSE(rs.IsOpen());
    EXPECT_DB_STATE(rs.MoveNext(), "HY010");
    rs.Open(CRecordset::snapshot, Select(" WHERE id = 4").c_str());
    EXPECT_EQ(rs.m_id, 4);
}

// A failed execution with bound parameters leaves nothing behind (the
// sanitizer build reports what a driver keeps of it).
TEST_P(RecordsetTest, FailedExecutionWithParametersLeavesTheRecordsetClosed)
{
    RowsSet rs(&m_db, true);
    rs.m_minId = 1;
    EXPECT_DB_STATE(rs.Open(CRecordset::snapshot, ("SELECT id, s FROM missing_" + m_table + " WHERE id > ?").c_str()),
                    "");
    EXPECT_FALSE(rs.IsOpen());
    // The same object can bind and run again after the failure. m_minId is still 1, so the first
    // row is id 2.
    rs.Open(CRecordset::snapshot, Select(" WHERE id > ?").c_str());
    EXPECT_EQ(rs.m_id, 2);
}

TEST_P(RecordsetTest, IsFieldNullFollowsTheFetchedRow)
{
    Exec("UPDATE " + m_table + " SET s = NULL WHERE id = 2");
    RowsSet rs(&m_db);
    rs.Open(CRecordset::snapshot, Select().c_str());
    // A field is named by the address of its member, the one DoFieldExchange hands to RFX.
    EXPECT_FALSE(rs.IsFieldNull(&rs.m_s));
    rs.MoveNext();
    EXPECT_TRUE(rs.IsFieldNull(&rs.m_s));
    // A null clears the member, so the text of row 1 does not linger in it.
    EXPECT_TRUE(rs.m_s.IsEmpty());
    rs.MoveNext();
    EXPECT_FALSE(rs.IsFieldNull(&rs.m_s));
    EXPECT_STREQ(rs.m_s, "row3");
    // This address was never exchanged, so it names no field and the question throws instead of
    // answering FALSE.
    int notBound = 0;
    EXPECT_DB_STATE(rs.IsFieldNull(&notBound), "HY000");
}

DBTEST_ENGINES(RecordsetTest);
