// CRowvane end to end on every engine: typed markers, every column
// type the driver reports, NULLs, editing, Requery, ReOpen, value access.
#include <cstring>
#include <vector>

#include "support/DbEngine.h"
#include "support/LogSink.h"
#include "support/Values.h"

using Rowvane::CQueryCol;
using Rowvane::CQueryVar;
using Rowvane::CQueryVariant;
using Rowvane::CRowvane;
using Rowvane::CTabbedString;

namespace {

// Adds nothing to the base fixture; it gives the TEST_P cases below a suite name that can be
// instantiated for each engine.
class Recordset : public dbtest::DbEngineTest {};

// Null is asked first, so a null reads as the marker text. The result is a copy and stays valid
// after the next fetch overwrites the field.
std::string Text(CQueryVar& v) { return v.IsNull() ? "<NULL>" : static_cast<const char*>(v); }

TEST_P(Recordset, EveryMarkerLetterAndABareMarkerRoundTrip)
{
    const std::string t = Table("typed");
    Exec("CREATE TABLE " + t + " (l INTEGER, f REAL, d DOUBLE PRECISION, i SMALLINT, y SMALLINT, c VARCHAR(20), b " +
         BoolType() + ", ts " + (IsMaria() ? "DATETIME" : "TIMESTAMP") + ", x " + BinaryType() + ", u INTEGER)");
    COleDateTime when(2003, 7, 4, 9, 30, 15);
    CLongBinary bytes;
    testvalues::SetBytes(bytes, {0x01, 0xab, 0xff});
    {
        CRowvane ins(&m_db);
        ins.Param(0) = 70000;
        ins.Param(1) = 2.5f;
        ins.Param(2) = 3.25;
        ins.Param(3) = static_cast<short>(-12);
        ins.Param(4) = static_cast<unsigned char>(200);
        ins.Param(5) = "text";
        ins.Param(6) = 1;  // a number given to ?B goes as true
        ins.Param(7) = when;
        ins.Param(8) = bytes;
        ins.Param(9) = 9;
        ins.Open(CRecordset::forwardOnly,
                 ("INSERT INTO " + t + " VALUES (?L, ?F, ?D, ?I, ?Y, ?C, ?B, ?T, ?X, ?)").c_str(), CRecordset::none);
        // An INSERT gives no result set: the recordset is at both ends and has no columns, yet
        // Open succeeds.
        EXPECT_TRUE(ins.IsBOF() && ins.IsEOF());
        EXPECT_EQ(ins.GetODBCFieldCount(), 0);
        EXPECT_EQ(ins.Columns().GetSize(), 0);
    }
    CRowvane rs(&m_db);
    rs.Param(0) = 70000;
    rs.Param(1) = "text";
    rs.Param(2) = when;
    // The same kinds of typed marker now serve as search values, so the row is found only if ?L,
    // ?C and ?T compare equal to what was stored. Column b is not selected; it is checked
    // separately below.
    rs.Open(CRecordset::forwardOnly,
            ("SELECT l, f, d, i, y, c, ts, x, u FROM " + t + " WHERE l = ?L AND c = ?C AND ts = ?T").c_str(),
            CRecordset::readOnly);
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(static_cast<long>(rs.Field("l")), 70000);
    EXPECT_FLOAT_EQ(static_cast<double>(rs.Field("f")), 2.5);
    EXPECT_DOUBLE_EQ(static_cast<double>(rs.Field("d")), 3.25);
    EXPECT_EQ(static_cast<short>(rs.Field("i")), -12);
    // 200 fits an unsigned char but would be -56 in a signed one, so this shows that ?Y went out
    // unsigned.
    EXPECT_EQ(static_cast<short>(rs.Field("y")), 200);
    EXPECT_STREQ(rs.Field("c"), "text");
    // The default date format ends at the minutes, so the 15 seconds of the stored value do not
    // appear.
    EXPECT_STREQ(rs.Field("ts"), "04/07/2003 09:30");
    EXPECT_STREQ(rs.Field("x"), "0x01abff");
    EXPECT_EQ(static_cast<long>(rs.Field("u")), 9);
    // PostgreSQL takes a boolean column as a condition by itself; the other engines compare it
    // with 1.
    EXPECT_EQ(FieldText("SELECT COUNT(*) FROM " + t + (IsPg() ? " WHERE b" : " WHERE b = 1")), "1");
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
}

// ddl and literal are pasted into CREATE TABLE and INSERT. sqlType is the type the column must
// report, dbvt the tag its non-null value must carry, and text how that value reads with default
// formats.
struct TypeCase {
    const char* ddl;
    const char* literal;
    short sqlType;
    unsigned long dbvt;
    const char* text;
};

// BIGINT is expected as a string because 9007199254740993 is 2^53 + 1, which a double cannot hold:
// it would come back ending in 2. The quoted DECIMAL literal keeps its three decimals because the
// column arrives as text, while a REAL is shown with two.
const TypeCase kSqliteTypes[] = {
    {"INTEGER", "70000", SQL_INTEGER, DBVT_LONG, "70000"},
    {"SMALLINT", "-3", SQL_SMALLINT, DBVT_SHORT, "-3"},
    {"TINYINT", "200", SQL_TINYINT, DBVT_SHORT, "200"},
    {"BIGINT", "9007199254740993", SQL_BIGINT, DBVT_STRING, "9007199254740993"},
    {"REAL", "2.5", SQL_DOUBLE, DBVT_DOUBLE, "2.50"},
    {"DECIMAL(8,3)", "'1.125'", SQL_VARCHAR, DBVT_STRING, "1.125"},
    {"VARCHAR(20)", "'abc'", SQL_VARCHAR, DBVT_STRING, "abc"},
    {"TEXT", "'long text'", SQL_LONGVARCHAR, DBVT_STRING, "long text"},
    {"DATE", "'2003-07-04'", SQL_DATE, DBVT_DATE, "04/07/2003 00:00"},
    {"TIMESTAMP", "'2003-07-04 09:30:15'", SQL_TIMESTAMP, DBVT_DATE, "04/07/2003 09:30"},
    {"BLOB", "x'01abff'", SQL_BINARY, DBVT_BINARY, "0x01abff"},
    {"VARBINARY(10)", "x'00ff'", SQL_VARBINARY, DBVT_BINARY, "0x00ff"},
    {"LONGVARBINARY", "x'10'", SQL_LONGVARBINARY, DBVT_BINARY, "0x10"},
    {"BIT", "1", SQL_BIT, DBVT_BOOL, "1"},
};

// MariaDB through the ANSI API: no wide types; BIT(1) is SQL_BIT, read as
// a boolean; BOOLEAN a TINYINT; REAL a DOUBLE, FLOAT a REAL; CHAR loses its
// trailing blanks.
const TypeCase kMariaTypes[] = {
    {"INTEGER", "70000", SQL_INTEGER, DBVT_LONG, "70000"},
    {"SMALLINT", "-3", SQL_SMALLINT, DBVT_SHORT, "-3"},
    {"TINYINT UNSIGNED", "200", SQL_TINYINT, DBVT_SHORT, "200"},
    {"BOOLEAN", "true", SQL_TINYINT, DBVT_SHORT, "1"},
    {"BIT(1)", "1", SQL_BIT, DBVT_BOOL, "1"},
    {"BIGINT", "9007199254740993", SQL_BIGINT, DBVT_STRING, "9007199254740993"},
    {"FLOAT", "2.5", SQL_REAL, DBVT_SINGLE, "2.50"},
    {"REAL", "0.375", SQL_DOUBLE, DBVT_DOUBLE, "0.38"},
    {"DECIMAL(10,2)", "3.25", SQL_DECIMAL, DBVT_STRING, "3.25"},
    {"CHAR(5)", "'ab'", SQL_CHAR, DBVT_STRING, "ab"},
    {"VARCHAR(20)", "'abc'", SQL_VARCHAR, DBVT_STRING, "abc"},
    {"TEXT", "'long text'", SQL_LONGVARCHAR, DBVT_STRING, "long text"},
    {"DATE", "'2003-07-04'", SQL_DATE, DBVT_DATE, "04/07/2003 00:00"},
    {"DATETIME", "'2003-07-04 09:30:15'", SQL_TIMESTAMP, DBVT_DATE, "04/07/2003 09:30"},
    {"VARBINARY(10)", "x'00ff'", SQL_VARBINARY, DBVT_BINARY, "0x00ff"},
    {"BLOB", "x'01abff'", SQL_LONGVARBINARY, DBVT_BINARY, "0x01abff"},
};

// Differences to keep in mind here: CHAR(5) keeps its padding blanks, BOOLEAN is reported as text
// and reads "1", 0.375 is rounded to "0.38", and a UUID written in lower case reads back in upper
// case.
const TypeCase kPgTypes[] = {
    {"INTEGER", "70000", SQL_INTEGER, DBVT_LONG, "70000"},
    {"SMALLINT", "-3", SQL_SMALLINT, DBVT_SHORT, "-3"},
    {"BIGINT", "9007199254740993", SQL_BIGINT, DBVT_STRING, "9007199254740993"},
    {"REAL", "2.5", SQL_REAL, DBVT_SINGLE, "2.50"},
    {"DOUBLE PRECISION", "0.375", SQL_FLOAT, DBVT_DOUBLE, "0.38"},
    {"NUMERIC(10,2)", "3.25", SQL_NUMERIC, DBVT_STRING, "3.25"},
    {"CHAR(5)", "'ab'", SQL_CHAR, DBVT_STRING, "ab   "},
    {"VARCHAR(20)", "'abc'", SQL_VARCHAR, DBVT_STRING, "abc"},
    {"TEXT", "'long text'", SQL_LONGVARCHAR, DBVT_STRING, "long text"},
    {"DATE", "'2003-07-04'", SQL_DATE, DBVT_DATE, "04/07/2003 00:00"},
    {"TIMESTAMP", "'2003-07-04 09:30:15'", SQL_TIMESTAMP, DBVT_DATE, "04/07/2003 09:30"},
    {"BYTEA", "'\\x01abff'", SQL_LONGVARBINARY, DBVT_BINARY, "0x01abff"},
    {"BOOLEAN", "true", SQL_VARCHAR, DBVT_STRING, "1"},
    {"UUID", "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'", SQL_GUID, DBVT_STRING,
     "A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11"},
};

// One column per type the driver reports; rows 1 and 3 hold values, row 2 NULLs.
TEST_P(Recordset, EveryReportedColumnTypeAndNullsRowByRow)
{
    // The arrays differ in length, so begin and end must be chosen by the same conditions; a
    // mismatch would run the loops outside an array.
    const TypeCase* begin = IsPg() ? std::begin(kPgTypes) : IsMaria() ? std::begin(kMariaTypes) : std::begin(kSqliteTypes);
    const TypeCase* end = IsPg() ? std::end(kPgTypes) : IsMaria() ? std::end(kMariaTypes) : std::end(kSqliteTypes);
    const std::string t = Table("types");
    // values carries no key, so rows 1 and 3 share it, while nulls starts with its key 2. With two
    // types the statements become (1, 70000, -3) and (2, NULL, NULL).
    std::string ddl = "CREATE TABLE " + t + " (k INTEGER", values, nulls = "2";
    for (const TypeCase* c = begin; c != end; ++c) {
        const std::string col = "c" + std::to_string(c - begin);
        ddl += ", " + col + " " + c->ddl;
        values += std::string(", ") + c->literal;
        nulls += ", NULL";
    }
    Exec(ddl + ")");
    Exec("INSERT INTO " + t + " VALUES (1" + values + ")");
    Exec("INSERT INTO " + t + " VALUES (" + nulls + ")");
    Exec("INSERT INTO " + t + " VALUES (3" + values + ")");

    CRowvane rs(&m_db);
    rs.Open(CRecordset::forwardOnly, ("SELECT * FROM " + t + " ORDER BY k").c_str(), CRecordset::readOnly);
    // The extra column is the key k at index 0, which is also why the type at position 0 is read
    // from column 1 below.
    ASSERT_EQ(rs.Columns().GetSize(), 1 + (end - begin));
    for (int row = 1; row <= 3; ++row, rs.MoveNext()) {
        ASSERT_FALSE(rs.IsEOF());
        for (const TypeCase* c = begin; c != end; ++c) {
            CQueryCol& col = rs.Column(static_cast<int>(c - begin) + 1);
            SCOPED_TRACE(std::string(c->ddl) + " row " + std::to_string(row));
            // SQLType() describes the column and is the same in the NULL row, so it is checked
            // before the branch. Type() is the tag of the current value: it becomes DBVT_NULL in
            // row 2 and must return to the value's own tag in row 3.
            EXPECT_EQ(col.SQLType(), c->sqlType);
            if (row == 2) {
                EXPECT_EQ(col.Type(), static_cast<unsigned long>(DBVT_NULL));
                continue;
            }
            EXPECT_EQ(col.Type(), c->dbvt);
            EXPECT_EQ(Text(col.Value()), c->text);
        }
    }
    EXPECT_TRUE(rs.IsEOF());
}

TEST_P(Recordset, TimeColumnReadsAsDateWithItsClockTime)
{
    const std::string t = Table("times");
    Exec("CREATE TABLE " + t + " (t TIME)");
    Exec("INSERT INTO " + t + " VALUES ('09:30:15')");
    CRowvane rs(&m_db);
    rs.Open(CRecordset::forwardOnly, ("SELECT t FROM " + t).c_str(), CRecordset::readOnly);
    EXPECT_EQ(rs.Column(0).SQLType(), SQL_TIME);
    // The format is set after Open and still applies, because the text is made when the field is
    // read. Only the clock part is shown, since a TIME column has no date to compare.
    rs.SetDateFormat("%H:%M:%S");
    EXPECT_STREQ(rs.Field(0), "09:30:15");
}

// Editing through the platform: INSERT, UPDATE, DELETE of the current row.
class Editing : public dbtest::DbEngineTest {
protected:
    // Each test starts with two rows and an updatable snapshot standing on row 1 (bolt); the tests
    // rely on that position and edit without moving first.
    void SetUp() override
    {
        dbtest::DbEngineTest::SetUp();
        if (IsSkipped())
            return;
        t = Table("items");
        Exec("CREATE TABLE " + t + " (id INTEGER PRIMARY KEY, name VARCHAR(40), qty INTEGER, price DOUBLE PRECISION)");
        Exec("INSERT INTO " + t + " VALUES (1, 'bolt', 10, 0.5)");
        Exec("INSERT INTO " + t + " VALUES (2, 'nut', 20, 0.25)");
        rs.Open(CRecordset::snapshot, ("SELECT id, name, qty, price FROM " + t + " ORDER BY id").c_str(),
                CRecordset::none);
    }
    // The recordset works on the base's m_db, so it is closed before the base tears down.
    // googletest calls TearDown after a skipped SetUp too, when rs was never opened.
    void TearDown() override
    {
        rs.Close();
        dbtest::DbEngineTest::TearDown();
    }
    // MariaDB's || is a logical or, and it casts to CHAR only.
    std::string Row(int id)
    {
        // Reads the row by a separate query, so the tests see what the table holds and not what
        // the recordset's fields hold. COALESCE is needed because joining a NULL quantity would
        // make the whole text NULL: row 1 reads "bolt/10", and "screw/null" once its quantity is
        // gone.
        const std::string text = IsMaria() ? "CONCAT(name, '/', COALESCE(CAST(qty AS CHAR), 'null'))"
                                           : "name || '/' || COALESCE(CAST(qty AS VARCHAR(20)), 'null')";
        return FieldText("SELECT " + text + " FROM " + t + " WHERE id = " + std::to_string(id));
    }

