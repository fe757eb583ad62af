// Parameters of CRowvane on SQLite and PostgreSQL: a null typed parameter
// goes as NULL of its letter's type, integers are never wrapped on their way
// to a marker, and a short through a bare marker keeps its sign.
#include <functional>

#include "support/DbEngine.h"
#include "support/Values.h"

using Rowvane::CQueryVar;
using Rowvane::CRowvane;

namespace {

class Params : public dbtest::DbEngineTest {};

std::string Text(CQueryVar& v) { return v.IsNull() ? "<NULL>" : static_cast<const char*>(v); }

using Give = std::function<void(CQueryVar&)>;

struct LetterCase {
    char letter;
    const char* sqlType;    // PostgreSQL gives a NULL parameter no type of its own: the query casts it
    const char* mariaType;  // the same cast in MariaDB's CAST types
    Give give;              // a value of the letter's type
};

// For every letter: never assigned, then a value, then SQL_NULL, each run
// through Requery; the database sees NULL, the value, NULL.
TEST_P(Params, NullTypedParameterGoesAsNullOfItsLettersType)
{
    COleDateTime when(2003, 7, 4, 9, 30, 15);
    CLongBinary bytes;
    testvalues::SetBytes(bytes, {0x01, 0xab});
    const LetterCase cases[] = {
        {'L', "INTEGER", "SIGNED", [](CQueryVar& v) { v = 7; }},
        {'I', "SMALLINT", "SIGNED", [](CQueryVar& v) { v = static_cast<short>(7); }},
        {'Y', "SMALLINT", "SIGNED", [](CQueryVar& v) { v = static_cast<unsigned char>(7); }},
        {'F', "REAL", "DOUBLE", [](CQueryVar& v) { v = 7.5f; }},
        {'D', "DOUBLE PRECISION", "DOUBLE", [](CQueryVar& v) { v = 7.5; }},
        {'B', "BOOLEAN", "SIGNED", [](CQueryVar& v) { v = 1; }},
        {'T', "TIMESTAMP", "DATETIME", [&](CQueryVar& v) { v = when; }},
        {'C', "VARCHAR(10)", "CHAR(10)", [](CQueryVar& v) { v = "seven"; }},
        {'X', IsPg() ? "BYTEA" : "BLOB", "BINARY", [&](CQueryVar& v) { v = bytes; }},
    };
    for (const LetterCase& c : cases) {
        SCOPED_TRACE(std::string("?") + c.letter);
        const std::string sql = std::string("SELECT CASE WHEN CAST(?") + c.letter + " AS " + (IsMaria() ? c.mariaType : c.sqlType) +
                                ") IS NULL THEN 1 ELSE 0 END AS n";
        CRowvane rs(&m_db);
        rs.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly);
        EXPECT_EQ(Text(rs.Field(0)), "1") << "never assigned";
        c.give(rs.Param(0));
        rs.Requery();
        EXPECT_EQ(Text(rs.Field(0)), "0") << "a value";
        rs.Param(0) = SQL_NULL;
        rs.Requery();
        EXPECT_EQ(Text(rs.Field(0)), "1") << "SQL_NULL after a value";
        EXPECT_TRUE(rs.Param(0).IsNull());
        rs.Requery();
        EXPECT_EQ(Text(rs.Field(0)), "1") << "still null";
    }
    // A value of another kind is still refused.
    CRowvane rs(&m_db);
    rs.Param(0) = "seven";
    EXPECT_THROW(rs.Open(CRecordset::forwardOnly, "SELECT ?L", CRecordset::readOnly), CQueryVar::eException);
}

// A null typed parameter stores NULL, not 0 or an empty text.
TEST_P(Params, NullTypedParameterStoresNull)
{
    const std::string t = Table("nullparams");
    Exec("CREATE TABLE " + t + " (l INTEGER, c VARCHAR(10))");
    CRowvane ins(&m_db);
    ins.Param(0) = 5;
    ins.Param(0) = SQL_NULL;
    ins.Open(CRecordset::forwardOnly, ("INSERT INTO " + t + " VALUES (?L, ?C)").c_str(), CRecordset::none);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + t + " WHERE l IS NULL AND c IS NULL"), "1");
}

