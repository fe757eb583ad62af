// Table and column names made of quotes, semicolons and comment markers,
// edited through the SQL that the platform builds: every change lands on the
// exact table and column named, or the statement fails; nothing else moves.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "reliability/Reliability.h"

using Rowvane::CRowvane;

namespace reliability {
namespace {

// The engine's identifier quote: MariaDB's is the backtick.
char QuoteChar(const Engine& engine) { return engine.name == "mariadb" ? '`' : '"'; }

// Doubles each quote character inside the name and wraps the result, so the name reaches the
// engine as one identifier. With the quote ", the name a"b becomes "a""b"; with the backtick, the
// same " passes through single because it ends nothing there.
std::string Quote(const std::string& name, char quote)
{
    std::string q(1, quote);
    for (char c : name)
        q += c == quote ? std::string(2, c) : std::string(1, c);
    return q + quote;
}

// Each " of a text written for the standard quote as the engine's quote.
std::string Requote(std::string sql, char quote)
{
    // Replaces every ", wherever it stands. That suits the query texts below because none of them
    // has a " inside a literal or comment; a new query that does would have its content changed
    // too.
    std::replace(sql.begin(), sql.end(), '"', quote);
    return sql;
}

struct Names {
    std::string table;
    std::string column;
};

// The first and last pairs differ only in the quote they contain, so each engine meets a name
// holding its own quote character and one holding the other's. In the fourth pair, pasting the
// table name between quotes without doubling would end the identifier right after victim, and the
// column name would turn into an assignment to n.
const std::vector<Names> kHostile = {
    {"t\"; DROP TABLE victim; --", "c\"; DELETE FROM victim; --"},
    {"t' OR '1'='1", "c' OR '1'='1"},
    {"t/* x */", "c -- x"},
    {"victim\" WHERE 1=1; --", "n\" = 0, \"id"},
    {"my table", "my column"},
    {"MiXeD;Case", "VaLuE;"},
    {"t`; DROP TABLE victim; --", "c`; DELETE FROM victim; --"},
};

// Reads the table back through SQL quoted by Quote, not through the editing SQL under test. Keying
// by id lets a caller compare the whole content with one map equality, where a missing, extra or
// altered row shows up; an empty table gives an empty map.
std::map<long, std::string> Rows(CDatabase& db, const Names& n, char quote)
{
    std::map<long, std::string> rows;
    CRowvane rs(&db);
    rs.Open(CRecordset::forwardOnly,
            ("SELECT id, " + Quote(n.column, quote) + " FROM " + Quote(n.table, quote) + " ORDER BY id").c_str(),
            CRecordset::readOnly);
    for (; !rs.IsEOF(); rs.MoveNext())
        rows[static_cast<long>(rs.Field(0))] = static_cast<const char*>(rs.Field(1));
    return rows;
}

// A row counts only while it exists and still has n = 5, so a delete or a changed n both lower the
// result from 3. If victim is gone, Open throws and the caller has to capture it.
long VictimRows(CDatabase& db)
{
    CRowvane rs(&db);
    rs.Open(CRecordset::forwardOnly, "SELECT COUNT(*) FROM victim WHERE n = 5", CRecordset::readOnly);
    return std::atol(rs.Field(0));
}

// Edits, adds and deletes through the recordset; gives what it threw.
Thrown EditAll(CDatabase& db, const Names& n, char quote)
{
    // The recordset lives inside the captured function, so it is destroyed before the caller reads
    // the table, even when a step throws. The first throw skips the remaining steps, which is why
    // a refusal leaves the result of some leading part of the sequence.
    return Capture([&] {
        CRowvane rs(&db);
        // ORDER BY id fixes which rows are touched: Edit works on id 1, and the later MoveNext is
        // expected to reach id 2.
        rs.Open(CRecordset::dynaset,
                ("SELECT id, " + Quote(n.column, quote) + " FROM " + Quote(n.table, quote) + " ORDER BY id").c_str(),
                CRecordset::none);
        rs.Edit();
        rs.Field(1) = "edited";
        rs.Update();
        rs.AddNew();
        // The id is set by hand because the table generates none; 3 is the first value not used by
        // the two inserted rows.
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
        const char q = QuoteChar(engine);
        for (const Names& n : kHostile) {
            SCOPED_TRACE(engine.name + ": table " + n.table + ", column " + n.column);
            // Both tables are rebuilt for each pair, so damage done by one pair cannot show up as
            // a failure of the next.
            Exec(*db, "DROP TABLE IF EXISTS victim", true);
            Exec(*db, "CREATE TABLE victim (id INTEGER PRIMARY KEY, n INTEGER)");
            Exec(*db, "INSERT INTO victim (id, n) VALUES (1, 5), (2, 5), (3, 5)");
            Exec(*db, "DROP TABLE IF EXISTS " + Quote(n.table, q), true);
            Exec(*db, "CREATE TABLE " + Quote(n.table, q) + " (id INTEGER PRIMARY KEY, " + Quote(n.column, q) +
                          " VARCHAR(20))");
            Exec(*db, "INSERT INTO " + Quote(n.table, q) + " VALUES (1, 'one'), (2, 'two')");

            const Thrown t = EditAll(*db, n, q);
            std::map<long, std::string> rows;
            const Thrown read = Capture([&] { rows = Rows(*db, n, q); });
            // Checked before the comparison, since a failed read would leave the map empty. ASSERT
            // ends the whole test here, including the remaining names and engines.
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
                // A refusal at Open or the first Update matches the first map, at the second
                // Update the second, and at Delete the third.
                EXPECT_NE(std::find(prefixes.begin(), prefixes.end(), rows), prefixes.end()) << t.message;
            }
            // Starts at 0, so a count that throws also fails the comparison with 3.
            long victims = 0;
            const Thrown counted = Capture([&] { victims = VictimRows(*db); });
            EXPECT_EQ(counted.kind, "none") << counted.state << " " << counted.message;
            EXPECT_EQ(victims, 3) << t.kind << " " << t.message;
            Exec(*db, "DROP TABLE IF EXISTS " + Quote(n.table, q), true);
        }
        Exec(*db, "DROP TABLE IF EXISTS victim", true);
    }
    // Editing and refusing both pass, so the totals are printed to show how often each happened.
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
        const char q = QuoteChar(engine);
        for (const std::string& standard : queries) {
            const std::string sql = Requote(standard, q);
            SCOPED_TRACE(engine.name + ": " + sql);
            Exec(*db, "DROP TABLE IF EXISTS victim", true);
            Exec(*db, "DROP TABLE IF EXISTS t", true);
            // victim has id and c just as t does, so an edit aimed at it by mistake would run and
            // be noticed instead of failing on an unknown column.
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
            // What this throws is dropped: rows then stays empty, which equals neither expected
            // map.
            Capture([&] { rows = Rows(*db, {"t", "c"}, q); });
            if (t.kind == "none") {
                ++worked;
                EXPECT_EQ(rows, (std::map<long, std::string>{{1, "edited"}, {2, "two"}}));
            } else {
                ++refused;
                EXPECT_EQ(t.kind, "CDBException") << t.message;
                // There is just one Update here, so a refusal must leave both rows as inserted.
                EXPECT_EQ(rows, (std::map<long, std::string>{{1, "one"}, {2, "two"}}));
            }
            long victims = 0;
            // The filter includes c because the edit writes that column: one edit landing in
            // victim would give 2.
            Capture([&] {
                CRowvane rs(db.get());
                rs.Open(CRecordset::forwardOnly,
                        "SELECT COUNT(*) FROM victim WHERE c = 'v' AND n = 5", CRecordset::readOnly);
                victims = std::atol(rs.Field(0));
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
