/*
 * Creates, refills and checksums the benchmark tables on SQLite, PostgreSQL or MariaDB.
 * Config::Connect supplies the connection string, and MakeTables uses it to rebuild the three
 * tables, with bench filled by a single INSERT ... SELECT, so the rows are generated in the
 * database and not sent through the driver. The dialects differ, but row x is meant to hold the
 * same values in each. The functions that take a Connection expect these tables to exist, so
 * MakeTables has to run first.
 */
#include "Table.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

// Throws when the variable for the chosen server is unset or empty. SQLite needs no variable: path
// b.db with stepApi gives "Driver=SQLite3;Database=b.db;StepAPI=1".
std::string Config::Connect() const
{
    if (IsPostgres()) {
        const char* pg = std::getenv("ROWVANE_TEST_PG");
        if (!pg || !*pg)
            throw OdbcError("ROWVANE_TEST_PG is not set: no PostgreSQL server");
        // The driver's communication log would be written on every call.
        return std::string(pg) + ";CommLog=0;Debug=0";
    }
    if (IsMariaDB()) {
        const char* maria = std::getenv("ROWVANE_TEST_MARIADB");
        if (!maria || !*maria)
            throw OdbcError("ROWVANE_TEST_MARIADB is not set: no MariaDB server");
        return maria;
    }
    return "Driver=SQLite3;Database=" + sqlitePath + (stepApi ? ";StepAPI=1" : "");
}

namespace {
void MakeSqlite(Connection& c, long rows)
{
    c.Exec("DROP TABLE IF EXISTS bench");
    c.Exec("DROP TABLE IF EXISTS bench_ins");
    c.Exec("DROP TABLE IF EXISTS bench_edit");
    c.Exec("CREATE TABLE bench(id INTEGER PRIMARY KEY, d DOUBLE, s VARCHAR(40), t TIMESTAMP, "
           "n SMALLINT, z INTEGER)");
    c.Exec("CREATE TABLE bench_ins(a INTEGER, b DOUBLE, c VARCHAR(40))");
    c.Exec("CREATE TABLE bench_edit(a INTEGER PRIMARY KEY, b DOUBLE, c VARCHAR(40))");
    // Row 14 becomes d = 7, s = 'bench-row-14-10863', t = 2000-01-01 14:03:02, n = 14 and z =
    // NULL. A change to one of these formulas has to be made in the PostgreSQL and MariaDB
    // versions too.
    c.Exec("INSERT INTO bench(id, d, s, t, n, z) "
           "WITH RECURSIVE seq(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM seq WHERE x < " +
           std::to_string(rows) +
           ") "
           "SELECT x, x * 0.5, 'bench-row-' || x || '-' || (x * 7919 % 100003), "
           "datetime(946684800 + x * 3613, 'unixepoch'), x % 1000, "
           "CASE WHEN x % 7 = 0 THEN NULL ELSE x END FROM seq");
}

void MakePostgres(Connection& c, long rows)
{
    c.Exec("DROP TABLE IF EXISTS bench");
    c.Exec("DROP TABLE IF EXISTS bench_ins");
    c.Exec("DROP TABLE IF EXISTS bench_edit");
    c.Exec("CREATE TABLE bench(id INTEGER PRIMARY KEY, d DOUBLE PRECISION, s VARCHAR(40), "
           "t TIMESTAMP, n SMALLINT, z INTEGER)");
    c.Exec("CREATE TABLE bench_ins(a INTEGER, b DOUBLE PRECISION, c VARCHAR(40))");
    c.Exec("CREATE TABLE bench_edit(a INTEGER PRIMARY KEY, b DOUBLE PRECISION, c VARCHAR(40))");
    // generate_series yields 32-bit integers here, and x * 7919 would overflow them from x =
    // 271182 on, hence the cast to bigint.
    c.Exec("INSERT INTO bench(id, d, s, t, n, z) "
           "SELECT x, x * 0.5, 'bench-row-' || x || '-' || (x::bigint * 7919 % 100003), "
           "TIMESTAMP '2000-01-01 00:00:00' + x * INTERVAL '3613 seconds', x % 1000, "
           "CASE WHEN x % 7 = 0 THEN NULL ELSE x END FROM generate_series(1, " +
           std::to_string(rows) + ") AS g(x)");
    // PostgreSQL refuses VACUUM inside a transaction block, so the connection must be in
    // autocommit mode here. It comes after the INSERT so that the planner's statistics describe
    // the filled table.
    c.Exec("VACUUM ANALYZE bench");
}
void MakeMariaDB(Connection& c, long rows)
{
    c.Exec("DROP TABLE IF EXISTS bench");
    c.Exec("DROP TABLE IF EXISTS bench_ins");
    c.Exec("DROP TABLE IF EXISTS bench_edit");
    c.Exec("CREATE TABLE bench(id INTEGER PRIMARY KEY, d DOUBLE, s VARCHAR(40), t DATETIME, "
           "n SMALLINT, z INTEGER)");
    c.Exec("CREATE TABLE bench_ins(a INTEGER, b DOUBLE, c VARCHAR(40))");
    c.Exec("CREATE TABLE bench_edit(a INTEGER PRIMARY KEY, b DOUBLE, c VARCHAR(40))");
    // The row count is part of the sequence table's name: 1000 rows are read from seq_1_to_1000.
    c.Exec("INSERT INTO bench(id, d, s, t, n, z) "
           "SELECT seq, seq * 0.5, CONCAT('bench-row-', seq, '-', seq * 7919 % 100003), "
           "TIMESTAMP '2000-01-01 00:00:00' + INTERVAL seq * 3613 SECOND, seq % 1000, "
           "IF(seq % 7 = 0, NULL, seq) FROM seq_1_to_" +
           std::to_string(rows));
}
}  // namespace

