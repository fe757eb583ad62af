// The recordset's life cycle under misuse: refused edits, moves that fail,
// a second Open, a resized field row, sinks that throw while it closes, and
// null names and positions.
#include <cstring>
#include <memory>
#include <stdexcept>

#include <platform/Assert.h>

#include "support/DbEngine.h"
#include "support/LogSink.h"

using Rowvane::CQueryVar;
using Rowvane::CQueryVariant;
using Rowvane::CRowvane;
using rvtest::LogSink;
using Log = std::vector<std::string>;

namespace {

std::string Text(CQueryVar& v) { return v.IsNull() ? "<NULL>" : static_cast<const char*>(v); }

std::vector<std::string> g_asserts;
void CollectAssert(const char* file, int line, const char* expr)
{
    g_asserts.push_back(std::string(expr) + " at " + file + ":" + std::to_string(line));
}

// Collects the platform's failed assertions while it lives.
class AssertCollector {
public:
    AssertCollector() : m_old(AfxSetAssertHook(CollectAssert)) { g_asserts.clear(); }
    ~AssertCollector() { AfxSetAssertHook(m_old); }

private:
    AfxAssertHook m_old;
};

class LifeCycle : public dbtest::DbEngineTest {
protected:
    void SetUp() override
    {
        dbtest::DbEngineTest::SetUp();
        if (IsSkipped())
            return;
        t = Table("life");
        Exec("CREATE TABLE " + t + " (id INTEGER PRIMARY KEY, name VARCHAR(8000), price DOUBLE PRECISION)");
        Exec("INSERT INTO " + t + " VALUES (1, 'one', 1.5)");
        Exec("INSERT INTO " + t + " VALUES (2, 'two-two-two', 2.5)");
        Exec("INSERT INTO " + t + " VALUES (3, 'three', 3.5)");
    }
    std::string Select(const std::string& columns, const std::string& rest = " ORDER BY id")
    {
        return "SELECT " + columns + " FROM " + t + rest;
    }
    std::string Names() { return FieldText("SELECT COUNT(*) || ':' || MIN(name) || ':' || MAX(name) FROM " + t); }

