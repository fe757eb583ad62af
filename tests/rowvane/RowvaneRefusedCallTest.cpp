// A refused or failed call leaves every value of the recordset valid: a
// field given a value of another kind, then a call that throws or reaches
// the end, reads back as its tag says (null or the caller's value), and the
// recordset goes on reading the right rows.
#include <functional>

#include "support/DbEngine.h"
#include "support/Values.h"

using Rowvane::CQueryVar;
using Rowvane::CRowvane;
using Rowvane::CTabbedString;

namespace {

class RefusedCall : public dbtest::DbEngineTest {
protected:
    // The base SetUp may skip the test, but a skip there only leaves that function, so IsSkipped()
    // is asked before any table is made.
    void SetUp() override
    {
        dbtest::DbEngineTest::SetUp();
        if (IsSkipped())
            return;
        t = Table("refused");
        Exec("CREATE TABLE " + t + " (i INTEGER, ts TIMESTAMP, s VARCHAR(20), x " +
             (IsPg() ? "BYTEA" : "BLOB") + ")");
        Exec("INSERT INTO " + t + " VALUES (1, '2003-07-04 09:30:00', 'one', " + BinaryLiteral("01") + ")");
        Exec("INSERT INTO " + t + " VALUES (2, '2004-08-05 10:00:00', 'two', " + BinaryLiteral("0202") + ")");
    }