void MakeTables(const Config& config)
{
    // Must happen before the connection opens the file. The journal goes too, since SQLite could
    // take a leftover one for the new database's and roll it back. A file that does not exist is
    // no error, as the results of remove are ignored.
    if (config.IsSqlite()) {
        std::remove(config.sqlitePath.c_str());
        std::remove((config.sqlitePath + "-journal").c_str());
    }
    Connection c(config.Connect());
    if (config.IsPostgres())
        MakePostgres(c, config.rows);
    else if (config.IsMariaDB())
        MakeMariaDB(c, config.rows);
    else
        MakeSqlite(c, config.rows);
}

void ClearInsertTable(Connection& connection) { connection.Exec("DELETE FROM bench_ins"); }

// Empties the table first because a is the primary key and numbering starts again at 1. Row 3 is
// (3, 1.5, 'bench-ins-3').
void FillEditTable(const Config& config, Connection& connection, long rows)
{
    const std::string n = std::to_string(rows);
    connection.Exec("DELETE FROM bench_edit");
    // The recursive SQLite query yields 1 before it tests the limit, so without this return a
    // count of 0 would still insert a row.
    if (rows <= 0)
        return;
    if (config.IsPostgres())
        connection.Exec("INSERT INTO bench_edit(a, b, c) SELECT x, x * 0.5, 'bench-ins-' || x "
                        "FROM generate_series(1, " + n + ") AS g(x)");
    else if (config.IsMariaDB())
        connection.Exec("INSERT INTO bench_edit(a, b, c) SELECT seq, seq * 0.5, CONCAT('bench-ins-', seq) "
                        "FROM seq_1_to_" + n);
    else
        connection.Exec("INSERT INTO bench_edit(a, b, c) WITH RECURSIVE seq(x) AS "
                        "(SELECT 1 UNION ALL SELECT x + 1 FROM seq WHERE x < " + n +
                        ") SELECT x, x * 0.5, 'bench-ins-' || x FROM seq");
}

namespace {
// The query must return an integer, a double and a text, in that order. Each fetch overwrites the
// same three variables, so a row is hashed before the next one is read.
Checksum TableChecksum(Connection& connection, const char* sql)
{
    Statement st(connection);
    st.Check(SQLExecDirect(st.Get(), (SQLCHAR*)sql, SQL_NTS), sql);
    SQLINTEGER a = 0;
    double b = 0;
    char c[kTextSize];
    SQLLEN ind[3];
    st.Check(SQLBindCol(st.Get(), 1, SQL_C_SLONG, &a, 0, &ind[0]), "SQLBindCol");
    st.Check(SQLBindCol(st.Get(), 2, SQL_C_DOUBLE, &b, 0, &ind[1]), "SQLBindCol");
    st.Check(SQLBindCol(st.Get(), 3, SQL_C_CHAR, c, sizeof c, &ind[2]), "SQLBindCol");
    Checksum sum;
    for (;;) {
        SQLRETURN rc = SQLFetch(st.Get());
        if (rc == SQL_NO_DATA)
            break;
        st.Check(rc, "SQLFetch");
        RowHash row;
        row.Long(a);
        row.Double(b);
        // Uses the length reported by the driver, so c must not be NULL; the INSERTs above store
        // none there.
        row.Text(c, static_cast<std::size_t>(ind[2]));
        sum.Add(row);
    }
    return sum;
}
}  // namespace

Checksum InsertTableChecksum(Connection& connection)
{
    return TableChecksum(connection, "SELECT a, b, c FROM bench_ins");
}

Checksum EditTableChecksum(Connection& connection)
{
    return TableChecksum(connection, "SELECT a, b, c FROM bench_edit");
}

}  // namespace bench
