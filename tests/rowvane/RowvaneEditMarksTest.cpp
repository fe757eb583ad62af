// The null marks of an edit: each value's null state reaches the statement
// for every kind of column (text, integer, date, real), and an edit makes
// the same exchange passes however many columns the row has.
#include <string>

#include <rowvane/Rowvane.h>

#include "support/DbEngine.h"

using Rowvane::CRowvane;

namespace {

class EditMarks : public dbtest::DbEngineTest {};

// Counts the exchange passes the recordset makes.
class CountingRowvane : public CRowvane {
public:
    using CRowvane::CRowvane;
    int m_nPasses = 0;

protected:
    void DoFieldExchange(CFieldExchange* pFX) override
    {
        ++m_nPasses;
        CRowvane::DoFieldExchange(pFX);
    }
};

TEST_P(EditMarks, NullAndValueOfEveryKindOfColumnAreWritten)
{
    const std::string t = Table("marks");
    const char* stamp = IsMaria() ? "DATETIME" : "TIMESTAMP";
    const char* real = IsPg() ? "DOUBLE PRECISION" : "DOUBLE";
    Exec("CREATE TABLE " + t + " (id INTEGER PRIMARY KEY, n INTEGER, s VARCHAR(10), w " + stamp + ", d " + real +
         ")");
    Exec("INSERT INTO " + t + " VALUES (1, 7, 'a', NULL, 1.5)");
    // The row as "n s w-is-null d".
    auto row = [&] {
        std::string text;
        for (const std::string& c : {std::string("n"), std::string("s"), AsInteger("CASE WHEN w IS NULL THEN 1 ELSE 0 END"),
                                     std::string("d")})
            text += (text.empty() ? "" : " ") + Scalar("SELECT " + c + " FROM " + t);
        return text;
    };
    CRowvane rs(&m_db);
    rs.Open(CRecordset::snapshot, ("SELECT id, n, s, w, d FROM " + t).c_str(), CRecordset::none);
    struct Step {
        bool bNull;  // n, w and d NULL and s set, or the other way round
        const char* expected;
    };
    for (const Step& step : {Step{true, "<NULL> x 1 <NULL>"}, Step{false, "5 <NULL> 0 2.5"},
                             Step{true, "<NULL> x 1 <NULL>"}}) {
        SCOPED_TRACE(step.expected);
        rs.Edit();
        if (step.bNull) {
            rs.Field("n") = SQL_NULL;
            rs.Field("s") = "x";
            rs.Field("w") = SQL_NULL;
            rs.Field("d") = SQL_NULL;
        } else {
            COleDateTime when(2024, 2, 29, 13, 14, 15);
            rs.Field("n") = 5;
            rs.Field("s") = SQL_NULL;
            rs.Field("w") = when;
            rs.Field("d") = 2.5;
        }
        EXPECT_TRUE(rs.Update());
        EXPECT_EQ(row(), step.expected);
    }
}

// Before, every field's null mark ran a pass of its own over every field:
// the passes of an edit grew with the columns.
TEST_P(EditMarks, AnEditMakesAsManyPassesWhateverItsColumns)
{
    int passes[2] = {0, 0};
    const int widths[2] = {3, 40};
    for (int k = 0; k < 2; ++k) {
        const std::string t = Table("wide" + std::to_string(widths[k]));
        std::string create = "CREATE TABLE " + t + " (id INTEGER PRIMARY KEY";
        std::string select = "SELECT id";
        for (int i = 1; i <= widths[k]; ++i) {
            create += ", c" + std::to_string(i) + " VARCHAR(8)";
            select += ", c" + std::to_string(i);
        }
        Exec(create + ")");
        Exec("INSERT INTO " + t + " (id) VALUES (1)");
        CountingRowvane rs(&m_db);
        rs.Open(CRecordset::forwardOnly, (select + " FROM " + t).c_str(), CRecordset::none);
        const int before = rs.m_nPasses;
        rs.Edit();
        for (int i = 1; i <= widths[k]; ++i)
            i % 2 ? rs.Field(i) = "v" : rs.Field(i) = SQL_NULL;
        EXPECT_TRUE(rs.Update());
        passes[k] = rs.m_nPasses - before;
        EXPECT_EQ(Scalar("SELECT c1 FROM " + t), "v");
        EXPECT_EQ(Scalar("SELECT c2 FROM " + t), "<NULL>");
    }
    EXPECT_EQ(passes[0], passes[1]) << "3 columns against 40";
}

}  // namespace

DBTEST_ENGINES(EditMarks);
