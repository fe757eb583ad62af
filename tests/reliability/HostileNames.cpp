// Table and column names made of quotes, semicolons and comment markers,
// edited through the SQL that the platform builds: every change lands on the
// exact table and column named, or the statement fails; nothing else moves.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "reliability/Reliability.h"

using Rowvane::CRowvane;

namespace reliability {
namespace {

std::string Quote(const std::string& name)
{
    std::string q = "\"";
    for (char c : name)
        q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

struct Names {
    std::string table;
    std::string column;
};

const std::vector<Names> kHostile = {
    {"t\"; DROP TABLE victim; --", "c\"; DELETE FROM victim; --"},
    {"t' OR '1'='1", "c' OR '1'='1"},
    {"t/* x */", "c -- x"},
    {"victim\" WHERE 1=1; --", "n\" = 0, \"id"},
    {"my table", "my column"},
    {"MiXeD;Case", "VaLuE;"},
};

std::map<long, std::string> Rows(CDatabase& db, const Names& n)
{
    std::map<long, std::string> rows;
    CRowvane rs(&db);
    rs.Open(CRecordset::forwardOnly,
            ("SELECT id, " + Quote(n.column) + " FROM " + Quote(n.table) + " ORDER BY id").c_str(),
            CRecordset::readOnly);
    for (; !rs.IsEOF(); rs.MoveNext())
        rows[static_cast<long>(rs.Field(0))] = static_cast<const char*>(rs.Field(1));
    return rows;
}

long VictimRows(CDatabase& db)
{
    CRowvane rs(&db);
    rs.Open(CRecordset::forwardOnly, "SELECT CAST(COUNT(*) AS INTEGER) FROM victim WHERE n = 5", CRecordset::readOnly);
    return static_cast<long>(rs.Field(0));
}

// Edits, adds and deletes through the recordset; gives what it threw.
Thrown EditAll(CDatabase& db, const Names& n)
{
    return Capture([&] {
        CRowvane rs(&db);
        rs.Open(CRecordset::dynaset,
                ("SELECT id, " + Quote(n.column) + " FROM " + Quote(n.table) + " ORDER BY id").c_str(),
                CRecordset::none);
        rs.Edit();
        rs.Field(1) = "edited";
        rs.Update();
        rs.AddNew();
        rs.Field(0) = 3L;
        rs.Field(1) = "added";
        rs.Update();
        rs.MoveNext();  // row 2
        rs.Delete();
    });
}

TEST(HostileNames, EditingSqlTouchesOnlyTheNamedTableAndColumn)
{
    Engines engines;
    int worked = 0, refused = 0;
    for (const Engine& engine : engines.All()) {
        auto db = Connect(engine.connect);
        for (const Names& n : kHostile) {
            SCOPED_TRACE(engine.name + ": table " + n.table + ", column " + n.column);
            Exec(*db, "DROP TABLE IF EXISTS victim", true);
            Exec(*db, "CREATE TABLE victim (id INTEGER PRIMARY KEY, n INTEGER)");
            Exec(*db, "INSERT INTO victim (id, n) VALUES (1, 5), (2, 5), (3, 5)");
            Exec(*db, "DROP TABLE IF EXISTS " + Quote(n.table), true);
            Exec(*db, "CREATE TABLE " + Quote(n.table) + " (id INTEGER PRIMARY KEY, " + Quote(n.column) +
                          " VARCHAR(20))");
            Exec(*db, "INSERT INTO " + Quote(n.table) + " VALUES (1, 'one'), (2, 'two')");

            const Thrown t = EditAll(*db, n);
            std::map<long, std::string> rows;
            const Thrown read = Capture([&] { rows = Rows(*db, n); });
            ASSERT_EQ(read.kind, "none") << read.state << " " << read.message;
            if (t.kind == "none") {
                ++worked;
                EXPECT_EQ(rows, (std::map<long, std::string>{{1, "edited"}, {3, "added"}}));
            } else {
                ++refused;
                EXPECT_EQ(t.kind, "CDBException") << t.message;
                // The steps before the refused one stand, nothing else changed.
                const std::vector<std::map<long, std::string>> prefixes = {
                    {{1, "one"}, {2, "two"}},
                    {{1, "edited"}, {2, "two"}},
                    {{1, "edited"}, {2, "two"}, {3, "added"}}};
                EXPECT_NE(std::find(prefixes.begin(), prefixes.end(), rows), prefixes.end()) << t.message;
            }
            long victims = 0;
            const Thrown counted = Capture([&] { victims = VictimRows(*db); });
            EXPECT_EQ(counted.kind, "none") << counted.state << " " << counted.message;
            EXPECT_EQ(victims, 3) << t.kind << " " << t.message;
            Exec(*db, "DROP TABLE IF EXISTS " + Quote(n.table), true);
        }
        Exec(*db, "DROP TABLE IF EXISTS victim", true);
    }
    printf("hostile names: %d edited on the exact name, %d refused\n", worked, refused);
}

}  // namespace
}  // namespace reliability

namespace reliability {
namespace {

// Query texts whose literals and comments name another table: the edit
// lands on the table the query reads, or the recordset refuses it.
TEST(HostileNames, LiteralsAndCommentsInTheQueryNameNoOtherTable)
{
    const std::vector<std::string> queries = {
        "SELECT id, c FROM \"t\" WHERE c <> 'x FROM victim'",
        "SELECT id, c FROM /* victim */ \"t\"",
        "SELECT id, c FROM \"t\" -- , victim\n",
        "SELECT id, c /* FROM victim */ FROM t",
        "SELECT id, c FROM t AS victim",
        "SELECT t.id, t.c FROM t, victim WHERE t.id = victim.id",
    };
    Engines engines;
    int worked = 0, refused = 0;
    for (const Engine& engine : engines.All()) {
        auto db = Connect(engine.connect);
        for (const std::string& sql : queries) {
            SCOPED_TRACE(engine.name + ": " + sql);
            Exec(*db, "DROP TABLE IF EXISTS victim", true);
            Exec(*db, "DROP TABLE IF EXISTS t", true);
            Exec(*db, "CREATE TABLE victim (id INTEGER PRIMARY KEY, c VARCHAR(20), n INTEGER)");
            Exec(*db, "INSERT INTO victim (id, c, n) VALUES (1, 'v', 5), (2, 'v', 5), (3, 'v', 5)");
            Exec(*db, "CREATE TABLE t (id INTEGER PRIMARY KEY, c VARCHAR(20))");
            Exec(*db, "INSERT INTO t VALUES (1, 'one'), (2, 'two')");
            const Thrown t = Capture([&] {
                CRowvane rs(db.get());
                rs.Open(CRecordset::dynaset, sql.c_str(), CRecordset::none);
                rs.Edit();
                rs.Field(1) = "edited";
                rs.Update();
            });
            std::map<long, std::string> rows;
            Capture([&] { rows = Rows(*db, {"t", "c"}); });
            if (t.kind == "none") {
                ++worked;
                EXPECT_EQ(rows, (std::map<long, std::string>{{1, "edited"}, {2, "two"}}));
            } else {
                ++refused;
                EXPECT_EQ(t.kind, "CDBException") << t.message;
                EXPECT_EQ(rows, (std::map<long, std::string>{{1, "one"}, {2, "two"}}));
            }
            long victims = 0;
            Capture([&] {
                CRowvane rs(db.get());
                rs.Open(CRecordset::forwardOnly,
                        "SELECT CAST(COUNT(*) AS INTEGER) FROM victim WHERE c = 'v' AND n = 5",
                        CRecordset::readOnly);
                victims = static_cast<long>(rs.Field(0));
            });
            EXPECT_EQ(victims, 3) << t.kind << " " << t.message;
        }
        Exec(*db, "DROP TABLE IF EXISTS t", true);
        Exec(*db, "DROP TABLE IF EXISTS victim", true);
    }
    printf("hostile queries: %d edited the table read, %d refused\n", worked, refused);
}

}  // namespace
}  // namespace reliability