    std::string t;
    // Takes the address of the base's m_db, which is constructed before any member of this class.
    CRowvane rs{&m_db};
};

TEST_P(Editing, AddNewEditWithANullAndDeleteRoundTrip)
{
    rs.AddNew();
    // AddNew starts from null fields, so a column left unassigned, such as price here, has no
    // value from the earlier row.
    EXPECT_TRUE(rs.Field("qty").IsNull());
    rs.Field("id") = 3;
    rs.Field("name") = "washer";
    rs.Field("qty") = 30;
    rs.Update();
    EXPECT_EQ(Row(3), "washer/30");

    // After the insert the recordset is back on the row it stood on before AddNew, so the Edit
    // below changes row 1 and not the new row.
    ASSERT_EQ(static_cast<long>(rs.Field("id")), 1);
    rs.Edit();
    rs.Field("name") = "screw";
    rs.Field("qty") = SQL_NULL;
    rs.Update();
    EXPECT_EQ(Row(1), "screw/null");
    // The fields keep the edited values after Update, the null included, without a new fetch.
    EXPECT_TRUE(rs.Field("qty").IsNull());
    EXPECT_STREQ(rs.Field("name"), "screw");

    // Row 2 must arrive with its own quantity although the field was just set to null.
    rs.MoveNext();
    EXPECT_EQ(static_cast<long>(rs.Field("id")), 2);
    EXPECT_EQ(static_cast<long>(rs.Field("qty")), 20);
    rs.Delete();
    EXPECT_EQ(FieldText("SELECT COUNT(*) FROM " + t + " WHERE id = 2"), "0");
}

TEST_P(Editing, CancelledAddNewGivesTheRowItsTypesBack)
{
    // AddNew turns the fields null and qty is then given a value, so both tags and values differ
    // from the fetched row. CancelUpdate must restore both: qty is a long again and reads 10.
    rs.AddNew();
    rs.Field("qty") = 5;
    rs.CancelUpdate();
    EXPECT_EQ(rs.Column("qty").Type(), static_cast<unsigned long>(DBVT_LONG));
    EXPECT_EQ(static_cast<long>(rs.Field("qty")), 10);
    // The next fetch must also land properly after the cancelled insert.
    rs.MoveNext();
    EXPECT_EQ(rs.Column("id").Type(), static_cast<unsigned long>(DBVT_LONG));
    EXPECT_STREQ(rs.Field("name"), "nut");
}

TEST_P(Editing, ValueOfAnotherNumberTypeIsConvertedByValue)
{
    rs.Edit();
    rs.Field("qty") = 2.75;                      // a double for an integer column goes as 2
    rs.Field("price") = 3;                       // an int for a double column goes as 3.0
    rs.Update();
    EXPECT_EQ(FieldText("SELECT qty FROM " + t + " WHERE id = 1"), "2");
    // 3.0 * 4 gives 12.00; the product shows that the int arrived as a number of the column's
    // type.
    EXPECT_EQ(FieldText("SELECT price * 4 FROM " + t + " WHERE id = 1"), IsPg() ? "12.00" : "12.00");
}

TEST_P(Editing, AnyValueGivenToATextColumnGoesAsItsText)
{
    rs.Edit();
    rs.Field("name") = 42;  // the bound text storage is replaced by a number
    rs.Update();
    EXPECT_EQ(Row(1), "42/10");
    rs.MoveNext();  // the column is bound again: the fetch writes into live storage
    EXPECT_STREQ(rs.Field("name"), "nut");
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
}

TEST_P(Editing, OtherChangeOfKindIsRefusedBeforeAnythingIsWritten)
{
    rs.Edit();
    // The assignment is accepted and the text is refused only in Update, even though other numbers
    // would be converted. CancelUpdate is needed to leave the edit and get the 10 back.
    rs.Field("qty") = "eleven";
    EXPECT_THROW(rs.Update(), CQueryVar::eException);
    rs.CancelUpdate();
    EXPECT_EQ(Row(1), "bolt/10");
    EXPECT_EQ(static_cast<long>(rs.Field("qty")), 10);
    rs.MoveNext();
    EXPECT_EQ(static_cast<long>(rs.Field("qty")), 20);
}

TEST_P(Recordset, RequeryWithNewParameterValues)
{
    const std::string t = Table("nums");
    Exec("CREATE TABLE " + t + " (n INTEGER, s VARCHAR(10))");
    for (int i = 1; i <= 5; ++i)
        Exec("INSERT INTO " + t + " VALUES (" + std::to_string(i) + ", 's" + std::to_string(i) + "')");
    CRowvane rs(&m_db);
    rs.Param(0) = 3;
    rs.Param(1) = "s1";
    rs.Open(CRecordset::forwardOnly, ("SELECT " + AsInteger("COUNT(*)") + " FROM " + t + " WHERE n >= ?L OR s = ?").c_str(),
            CRecordset::readOnly);
    // n >= 3 matches rows 3, 4 and 5, and s = 's1' adds row 1, which makes 4.
    EXPECT_EQ(testvalues::Whole(rs.Field(0)), 4);
    rs.Param(0) = 5;
    // A comparison with NULL matches no row, so only n >= 5 counts and the result is 1. With "s2"
    // afterwards row 2 joins it, making 2.
    rs.Param(1) = SQL_NULL;
    rs.Requery();
    EXPECT_EQ(testvalues::Whole(rs.Field(0)), 1);
    rs.Param(1) = "s2";  // once null, the untyped parameter sends its value again
    rs.Requery();
    EXPECT_EQ(testvalues::Whole(rs.Field(0)), 2);
}

// Each execution sends the values the parameters hold then, whether their
// buffers stayed where they were bound or moved (a longer text, a value
// that was null, another kind for a bare marker).
TEST_P(Recordset, RepeatedExecutionSendsEachRoundsValues)
{
    const std::string t = Table("rounds");
    Exec("CREATE TABLE " + t + " (k INTEGER, s VARCHAR(400), v VARCHAR(40))");
    const std::string insert = "INSERT INTO " + t + " VALUES (?L, ?C, ?)";
    const std::string longText(300, 'w');
    struct Round {
        long k;
        const char* s;
        const char* v;  // NULL: SQL_NULL
    };
    // Round 2 outgrows the one-letter text and turns v null, round 3 goes back to a short text and
    // a value, and round 4 sends an empty text, which must not become NULL. The long text is held
    // by pointer, so longText has to outlive the array.
    const Round rounds[] = {{1, "a", "x"}, {2, longText.c_str(), nullptr}, {3, "b", "7"}, {4, "", "yz"}};
    CRowvane ins(&m_db);
    for (const Round& r : rounds) {
        ins.Param(0) = r.k;
        ins.Param(1) = r.s;
        // A null pointer in the table stands for SQL_NULL, so it is tested here and never assigned
        // as a text.
        if (r.v)
            ins.Param(2) = r.v;
        else
            ins.Param(2) = SQL_NULL;
        // The recordset counts as open after an INSERT although there is no result, so the first
        // round opens it and the later ones only run the statement again.
        if (ins.IsOpen())
            ins.Requery();
        else
            ins.Open(CRecordset::forwardOnly, insert.c_str(), CRecordset::executeDirect);
    }
    ins.Close();
    CRowvane rs(&m_db);
    rs.Open(CRecordset::forwardOnly, ("SELECT k, s, v FROM " + t + " ORDER BY k").c_str(), CRecordset::readOnly);
    for (const Round& r : rounds) {
        ASSERT_FALSE(rs.IsEOF());
        EXPECT_EQ(static_cast<long>(rs.Field(0)), r.k);
        EXPECT_EQ(Text(rs.Field(1)), r.s);
        EXPECT_EQ(Text(rs.Field(2)), r.v ? r.v : "<NULL>");
        rs.MoveNext();
    }
    EXPECT_TRUE(rs.IsEOF());
}

TEST_P(Recordset, ReOpenOnASecondConnection)
{
    // The table has the same name on both connections but holds 1 on the first and 2 on the
    // second, so the value read tells where the query ran. On the servers it is a temporary table,
    // private to its session, so a fixed name does not clash; SQLite uses a second database
    // instead.
    const bool server = IsPg() || IsMaria();
    const std::string t = server ? "session_rows" : Table("rows");
    const char* temp = server ? "TEMPORARY " : "";
    Exec(std::string("CREATE ") + temp + "TABLE " + t + " (n INTEGER)");
    Exec("INSERT INTO " + t + " VALUES (1)");

    testdb::TempSqlite other;
    CDatabase second;
    second.OpenEx((server ? Connect() : other.Connect()).c_str(), CDatabase::noOdbcDialog);
    second.ExecuteSQL((std::string("CREATE ") + temp + "TABLE " + t + " (n INTEGER)").c_str());
    second.ExecuteSQL(("INSERT INTO " + t + " VALUES (2)").c_str());

    CRowvane rs(&m_db);
    rs.Param(0) = 0;
    rs.Open(CRecordset::forwardOnly, ("SELECT n FROM " + t + " WHERE n > ?L").c_str(), CRecordset::readOnly);
    // Converting the recordset itself reads its first field.
    EXPECT_EQ(static_cast<long>(rs), 1);
    // ReOpen is given only the connection: the SQL text and the parameter value 0 are the ones
    // from Open, and the query now finds the second table's row.
    rs.ReOpen(&second);
    EXPECT_EQ(rs.m_pDatabase, &second);
    EXPECT_EQ(static_cast<long>(rs), 2);
    rs.Close();
}

TEST_P(Recordset, ValueAccessByIndexNameAndConversions)
{
    CRowvane rs(&m_db);
    rs.Open(CRecordset::forwardOnly, "SELECT 7 AS a, 'x' AS b, 8 AS a", CRecordset::readOnly);
    EXPECT_EQ(static_cast<long>(rs), 7);
    EXPECT_EQ(static_cast<int>(rs), 7);
    EXPECT_EQ(static_cast<long>(rs["a"]), 7);  // the first of two equal names
    EXPECT_STREQ(rs[1], "x");
    // Names are compared with their case, and an unknown name throws instead of adding a field.
    EXPECT_THROW(rs.Field("A"), CQueryVar::eException);
    EXPECT_THROW(rs.Column("B"), CQueryVar::eException);
    EXPECT_STREQ(rs.Column("b").Name(), "b");
    EXPECT_THROW(rs.Column(3), CQueryVar::eException);
    EXPECT_THROW(rs.Column(-1), CQueryVar::eException);

    // The conversion gives a reference to an array the recordset keeps, filled with the text of
    // each field of the current row.
    CStringArray& texts = rs;
    ASSERT_EQ(texts.GetSize(), 3);
    EXPECT_STREQ(texts[0], "7");
    EXPECT_STREQ(texts[1], "x");
    EXPECT_STREQ(texts[2], "8");

    CQueryVariant row;
    rs.Fields().SetDecimalDigits(3);
    // This assignment runs from left to right: it copies the recordset's fields into row and
    // returns row, not the recordset. An ordinary reading of "=" would expect the opposite.
    CQueryVariant& same = (rs = row);
    EXPECT_EQ(&same, &row);
    EXPECT_EQ(row.Columns(), 3);
    EXPECT_EQ(static_cast<long>(row[2]), 8);
    // SetDecimalDigits returns the earlier setting. The 3 was set on the recordset's own fields,
    // so it came over with the copy.
    EXPECT_EQ(row.SetDecimalDigits(2), 3);
    EXPECT_EQ(rs.Fields().Columns(), 3);

    CTabbedString line;
    line = rs;
    EXPECT_STREQ(line, "7\tx\t8");
    rs.Close();
    // A closed recordset gives an empty line and leaves nothing of the earlier text.
    line = rs;
    EXPECT_STREQ(line, "");
}

TEST_P(Recordset, TabbedLineFollowsTheCurrentRecord)
{
    const std::string t = Table("lines");
    Exec("CREATE TABLE " + t + " (k INTEGER, v DOUBLE PRECISION, s VARCHAR(5))");
    Exec("INSERT INTO " + t + " VALUES (1, 2.5, 'a')");
    Exec("INSERT INTO " + t + " VALUES (2, NULL, 'b')");
    CRowvane rs(&m_db);
    rs.Open(CRecordset::forwardOnly, ("SELECT k, v, s FROM " + t + " ORDER BY k").c_str(), CRecordset::readOnly);
    // The setting reaches both text forms: 2.5 reads "2.500" in the tabbed line and in the string
    // array.
    rs.SetDecimalDigits(3);
    CTabbedString line;
    line = rs;
    EXPECT_STREQ(line, "1\t2.500\ta");
    CStringArray& texts = rs;
    EXPECT_STREQ(texts[1], "2.500");
    rs.MoveNext();
    line = rs;
    EXPECT_STREQ(line, "2\t<NULL>\tb");
    // The line remembers which columns were null, so a real text "<NULL>" can be told from a
    // missing value.
    EXPECT_EQ(line.IsNull(1), 1);
    // Called only to fill the recordset's array again for the new row; texts already refers to
    // that array, so the result is not used.
    rs.operator CStringArray&();  // a null field does not show the earlier row's text
    EXPECT_STREQ(texts[1], "<NULL>");
    EXPECT_STREQ(texts[2], "b");
}

// A caller's longer text or another kind of value in a fetched field moves
// the storage the driver writes into: the next fetch must use the new one,
// and the column descriptors still refer to the values.
TEST_P(Recordset, FieldStorageMovedByTheCallerIsBoundAgainBeforeTheNextFetch)
{
    const std::string t = Table("moved");
    Exec("CREATE TABLE " + t + " (k INTEGER, s VARCHAR(10))");
    for (int k = 1; k <= 3; ++k)
        Exec("INSERT INTO " + t + " VALUES (" + std::to_string(k) + ", 's" + std::to_string(k) + "')");
    CRowvane rs(&m_db);
    rs.Open(CRecordset::forwardOnly, ("SELECT k, s FROM " + t + " ORDER BY k").c_str(), CRecordset::readOnly);
    // 5000 characters cannot fit the storage made for a VARCHAR(10), and a text replaces the
    // integer's storage, so both bound columns change place before the fetch.
    rs.Field(1) = std::string(5000, 'x').c_str();
    rs.Field(0) = "text where a number was";
    rs.MoveNext();
    EXPECT_EQ(static_cast<long>(rs.Field(0)), 2);
    EXPECT_STREQ(rs.Field(1), "s2");
    // The reference is taken before the storage moves a second time. The descriptor must stay the
    // same object, and its Value() must still be the recordset's field itself, not a copy.
    CQueryCol& column = rs.Column(1);
    rs.Field(1) = std::string(6000, 'y').c_str();
    rs.MoveNext();
    EXPECT_EQ(static_cast<long>(rs.Field(0)), 3);
    EXPECT_STREQ(rs.Field(1), "s3");
    EXPECT_EQ(&rs.Column(1), &column);
    EXPECT_EQ(&column.Value(), &rs.Field(1));
    EXPECT_EQ(rs.Fields().Columns(), 2);
}

// A number or date column bound at its value's own storage, given another
// kind of value or a fresh date object by the caller: the driver writes into
// the new storage, never into what the value gave up (ASan sees that), and
// each later row arrives whole.
TEST_P(Recordset, BoundNumberAndDateGivenNewStorageAreBoundAgain)
{
    const std::string t = Table("movedkinds");
    Exec("CREATE TABLE " + t + " (k INTEGER, d DOUBLE PRECISION, ts " + (IsMaria() ? "DATETIME" : "TIMESTAMP") + ")");
    // Row k holds k, k.5 and day k of the month, so a value left from another row is noticed at
    // once.
    for (int k = 1; k <= 3; ++k)
        Exec("INSERT INTO " + t + " VALUES (" + std::to_string(k) + ", " + std::to_string(k) + ".5, '2003-07-0" +
             std::to_string(k) + " 09:30:15')");
    COleDateTime elsewhen(2020, 1, 1, 0, 0, 0);
    const struct {
        const char* what;
        // A plain function pointer takes only lambdas without captures, which is why the date is
        // passed in as a parameter. The third case first gives a long, so the field lets go of its
        // bound date before it receives one again.
        void (*give)(CRowvane& rs, COleDateTime& when);
    } cases[] = {
        {"text for the double", [](CRowvane& rs, COleDateTime&) { rs.Field(1) = "no number"; }},
        {"a long for the date", [](CRowvane& rs, COleDateTime&) { rs.Field(2) = 5; }},
        {"a fresh date object", [](CRowvane& rs, COleDateTime& when) { rs.Field(2) = 5; rs.Field(2) = when; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CRowvane rs(&m_db);
        rs.Open(CRecordset::forwardOnly, ("SELECT k, d, ts FROM " + t + " ORDER BY k").c_str(), CRecordset::readOnly);
        c.give(rs, elsewhen);
        // Open has already fetched row 1, so the moves bring rows 2 and 3. Both are checked
        // because the first fetch after the change must bind anew and the next must keep that
        // binding.
        for (int k = 2; k <= 3; ++k) {
            rs.MoveNext();
            EXPECT_EQ(static_cast<double>(rs.Field(1)), k + 0.5);
            EXPECT_EQ(static_cast<COleDateTime&>(rs.Field(2)).GetDay(), k);
        }
    }
}

// A derived recordset that counts more fields than the base holds status
// for: the fix-up after a fetch stays within the base's arrays and settles
// the fields it has.
class OvercountedFields : public CRowvane {
public:
    using CRowvane::CRowvane;
    // The count is unsigned; the sum is made in int so that -1 can take the extra field away
    // again.
    void AddToFieldCount(int n) { m_nFields = static_cast<UINT>(static_cast<int>(m_nFields) + n); }
};

// The assert hook is a plain function and cannot capture a local, so the places it reports, as
// file:line, are gathered in a global that the test clears first.
std::vector<std::string> g_asserts;
void CollectAssert(const char* file, int line, const char*) { g_asserts.push_back(file + (":" + std::to_string(line))); }

TEST_P(Recordset, FixupStaysWithinTheBaseStatusArrays)
{
    OvercountedFields rs(&m_db);
    rs.Open(CRecordset::forwardOnly, "SELECT 1 AS k, 'a' AS s UNION ALL SELECT 2, 'b'", CRecordset::readOnly);
    const AfxAssertHook oldHook = AfxSetAssertHook(CollectAssert);
    g_asserts.clear();
    // Raised only around the one fetch: the result has two columns, the count says three. It is
    // put back straight after, so closing and reading work with the true number.
    rs.AddToFieldCount(1);
    // The qualified name calls the base's Move directly and bypasses any override in CRowvane.
    rs.CRecordset::Move(1, SQL_FETCH_NEXT);  // the platform's fetch and fix-up pass
    rs.AddToFieldCount(-1);
    AfxSetAssertHook(oldHook);
    // The streamed part is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(g_asserts.empty()) << g_asserts.front();
    EXPECT_EQ(Text(rs.Field(0)), "2");
    EXPECT_EQ(Text(rs.Field(1)), "b");
}

// A derived recordset's own exchange hears the fix-up of every fetched
// row; a plain one settles its rows without the exchange layers. Both
// leave the same values and the same null states, row by row.
class CountedExchange : public CRowvane {
public:
    using CRowvane::CRowvane;
    // Counts only the Fixup passes; the exchange is also called for other operations, and all of
    // them are handed on to CRowvane.
    int m_nFixups = 0;

protected:
    void DoFieldExchange(CFieldExchange* pFX) override
    {
        if (pFX->m_nOperation == CFieldExchange::Fixup)
            ++m_nFixups;
        CRowvane::DoFieldExchange(pFX);
    }
};

TEST_P(Recordset, DerivedExchangeHearsEveryRowAndNullStatesFollowTheRows)
{
    const std::string t = Table("fixups");
    Exec("CREATE TABLE " + t + " (n INTEGER, k INTEGER, s VARCHAR(10), d DOUBLE PRECISION)");
    Exec("INSERT INTO " + t + " VALUES (1, 1, 'a', 0.5), (2, NULL, NULL, NULL), (3, 3, 'c', 1.5), (4, NULL, 'd', 2)");
    // Each line is k, s, ten times d, then one mark for each of n, k, s and d, with N for null.
    // Row 4 has a null k and d = 2, which gives "<NULL> d 20 -N--".
    const std::vector<std::string> expected = {"1 a 5 ----", "<NULL> <NULL> <NULL> -NNN", "3 c 15 ----",
                                               "<NULL> d 20 -N--"};
    const std::string sql = "SELECT n, k, s, d FROM " + t + " ORDER BY n";
    // Starts on the row Open fetched and reads until the end. Null is recorded twice, from the
    // value's own tag and from the recordset's field status, so a disagreement between the two
    // shows in the line.
    auto rows = [](CRowvane& rs) {
        std::vector<std::string> seen;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            CQueryVar& d = rs.Field(3);
            const std::string tenths = d.IsNull() ? "<NULL>" : std::to_string(static_cast<int>(static_cast<double>(d) * 10));
            std::string line = Text(rs.Field(1)) + " " + Text(rs.Field(2)) + " " + tenths + " ";
            for (DWORD i = 0; i < 4; ++i)
                line += rs.IsFieldStatusNull(i) ? 'N' : '-';
            seen.push_back(line);
        }
        return seen;
    };
    CountedExchange derived(&m_db);
    derived.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly);
    EXPECT_EQ(rows(derived), expected);
    // Four rows give four fix-ups: the row fetched by Open counts, and the move past the end adds
    // none.
    EXPECT_EQ(derived.m_nFixups, 4);
    CRowvane plain(&m_db);
    plain.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly);
    EXPECT_EQ(rows(plain), expected);
}