    std::string t;
};

// Every field of the current row as text, read as the tags say.
std::string RowText(CRowvane& rs)
{
    // The recordset is assigned to a CTabbedString, which joins its fields with tabs; the text is
    // copied into the returned std::string before the local line is destroyed.
    CTabbedString line;
    line = rs;
    return static_cast<const char*>(line);
}

using Give = std::function<void(CQueryVar&)>;
using Call = std::function<void(CRowvane&)>;

// One wrong-kind assignment: field is an index into SELECT i, ts, s, x, so 0 is the integer, 1 the
// date, 2 the text and 3 the binary column.
struct Kind {
    const char* name;
    int field;
    Give give;
};

// One call and the open type and options under which it is refused or runs past the end.
struct Refusal {
    const char* name;
    UINT nOpenType;
    DWORD dwOptions;
    Call call;
};

// Each of the 7 calls is crossed with each of the 8 assignments on a recordset of its own, so no
// pair inherits state from the one before.
TEST_P(RefusedCall, FieldOfAnotherKindStaysValid)
{
    COleDateTime when(2010, 1, 2, 3, 4, 5);
    CLongBinary bytes;
    // Twenty bytes, far longer than the one and two bytes stored in the table, so the assigned
    // value cannot pass for a fetched one.
    testvalues::SetBytes(bytes, {0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                 0x88, 0x99, 0x00, 0x12, 0x34, 0x56, 0x78});
    const Kind kinds[] = {
        {"text for an integer", 0, [](CQueryVar& v) { v = "some text"; }},
        {"binary for a date", 1, [&](CQueryVar& v) { v = bytes; }},
        {"text for a date", 1, [](CQueryVar& v) { v = "some text"; }},
        {"date for a text", 2, [&](CQueryVar& v) { v = when; }},
        {"number for a text", 2, [](CQueryVar& v) { v = 7; }},
        {"binary for a text", 2, [&](CQueryVar& v) { v = bytes; }},
        {"text for binary", 3, [](CQueryVar& v) { v = "some text"; }},
        {"date for binary", 3, [&](CQueryVar& v) { v = when; }},
    };
    const Refusal refusals[] = {
        {"Edit read-only", CRecordset::forwardOnly, CRecordset::readOnly, [](CRowvane& rs) { rs.Edit(); }},
        {"AddNew read-only", CRecordset::forwardOnly, CRecordset::readOnly, [](CRowvane& rs) { rs.AddNew(); }},
        {"Delete read-only", CRecordset::forwardOnly, CRecordset::readOnly, [](CRowvane& rs) { rs.Delete(); }},
        {"MovePrev forward-only", CRecordset::forwardOnly, CRecordset::readOnly,
         [](CRowvane& rs) { rs.MovePrev(); }},
        {"Edit at the end", CRecordset::snapshot, CRecordset::none,
         [](CRowvane& rs) {
             rs.MoveLast();
             rs.MoveNext();
             rs.Edit();
         }},
        {"Delete at the end", CRecordset::snapshot, CRecordset::none,
         [](CRowvane& rs) {
             rs.MoveLast();
             rs.MoveNext();
             rs.Delete();
         }},
        {"MoveNext to the end", CRecordset::forwardOnly, CRecordset::readOnly,
         [](CRowvane& rs) {
             // The table has two rows: the first MoveNext reaches row 2, the second passes the end
             // without needing to throw.
             rs.MoveNext();
             rs.MoveNext();
         }},
    };
    for (const Refusal& r : refusals) {
        for (const Kind& k : kinds) {
            SCOPED_TRACE(std::string(r.name) + ", " + k.name);
            CRowvane rs(&m_db);
            rs.Open(r.nOpenType, ("SELECT i, ts, s, x FROM " + t + " ORDER BY i").c_str(), r.dwOptions);
            k.give(rs.Field(k.field));
            try {
                r.call(rs);
            } catch (CDBException* e) {
                // The platform throws this exception by pointer, so the handler has to free it. A
                // CQueryVar::eException is not caught here and would fail the test.
                e->Delete();
            }
            // The conversion is run for its own sake and its result dropped: it reads whatever
            // storage the tag names, which must still exist after the call.
            CQueryVar& var = rs.Field(k.field);
            if (!var.IsNull())
                static_cast<const char*>(var);
            RowText(rs);
            // Requery runs the SELECT again, so row 1 must show the database's values and nothing
            // of the caller's assignment.
            rs.Requery();
            ASSERT_FALSE(rs.IsEOF());
            EXPECT_EQ(RowText(rs), "1\t04/07/2003 09:30\tone\t0x01");
            rs.MoveNext();
            EXPECT_EQ(RowText(rs), "2\t05/08/2004 10:00\ttwo\t0x0202");
        }
    }
    // Neither the refused deletes nor the refused AddNew calls changed the number of rows.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + t), "2");
}

// An integer a SMALLINT column cannot hold is refused before anything is
// written, not wrapped (70000 would be 4464); the row keeps its value.
TEST_P(RefusedCall, IntegerOutOfTheColumnsRangeIsNotWritten)
{
    const std::string n = Table("narrow");
    Exec("CREATE TABLE " + n + " (k INTEGER PRIMARY KEY, s SMALLINT)");
    Exec("INSERT INTO " + n + " VALUES (1, 5)");
    CRowvane rs(&m_db);
    rs.Open(CRecordset::snapshot, ("SELECT k, s FROM " + n).c_str(), CRecordset::none);
    // Both values lie just outside or well outside -32768 to 32767; wrapped, -32769 would be
    // stored as 32767.
    for (long value : {70000L, -32769L}) {
        SCOPED_TRACE(value);
        rs.Edit();
        rs.Field("s") = value;
        // The assignment itself accepts the long; the range is checked in Update. CancelUpdate
        // then ends the edit and puts the fetched 5 back, which the next round starts from.
        EXPECT_THROW(rs.Update(), CQueryVar::eException);
        rs.CancelUpdate();
        EXPECT_EQ(Scalar("SELECT s FROM " + n), "5");
        EXPECT_EQ(static_cast<short>(rs.Field("s")), 5);
    }
    // The lowest value a SMALLINT holds is still accepted, although it is given as an int.
    rs.Edit();
    rs.Field("s") = -32768;
    rs.Update();
    EXPECT_EQ(Scalar("SELECT s FROM " + n), "-32768");
}

DBTEST_ENGINES(RefusedCall);

}  // namespace