struct RangeCase {
    const char* name;
    char letter;
    Give give;
    const char* text;  // what comes back, or nullptr when refused
};

// Integers a marker's type cannot hold are refused before anything is sent,
// as reals out of range are; the edges go through whole.
TEST_P(Params, IntegerOutOfTheMarkersRangeIsRefused)
{
    const RangeCase cases[] = {
        {"40000 for ?I", 'I', [](CQueryVar& v) { v = 40000; }, nullptr},
        {"-32769 for ?I", 'I', [](CQueryVar& v) { v = -32769; }, nullptr},
        {"a long 70000 for ?I", 'I', [](CQueryVar& v) { v = 70000L; }, nullptr},
        {"300 for ?Y", 'Y', [](CQueryVar& v) { v = 300; }, nullptr},
        {"-1 for ?Y", 'Y', [](CQueryVar& v) { v = -1; }, nullptr},
        {"a short 256 for ?Y", 'Y', [](CQueryVar& v) { v = static_cast<short>(256); }, nullptr},
        {"a short -1 for ?Y", 'Y', [](CQueryVar& v) { v = static_cast<short>(-1); }, nullptr},
        {"40000.0 for ?I", 'I', [](CQueryVar& v) { v = 40000.0; }, nullptr},
        {"-32768 for ?I", 'I', [](CQueryVar& v) { v = -32768; }, "-32768"},
        {"32767 for ?I", 'I', [](CQueryVar& v) { v = 32767; }, "32767"},
        {"255 for ?Y", 'Y', [](CQueryVar& v) { v = 255; }, "255"},
        {"a short 0 for ?Y", 'Y', [](CQueryVar& v) { v = static_cast<short>(0); }, "0"},
        {"a short -1 for ?L", 'L', [](CQueryVar& v) { v = static_cast<short>(-1); }, "-1"},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sql = std::string("SELECT CAST(?") + c.letter + " AS INTEGER) AS n";
        CRowvane rs(&m_db);
        c.give(rs.Param(0));
        if (!c.text) {
            EXPECT_THROW(rs.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly),
                         CQueryVar::eException);
            EXPECT_FALSE(rs.IsOpen());
            continue;
        }
        rs.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly);
        EXPECT_EQ(Text(rs.Field(0)), c.text);
    }
    // At Requery too: the refused value is not sent and the parameter keeps it.
    CRowvane rs(&m_db);
    rs.Param(0) = 5;
    rs.Open(CRecordset::forwardOnly, "SELECT CAST(?I AS INTEGER) AS n", CRecordset::readOnly);
    rs.Param(0) = 40000;
    EXPECT_THROW(rs.Requery(), CQueryVar::eException);
    EXPECT_EQ(static_cast<long>(rs.Param(0)), 40000);
}

// A short through a bare marker arrives with its sign, whatever the
// parameter held before.
TEST_P(Params, ShortThroughABareMarkerKeepsItsSign)
{
    CRowvane rs(&m_db);
    rs.Param(0) = static_cast<short>(-1);
    rs.Open(CRecordset::forwardOnly, "SELECT CAST(? AS INTEGER) AS n", CRecordset::readOnly);
    EXPECT_EQ(Text(rs.Field(0)), "-1");
    rs.Param(0) = 0x12340000;
    rs.Requery();
    EXPECT_EQ(Text(rs.Field(0)), "305397760");
    rs.Param(0) = static_cast<short>(2);
    rs.Requery();
    EXPECT_EQ(Text(rs.Field(0)), "2");
    rs.Param(0) = static_cast<short>(-32768);
    rs.Requery();
    EXPECT_EQ(Text(rs.Field(0)), "-32768");
}

DBTEST_ENGINES(Params);

}  // namespace