// Index past the end: an open recordset has its values bound and refuses;
// a closed one grows its rows, and values set before Open reach the execution.
TEST_P(Recordset, IndexPastTheEndRefusedWhileOpenGrowsWhileClosed)
{
    CRowvane rs(&m_db);
    // Index 1 is set before index 0: a closed recordset grows to the index asked for, and Field(3)
    // likewise makes four fields.
    rs.Param(1) = 5;
    rs.Param(0) = 2;
    rs.Field(3) = 1;
    EXPECT_EQ(rs.Fields().Columns(), 4);
    rs.Open(CRecordset::forwardOnly, ("SELECT " + AsInteger("?L") + " + " + AsInteger("?L") + " AS total").c_str(),
            CRecordset::readOnly);
    EXPECT_EQ(testvalues::Whole(rs.Field(0)), 7);
    EXPECT_THROW(rs.Field(1), CQueryVar::eException);
    EXPECT_THROW(rs[1], CQueryVar::eException);
    EXPECT_THROW(rs.Param(2), CQueryVar::eException);
    EXPECT_THROW(rs.Field(-1), CQueryVar::eException);
    // Open cut the four fields to the one column of the result, and the refused calls above did
    // not grow them again. After Close the parameters can grow once more, from two to three.
    EXPECT_EQ(rs.Fields().Columns(), 1);
    EXPECT_EQ(rs.Params().Columns(), 2);
    rs.Close();
    rs.Param(2) = 1;
    EXPECT_EQ(rs.Params().Columns(), 3);
}