    std::string t;
};

// An edit the platform refuses, or one a Delete or a Close ends, leaves no
// edit pending: the next Open of another column layout binds its own types.
TEST_P(LifeCycle, EndedOrRefusedEditLeavesNoPendingEditForTheNextOpen)
{
    struct Case {
        const char* name;
        DWORD options;
        void (*act)(CRowvane&);
    };
    const Case cases[] = {
        {"refused AddNew", CRecordset::readOnly, [](CRowvane& rs) { rs.AddNew(); }},
        {"refused Edit", CRecordset::readOnly, [](CRowvane& rs) { rs.Edit(); }},
        {"Delete during an Edit", CRecordset::none,
         [](CRowvane& rs) {
             rs.Edit();
             rs.Delete();
         }},
        {"Close during an Edit", CRecordset::none, [](CRowvane& rs) { rs.Edit(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = Names();
        CRowvane rs(&m_db);
        rs.Open(CRecordset::snapshot, Select("name, id").c_str(), c.options);
        try {
            c.act(rs);
        } catch (CDBException* e) {
            e->Delete();
        }
        if (std::strcmp(c.name, "Delete during an Edit") != 0) {
            EXPECT_EQ(Names(), before);
        }
        rs.Close();
        rs.Open(CRecordset::snapshot, Select("id, name", " WHERE id = 3").c_str(), CRecordset::none);
        EXPECT_EQ(static_cast<long>(rs.Field(0)), 3);
        EXPECT_STREQ(rs.Field(1), "three");
        rs.Edit();
        rs.Field(1) = "drei";
        EXPECT_TRUE(rs.Update());
        EXPECT_EQ(FieldText("SELECT name FROM " + t + " WHERE id = 3"), "drei");
        Exec("UPDATE " + t + " SET name = 'three' WHERE id = 3");
    }
    EXPECT_EQ(FieldText("SELECT COUNT(*) FROM " + t), "2");  // the one Delete
}

// A parameter its letter cannot take is refused before the fetch: the row
// stays whole, and the move goes on once the parameter is mended.
TEST_P(LifeCycle, MoveRefusedForAParameterLeavesTheRowAsItWas)
{
    CRowvane rs(&m_db);
    rs.Param(0) = 100.0;
    rs.Open(CRecordset::forwardOnly, Select("id, name", " WHERE price < ?D ORDER BY id").c_str(),
            CRecordset::readOnly);
    rs.Param(0) = "not a number";
    EXPECT_THROW(rs.MoveNext(), CQueryVar::eException);
    EXPECT_EQ(static_cast<long>(rs.Field(0)), 1);
    EXPECT_EQ(Text(rs.Field(1)), "one");
    rs.Param(0) = 100.0;
    rs.MoveNext();
    EXPECT_EQ(static_cast<long>(rs.Field(0)), 2);
    EXPECT_EQ(Text(rs.Field(1)), "two-two-two");
}

// A move the cursor cannot make is refused before anything changes: the
// caller's values and a pending edit stay, and the edit can still be written.
TEST_P(LifeCycle, MoveTheCursorCannotMakeLeavesValuesAndEditAsTheyWere)
{
    CRowvane rs(&m_db);
    rs.Open(CRecordset::forwardOnly, Select("id, name").c_str(), CRecordset::readOnly);
    rs.Field(0) = "text where a number was";
    rs.Field(1) = std::string(3000, 'x').c_str();
    EXPECT_DB_STATE(rs.MovePrev(), "HY106");
    EXPECT_EQ(Text(rs.Field(0)), "text where a number was");
    EXPECT_EQ(Text(rs.Field(1)).size(), 3000u);
    rs.MoveNext();
    EXPECT_EQ(static_cast<long>(rs.Field(0)), 2);
    EXPECT_EQ(Text(rs.Field(1)), "two-two-two");
    rs.Close();

    rs.Open(CRecordset::forwardOnly, Select("id, name").c_str(), CRecordset::none);
    rs.Edit();
    rs.Field(1) = "uno";
    EXPECT_DB_STATE(rs.MovePrev(), "HY106");
    EXPECT_TRUE(rs.Update());
    EXPECT_EQ(FieldText("SELECT name FROM " + t + " WHERE id = 1"), "uno");
}

// A second Open closes the first one, which its sinks hear; nothing is
// reported as a failed check.
TEST_P(LifeCycle, OpenOnAnOpenRecordsetClosesItFirst)
{
    Log log;
    LogSink a{log, "A"};
    CRowvane rs(&m_db);
    rs.Open(CRecordset::forwardOnly, Select("name").c_str(), CRecordset::readOnly);
    rs.Advise(&a);
    AssertCollector asserts;
    rs.Open(CRecordset::forwardOnly, Select("id, price", " WHERE id = 2").c_str(), CRecordset::readOnly);
    EXPECT_TRUE(g_asserts.empty()) << g_asserts.front();
    EXPECT_EQ(log, (Log{"A:Close"}));
    EXPECT_EQ(static_cast<long>(rs.Field(0)), 2);
    EXPECT_EQ(static_cast<double>(rs.Field(1)), 2.5);
    EXPECT_EQ(rs.Columns().GetSize(), 2);
}

// While open, the field row keeps one value per column, where the column
// descriptors refer to: a resize through Fields() is refused.
TEST_P(LifeCycle, FieldRowOfAnOpenRecordsetKeepsItsSize)
{
    CRowvane rs(&m_db);
    rs.Open(CRecordset::forwardOnly, Select("id, name").c_str(), CRecordset::readOnly);
    CQueryVariant one;
    EXPECT_THROW(rs.Fields() = one, CQueryVar::eException);
    EXPECT_THROW(rs.Fields()[2], CQueryVar::eException);
    EXPECT_EQ(rs.Fields().Columns(), 2);
    EXPECT_EQ(rs.Column(1).Type(), static_cast<unsigned long>(DBVT_STRING));
    EXPECT_EQ(Text(rs.Column(1).Value()), "one");
    CQueryVariant copy;
    rs = copy;  // runs from the recordset into the row
    copy[1] = "copied";
    rs.Fields() = copy;  // the same size is a copy in place
    EXPECT_EQ(Text(rs.Column(1).Value()), "copied");
    rs.MoveNext();
    EXPECT_EQ(Text(rs.Column(1).Value()), "two-two-two");
    rs.Close();
    rs.Fields()[3] = 1;  // closed: the row grows again
    EXPECT_EQ(rs.Fields().Columns(), 4);
}

// A long text added and written moves the column's buffer; the columns are
// bound again before the next fetch, so restoring the row is no alarm.
TEST_P(LifeCycle, LongTextAddedAndWrittenRaisesNoAlarm)
{
    CRowvane rs(&m_db);
    rs.Open(CRecordset::snapshot, Select("id, name, price").c_str(), CRecordset::none);
    AssertCollector asserts;
    const std::string names[] = {std::string(5000, 'w'), "short", "tiny"};
    for (int i = 0; i < 3; ++i) {
        rs.AddNew();
        rs.Field(0) = 10 + i;
        rs.Field(1) = names[i].c_str();
        EXPECT_TRUE(rs.Update());
    }
    rs.MoveNext();
    EXPECT_TRUE(g_asserts.empty()) << g_asserts.front();
    EXPECT_EQ(Text(rs.Field(1)), "two-two-two");
    EXPECT_EQ(FieldText("SELECT LENGTH(name) FROM " + t + " WHERE id = 10"), "5000");
    EXPECT_EQ(FieldText("SELECT name FROM " + t + " WHERE id = 12"), "tiny");
}

DBTEST_ENGINES(LifeCycle);

// A sink that throws while it hears of a close.
class ThrowingSink : public Rowvane::CRowvaneDefaultSink {
public:
    explicit ThrowingSink(Log& log) : m_log(log) {}
    long RSNotifyClose(POSITION) override
    {
        m_log.push_back("T:Close");
        AfxThrowDBStateException("HY000", "the sink failed");
    }

private:
    Log& m_log;
};

class ClosingSinks : public testing::Test {
protected:
    void SetUp() override { db.OpenEx(file.Connect().c_str(), CDatabase::noOdbcDialog); }

    testdb::TempSqlite file;
    CDatabase db;
    Log log;
    ThrowingSink thrower{log};
    LogSink after{log, "A"};
};

// The destructor tells every sink, drops what one throws and closes.
TEST_F(ClosingSinks, DestructorSurvivesASinkThatThrows)
{
    auto rs = std::make_unique<CRowvane>(&db, "SELECT 1");
    rs->Advise(&thrower);
    rs->Advise(&after);
    rs.reset();
    EXPECT_EQ(log, (Log{"T:Close", "A:Close"}));
    db.Close();  // would close a recordset still registered
}

// Close passes the sink's exception on, and the recordset is closed anyway.
TEST_F(ClosingSinks, CloseLeavesTheRecordsetClosedWhenASinkThrows)
{
    CRowvane rs(&db, "SELECT 1 AS one");
    rs.Advise(&thrower);
    EXPECT_DB_STATE(rs.Close(), "HY000");
    EXPECT_FALSE(rs.IsOpen());
    EXPECT_EQ(rs.Columns().GetSize(), 0);
    rs.Open(CRecordset::forwardOnly, "SELECT 2 AS two", CRecordset::readOnly);
    EXPECT_EQ(static_cast<long>(rs), 2);
    rs.Close();  // the registration went with the first close
    EXPECT_EQ(log, (Log{"T:Close"}));
}

// A null name is not there; a null position is no registration.
TEST(NullArguments, NullNameIsOutOfRangeAndNullPositionIsIgnored)
{
    testdb::TempSqlite file;
    CDatabase db;
    db.OpenEx(file.Connect().c_str(), CDatabase::noOdbcDialog);
    Log log;
    LogSink a{log, "A"};
    CRowvane rs(&db, "SELECT 1 AS one");
    EXPECT_THROW(rs.Field(static_cast<const char*>(NULL)), CQueryVar::eException);
    EXPECT_THROW(rs[static_cast<const char*>(NULL)], CQueryVar::eException);
    EXPECT_THROW(rs.Column(static_cast<const char*>(NULL)), CQueryVar::eException);
    rs.Advise(&a);
    rs.Unadvise(NULL);
    rs.FreezeEvents(NULL, TRUE);
    rs.SetDecimalDigits(3);
    rs.Close();
    EXPECT_EQ(log, (Log{"A:FormatChanged255", "A:Close"}));
}

}  // namespace