// The SQLite driver cannot prepare a text with a '?' in a comment; the
// comments are tried on the servers only. A "..." name is a literal on
// MariaDB, so its name there is a plain one.
TEST_P(Recordset, MarkerInsideLiteralOrCommentIsLeftAlone)
{
    CRowvane rs(&m_db);
    rs.Param(0) = 4;
    const std::string name = IsMaria() ? "n_I" : "n?I";
    const std::string sql = "SELECT '?D' AS q, " + AsInteger("?L") + " AS " + (IsMaria() ? name : "\"" + name + "\"") +
                            (IsPg() || IsMaria() ? " /* ?L */ -- ?C" : "");
    rs.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly);
    // Only the ?L outside the quotes and comments counts; taking '?D' for a marker too would make
    // it 2 and leave a parameter without a place in the statement.
    EXPECT_EQ(rs.m_nParams, 1u);
    EXPECT_STREQ(rs.Field(0), "?D");
    EXPECT_EQ(testvalues::Whole(rs.Field(name.c_str())), 4);
}

TEST_P(Recordset, MoreThan256MarkersRefusedBeforeOpening)
{
    // The text starts with one marker and the loop adds 256, which makes 257, one more than
    // allowed.
    std::string sql = std::string("SELECT 1") + (IsMaria() ? " FROM DUAL" : "") + " WHERE 1 IN (?";
    for (int i = 1; i < 257; ++i)
        sql += ",?";
    sql += ")";
    CRowvane rs(&m_db);
    try {
        rs.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly);
        FAIL() << "Open accepted 257 markers";
    } catch (CDBException* e) {
        // Compares the 11 characters of "State:54000" and ignores what follows. The exception is
        // caught by hand because its members are read and it must be freed with Delete.
        EXPECT_EQ(std::strncmp(e->m_strStateNativeOrigin, "State:54000", 11), 0);
        EXPECT_NE(std::strstr(e->m_strError, "257"), nullptr);
        e->Delete();
    }
    EXPECT_FALSE(rs.IsOpen());
    // The refusal leaves no parameter count behind, so the same recordset can be opened with a
    // shorter statement.
    EXPECT_EQ(rs.m_nParams, 0u);
    rs.Param(0) = 1;
    rs.Open(CRecordset::forwardOnly, ("SELECT " + AsInteger("?L") + " AS one").c_str(), CRecordset::readOnly);
    EXPECT_EQ(testvalues::Whole(rs.Field(0)), 1);
}

TEST_P(Recordset, FailedOpenLeavesAUsableRecordset)
{
    CRowvane rs(&m_db);
    rs.Param(0) = 1;
    try {
        rs.Open(CRecordset::forwardOnly, "SELECT ?L FROM no_such_table", CRecordset::readOnly);
        FAIL() << "opened a missing table";
    } catch (CDBException* e) {
        e->Delete();
    }
    EXPECT_FALSE(rs.IsOpen());
    // The parameter set before the failed Open is still 1, so the result is 1 + 1 = 2. One
    // parameter and one column show that nothing of the failed attempt was added to the new one.
    rs.Open(CRecordset::forwardOnly, "SELECT ?L + 1 AS two", CRecordset::readOnly);
    EXPECT_EQ(rs.m_nParams, 1u);
    EXPECT_EQ(testvalues::Whole(rs.Field(0)), 2);
    EXPECT_EQ(rs.Columns().GetSize(), 1);
}

// Typed parameters given another type: numbers by value, anything as text
// for ?C, the rest refused before the statement runs.
TEST_P(Recordset, TypedParameterOfAnotherTypeIsConvertedOrRefused)
{
    const std::string t = Table("conv");
    Exec("CREATE TABLE " + t + " (d DOUBLE PRECISION, l INTEGER, i SMALLINT, c VARCHAR(10))");
    Exec("INSERT INTO " + t + " VALUES (5.0, 70000, 5, '42')");
    const std::string sql =
        "SELECT " + AsInteger("COUNT(*)") + " FROM " + t + " WHERE d = ?D AND l = ?L AND i = ?I AND c = ?C";
    CRowvane rs(&m_db);
    rs.Param(0) = 5;                        // a long for ?D goes as 5.0
    rs.Param(1) = static_cast<short>(-1);  // a short for ?L: no stale upper bytes
    rs.Param(2) = 5;                        // a long for ?I goes as the short 5
    rs.Param(3) = 42;                       // a number for ?C goes as its text
    rs.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly);
    // l = -1 matches no row, so the count is 0. With 70000.0 it becomes 1, which is possible only
    // if the other three parameters were converted to matching values as well.
    EXPECT_EQ(testvalues::Whole(rs.Field(0)), 0);
    rs.Param(1) = 70000.0;
    rs.Requery();
    EXPECT_EQ(testvalues::Whole(rs.Field(0)), 1);
    // The conversion is kept in the parameter: it was given the long 5 and now carries a double.
    EXPECT_EQ(rs.Param(0).m_dwType, static_cast<DWORD>(DBVT_DOUBLE));
    EXPECT_STREQ(rs.Param(3), "42");

    // A text is refused for ?L even when it reads as a number; only numbers are converted by
    // value.
    rs.Param(1) = "70000";
    EXPECT_THROW(rs.Requery(), CQueryVar::eException);
    rs.Param(1) = 1e12;  // out of a long's range
    EXPECT_THROW(rs.Requery(), CQueryVar::eException);
    rs.Close();

    CRowvane refused(&m_db);
    // The same check applies at the first Open, and the recordset stays closed.
    refused.Param(0) = "5";
    EXPECT_THROW(refused.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly), CQueryVar::eException);
    EXPECT_FALSE(refused.IsOpen());
}

TEST_P(Recordset, TypedParameterNeverAssignedGoesAsNull)
{
    CRowvane rs(&m_db);
    // No parameter is touched before Open, so both must be created from the markers alone.
    rs.Open(CRecordset::forwardOnly, "SELECT ?L AS l, ?C AS c", CRecordset::readOnly);
    EXPECT_EQ(Text(rs.Field(0)), "<NULL>");
    EXPECT_EQ(Text(rs.Field(1)), "<NULL>");
}

// A fetch on a statement without a result set fails with invalid cursor
// state: an empty result at both ends; the sinks hear no move from inside
// Open, and a further Move at the end is swallowed without a notification.
TEST_P(Recordset, StatementWithoutResultSetIsAnEmptyResultAtBothEnds)
{
    const std::string t = Table("plain");
    Exec("CREATE TABLE " + t + " (n INTEGER)");
    std::vector<std::string> log;
    rvtest::LogSink sink{log, "A"};
    CRowvane rs(&m_db);
    // The sink is attached before Open in order to hear it. log and sink are declared ahead of rs,
    // so they outlive it.
    rs.Advise(&sink);
    rs.Param(0) = 4;
    rs.Open(CRecordset::forwardOnly, ("INSERT INTO " + t + " VALUES (?L)").c_str(), CRecordset::none);
    EXPECT_TRUE(rs.IsBOF());
    EXPECT_TRUE(rs.IsEOF());
    // Moving at the end neither throws nor reaches the sink: the log still holds only the entry
    // from Open.
    rs.MoveNext();
    EXPECT_EQ(log, (std::vector<std::string>{"A:Open"}));
    EXPECT_EQ(FieldText("SELECT n FROM " + t), "4");
}

// TEST_P cases run only for an instantiated suite, so each fixture used with TEST_P needs its own
// line here.
DBTEST_ENGINES(Recordset);
DBTEST_ENGINES(Editing);

}  // namespace
