// The writes: plain ODBC (a prepared statement per row, parameter arrays,
// the read-and-update loop an edit makes) against CRowvane's AddNew, Edit
// and Delete with Update, and the platform's CBulkInsert. Every pass runs
// in one transaction; the checksum is of the table written, afterwards.
#include "Cases.h"
#include "HeapCount.h"
#include "Library.h"
#include "Odbc.h"
#include "Table.h"

#include <platform/BulkInsert.h>
#include <rowvane/Rowvane.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using Rowvane::CRowvane;

namespace bench {
namespace {

// Sets the batch size of both PlainArrayInsert and BulkInsert, and with it the number of rows each
// treats as warm-up before allocations are counted.
constexpr UINT kArrayRows = 1000;
constexpr const char* kUpdateSql = "UPDATE bench_edit SET b = ?, c = ? WHERE a = ?";
constexpr const char* kDeleteSql = "DELETE FROM bench_edit WHERE a = ?";

// The values an update writes into row a.
double UpdatedB(long a) { return a * 0.25; }
// The offset keeps the new text different from the one FillEditTable wrote: row 5 goes from
// "bench-ins-5" to "bench-ins-1000005", and its b from 2.5 to 1.25. An update therefore changes
// both columns of each row from 1 up.
void UpdatedC(char* out, long a) { InsertText(out, a + 1000000); }

// The rows the update and delete cases read: the first `rows` of bench_edit.
std::string EditSelect(long rows)
{
    // The bound matters for the delete cases, which fill twice as many rows as they read. With
    // rows = 1000 this selects 1 to 1000 out of 2000.
    return "SELECT a, b, c FROM bench_edit WHERE a <= " + std::to_string(rows);
}

// The prepared INSERT with parameter arrays of kArrayRows rows, bound once.
class PlainArrayInsert : public Case {
public:
    explicit PlainArrayInsert(const Config& config) : m_connection(config.Connect()), m_rows(config.rows) {}

    void Prepare() override { ClearInsertTable(m_connection); }

    PassResult Run() override
    {
        PassResult result;
        m_connection.Autocommit(false);
        Statement st(m_connection);
        st.Check(SQLPrepare(st.Get(), (SQLCHAR*)kInsertSql, SQL_NTS), "SQLPrepare(INSERT)");
        // The driver keeps the addresses of these buffers from SQLBindParameter on, so the vectors
        // must not be resized or destroyed until the last SQLExecute.
        std::vector<SQLINTEGER> a(kArrayRows);
        std::vector<double> b(kArrayRows);
        // One flat block with kTextSize bytes per row: the text of row k starts at k * 41, so row
        // 2 starts at byte 82.
        std::vector<char> c(kArrayRows * kTextSize);
        // Three runs of kArrayRows indicators, one per column: 0 to 999 for a, 1000 to 1999 for b,
        // 2000 to 2999 for c. The zeros of a and b stay as they are, since for a fixed-size type
        // the indicator only has to differ from SQL_NULL_DATA.
        std::vector<SQLLEN> ind(kArrayRows * 3, 0);
        SQLULEN processed = 0;
        st.Check(SQLSetStmtAttr(st.Get(), SQL_ATTR_PARAM_BIND_TYPE, SQL_PARAM_BIND_BY_COLUMN, 0), "bind type");
        st.Check(SQLSetStmtAttr(st.Get(), SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0), "processed");
        st.Check(SQLBindParameter(st.Get(), 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, a.data(), 0,
                                  &ind[0]),
                 "SQLBindParameter");
        st.Check(SQLBindParameter(st.Get(), 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, b.data(), 0,
                                  &ind[kArrayRows]),
                 "SQLBindParameter");
        // With column-wise binding the buffer length, kTextSize, is also the step from one row's
        // text to the next, so it must match the spacing used when c is filled. The column size
        // leaves out the terminator.
        st.Check(SQLBindParameter(st.Get(), 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, kTextSize - 1, 0, c.data(),
                                  kTextSize, &ind[2 * kArrayRows]),
                 "SQLBindParameter");
        SteadyAllocations allocations;
        for (long first = 1; first <= m_rows; first += kArrayRows) {
            // The last batch may be short: with 2500 rows the third one starts at 2001 and holds
            // min(1000, 500) = 500.
            const long n = std::min<long>(kArrayRows, m_rows - first + 1);
            for (long k = 0; k < n; ++k) {
                a[k] = static_cast<SQLINTEGER>(first + k);
                b[k] = (first + k) * 0.5;
                InsertText(&c[k * kTextSize], first + k);
                ind[2 * kArrayRows + k] = SQL_NTS;
            }
            // Set for each batch, so a short last batch does not send again the rows that the
            // batch before it left at the end of the arrays. The attribute takes the number
            // itself, cast to a pointer, not an address.
            st.Check(SQLSetStmtAttr(st.Get(), SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(SQLULEN)n, 0), "paramset size");
            st.Check(SQLExecute(st.Get()), "SQLExecute(INSERT)");
            if (first == 1)
                allocations.Start();
        }
        // Counting starts after the first batch, so the rows given here leave that batch out: 2500
        // rows give 1500, and 1000 or fewer give 0.
        allocations.Stop(result, m_rows > kArrayRows ? m_rows - kArrayRows : 0);
        m_connection.Commit();
        m_connection.Autocommit(true);
        result.rows = m_rows;
        return result;
    }

    void Finish(PassResult& result) override { result.checksum = InsertTableChecksum(m_connection); }

private:
    Connection m_connection;
    long m_rows;
};

// The plain side of an edit: the rows read bound, one per fetch, and the
// prepared UPDATE or DELETE by key executed for each.
class PlainChange : public Case {
public:
    PlainChange(const Config& config, bool bDelete)
        : m_config(config), m_connection(config.Connect()), m_rows(config.rows), m_delete(bDelete)
    {
    }

    // A delete pass fills twice the rows it removes, so the table is not empty afterwards and the
    // checksum shows that the right rows survived: with 1000 rows, 1 to 1000 go and 1001 to 2000
    // are folded.
    void Prepare() override { FillEditTable(m_config, m_connection, m_delete ? 2 * m_rows : m_rows); }

    PassResult Run() override
    {
        PassResult result;
        m_connection.Autocommit(false);
        // Two statements share one connection, and the result of read is still open while write
        // executes. The commit waits until the loop is over, because ending a transaction can
        // close an open cursor.
        Statement read(m_connection);
        Statement write(m_connection);
        CheckStmt(write, SQLPrepare(write.Get(), (SQLCHAR*)(m_delete ? kDeleteSql : kUpdateSql), SQL_NTS));
        SQLINTEGER a = 0;
        double b = 0;
        char c[kTextSize];
        SQLLEN ind[3] = {0, 0, 0};
        SQLINTEGER key = 0;
        double newB = 0;
        char newC[kTextSize];
        // Only the text needs SQL_NTS; the zeros mark the two numbers as not null. A delete uses
        // just the last entry.
        SQLLEN pind[3] = {0, SQL_NTS, 0};
        // Counts the markers as they are bound. The key is the last marker in both statements:
        // number 3 after b and c in the UPDATE, number 1 in the DELETE.
        SQLUSMALLINT n = 1;
        if (!m_delete) {
            CheckStmt(write, SQLBindParameter(write.Get(), n++, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0,
                                             &newB, 0, &pind[0]));
            CheckStmt(write, SQLBindParameter(write.Get(), n++, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                             kTextSize - 1, 0, newC, sizeof newC, &pind[1]));
        }
        CheckStmt(write,
                 SQLBindParameter(write.Get(), n, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, &pind[2]));
        const std::string select = EditSelect(m_rows);
        CheckStmt(read, SQLExecDirect(read.Get(), (SQLCHAR*)select.c_str(), SQL_NTS));
        CheckStmt(read, SQLBindCol(read.Get(), 1, SQL_C_SLONG, &a, 0, &ind[0]));
        CheckStmt(read, SQLBindCol(read.Get(), 2, SQL_C_DOUBLE, &b, 0, &ind[1]));
        CheckStmt(read, SQLBindCol(read.Get(), 3, SQL_C_CHAR, c, sizeof c, &ind[2]));
        SteadyAllocations allocations;
        for (;;) {
            const SQLRETURN rc = SQLFetch(read.Get());
            if (rc == SQL_NO_DATA)
                break;
            CheckStmt(read, rc);
            // The parameters are bound to key, newB and newC, so storing into them is enough;
            // SQLExecute reads their current contents and nothing is bound again per row.
            key = a;
            newB = UpdatedB(a);
            UpdatedC(newC, a);
            CheckStmt(write, SQLExecute(write.Get()));
            SQLLEN changed = 0;
            CheckStmt(write, SQLRowCount(write.Get(), &changed));
            // The column a is the primary key and its value was just read, so exactly one row must
            // be hit. Any other count ends the pass with an error instead of giving a figure for
            // work that was not done.
            if (changed != 1)
                throw OdbcError("a change hit " + std::to_string(changed) + " rows");
            if (++result.rows == 1)
                allocations.Start();
        }
        // The first row is warm-up and is left out; the test keeps an empty result at 0 instead of
        // -1.
        allocations.Stop(result, result.rows ? result.rows - 1 : 0);
        m_connection.Commit();
        m_connection.Autocommit(true);
        return result;
    }

    void Finish(PassResult& result) override { result.checksum = EditTableChecksum(m_connection); }

private:
    static void CheckStmt(const Statement& st, SQLRETURN rc) { st.Check(rc, "plain change"); }

    // Kept after construction because FillEditTable needs the configuration again in each Prepare.
    Config m_config;
    Connection m_connection;
    long m_rows;
    bool m_delete;
};

// AddNew, the three fields set, Update: per row, on a recordset open on
// the empty table.
class RowvaneAddNew : public Case {
public:
    // The recordset writes through m_db, while clearing and checksumming go through m_check. The
    // rows must therefore be committed by the time Run returns, or Finish would not count on
    // seeing them.
    explicit RowvaneAddNew(const Config& config) : m_db(config), m_check(config.Connect()), m_rows(config.rows) {}

    void Prepare() override { ClearInsertTable(m_check); }

    PassResult Run() override
    {
        PassResult result;
        Guard("CRowvane AddNew", [&] { m_db.InTransaction([&] { Pass(result); }); });
        result.rows = m_rows;
        return result;
    }

    void Finish(PassResult& result) override { result.checksum = InsertTableChecksum(m_check); }

private:
    void Pass(PassResult& result)
    {
        CRowvane rs(&m_db.Get());
        rs.Open(CRecordset::forwardOnly, "SELECT a, b, c FROM bench_ins", CRecordset::appendOnly);
        char text[kTextSize];
        SteadyAllocations allocations;
        for (long i = 1; i <= m_rows; ++i) {
            rs.AddNew();
            InsertText(text, i);
            rs.Field(0) = i;
            rs.Field(1) = i * 0.5;
            // The cast passes the array as a const char*, the text form that a field takes.
            rs.Field(2) = static_cast<const char*>(text);
            rs.Update();
            if (i == 1)
                allocations.Start();
        }
        allocations.Stop(result, m_rows > 0 ? m_rows - 1 : 0);
        // Closed here, inside the function InTransaction calls, so the recordset is finished
        // before the transaction ends.
        rs.Close();
    }

    Database m_db;
    Connection m_check;
    long m_rows;
};

// Edit and Update, or Delete, of every row read, forward only.
class RowvaneChange : public Case {
public:
    RowvaneChange(const Config& config, bool bDelete)
        : m_config(config), m_db(config), m_check(config.Connect()), m_rows(config.rows), m_delete(bDelete)
    {
    }

    void Prepare() override { FillEditTable(m_config, m_check, m_delete ? 2 * m_rows : m_rows); }

    PassResult Run() override
    {
        PassResult result;
        Guard(m_delete ? "CRowvane Delete" : "CRowvane Edit", [&] { m_db.InTransaction([&] { Pass(result); }); });
        return result;
    }

    void Finish(PassResult& result) override { result.checksum = EditTableChecksum(m_check); }

private:
    void Pass(PassResult& result)
    {
        CRowvane rs(&m_db.Get());
        // The string from EditSelect is a temporary: the pointer is good until Open returns and no
        // longer.
        rs.Open(CRecordset::forwardOnly, EditSelect(m_rows).c_str(), CRecordset::none);
        char text[kTextSize];
        SteadyAllocations allocations;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            if (m_delete) {
                // Delete takes effect by itself; only the Edit branch needs an Update to write its
                // row.
                rs.Delete();
            } else {
                // The key is read first because both new values are computed from it. Fields count
                // from 0 here, so b is 1 and c is 2, where SQLBindCol in PlainChange counts from
                // 1.
                const long a = rs.Field(0);
                rs.Edit();
                UpdatedC(text, a);
                rs.Field(1) = UpdatedB(a);
                rs.Field(2) = static_cast<const char*>(text);
                rs.Update();
            }
            if (++result.rows == 1)
                allocations.Start();
        }
        allocations.Stop(result, result.rows ? result.rows - 1 : 0);
        rs.Close();
    }

    Config m_config;
    Database m_db;
    Connection m_check;
    long m_rows;
    bool m_delete;
};

// The platform's CBulkInsert: the plain INSERT, kArrayRows rows per call
// where the driver takes parameter arrays.
class BulkInsert : public Case {
public:
    explicit BulkInsert(const Config& config) : m_db(config), m_check(config.Connect()), m_rows(config.rows) {}

    void Prepare() override { ClearInsertTable(m_check); }

    PassResult Run() override
    {
        PassResult result;
        Guard("CBulkInsert", [&] { m_db.InTransaction([&] { Pass(result); }); });
        result.rows = m_rows;
        return result;
    }

    void Finish(PassResult& result) override { result.checksum = InsertTableChecksum(m_check); }

private:
    void Pass(PassResult& result)
    {
        CBulkInsert bulk(&m_db.Get());
        bulk.Prepare(kInsertSql,
                     {{SQL_C_SLONG, SQL_INTEGER, 0}, {SQL_C_DOUBLE, SQL_DOUBLE, 0}, {SQL_C_CHAR, SQL_VARCHAR, 0}},
                     kArrayRows);
        char text[kTextSize];
        SteadyAllocations allocations;
        for (long i = 1; i <= m_rows; ++i) {
            const SQLINTEGER a = static_cast<SQLINTEGER>(i);
            const double b = i * 0.5;
            InsertText(text, i);
            bulk.SetValue(0, &a, sizeof a);
            bulk.SetValue(1, &b, sizeof b);
            // The length is the text's own, without the terminator: "bench-ins-12" is passed as 12
            // bytes.
            bulk.SetValue(2, text, static_cast<SQLLEN>(std::strlen(text)));
            bulk.AddRow();
            if (i == kArrayRows)
                allocations.Start();
        }
        // Flush comes before Stop, so what it allocates is counted, and before Pass returns, so
        // the rows still pending are written in the same transaction.
        bulk.Flush();
        allocations.Stop(result, m_rows > kArrayRows ? m_rows - kArrayRows : 0);
    }

    Database m_db;
    Connection m_check;
    long m_rows;
};

// The cost of an edit against its columns: a table of one row and
// `columns` short text columns (MariaDB's row holds 200 of them); Edit, every column set, Update, over and over.
// One "row" of the figures is one column set, so instructions per row are
// the cost per column; the last edit sets what is left over.
class RowvaneEditCost : public Case {
public:
    // Builds the table once per case object. Table() reads m_columns, which the initializer list
    // has set by the time the body runs. For 2 columns the statement is CREATE TABLE
    // bench_wide2(id INTEGER PRIMARY KEY, c1 VARCHAR(8), c2 VARCHAR(8)).
    RowvaneEditCost(const Config& config, int columns)
        : m_db(config), m_check(config.Connect()), m_rows(config.rows), m_columns(columns)
    {
        std::string create = "CREATE TABLE " + Table() + "(id INTEGER PRIMARY KEY";
        m_select = "SELECT id";
        for (int i = 1; i <= m_columns; ++i) {
            create += ", c" + std::to_string(i) + " VARCHAR(8)";
            m_select += ", c" + std::to_string(i);
        }
        m_select += " FROM " + Table();
        // A table left by an earlier run would make the CREATE fail. The width in the name keeps
        // the tables of the different cases apart.
        m_check.Exec("DROP TABLE IF EXISTS " + Table());
        m_check.Exec(create + ")");
        // Only the id is given, so the text columns start as NULL.
        m_check.Exec("INSERT INTO " + Table() + "(id) VALUES (1)");
    }

    // The row is not reset between passes. The values depend only on the edit number and the
    // column, so each pass ends with the same row and the same checksum.
    PassResult Run() override
    {
        PassResult result;
        Guard("CRowvane edit cost", [&] { m_db.InTransaction([&] { Pass(result); }); });
        result.rows = m_rows;
        return result;
    }

    // The row's text, column after column.
    void Finish(PassResult& result) override
    {
        Statement st(m_check);
        st.Check(SQLExecDirect(st.Get(), (SQLCHAR*)m_select.c_str(), SQL_NTS), "SELECT wide");
        st.Check(SQLFetch(st.Get()), "SQLFetch wide");
        RowHash row;
        // Result columns count from 1 and the first is the id, so the text columns of a ten-column
        // table are 2 to 11.
        for (int i = 2; i <= m_columns + 1; ++i) {
            char text[32];
            SQLLEN ind = 0;
            st.Check(SQLGetData(st.Get(), static_cast<SQLUSMALLINT>(i), SQL_C_CHAR, text, sizeof text, &ind),
                     "SQLGetData wide");
            // A column is still NULL when there were fewer rows to do than columns, so the null
            // has to be folded as such.
            ind == SQL_NULL_DATA ? row.Null() : row.Text(text);
        }
        result.checksum = Checksum();
        result.checksum.Add(row);
    }

private:
    std::string Table() const { return "bench_wide" + std::to_string(m_columns); }

    void Pass(PassResult& result)
    {
        CRowvane rs(&m_db.Get());
        rs.Open(CRecordset::forwardOnly, m_select.c_str(), CRecordset::none);
        char text[32];
        SteadyAllocations allocations;
        long done = 0;
        // The recordset is never moved: each round edits the same single row again. With 25 rows
        // and 10 columns the three edits set 10, 10 and 5 columns, and done stops both loops at
        // 25.
        for (long edit = 0; done < m_rows; ++edit) {
            rs.Edit();
            for (int i = 1; i <= m_columns && done < m_rows; ++i, ++done) {
                // The remainder has at most 7 digits, which fits VARCHAR(8). The step of 251 gives
                // a column a new value at each edit: column 3 gets "3", then "254", then "505".
                std::snprintf(text, sizeof text, "%ld", (edit * 251 + i) % 10000000);
                rs.Field(i) = static_cast<const char*>(text);
            }
            rs.Update();
            if (edit == 0)
                allocations.Start();
        }
        // The first edit, one full set of columns, is warm-up: 25 rows over 10 columns leave 15.
        allocations.Stop(result, m_rows > m_columns ? m_rows - m_columns : 0);
        rs.Close();
    }

    Database m_db;
    Connection m_check;
    long m_rows;
    int m_columns;
    std::string m_select;
};

// The lambda copies the extra arguments and builds the case only when called. Constructors connect
// and may create tables, so listing the cases touches no database.
template <class T, class... Args>
CaseInfo Write(const char* name, const char* baseline, Kind kind, Args... args)
{
    return {name, baseline, kind, [=](const Config& c) { return std::make_unique<T>(c, args...); }};
}

}  // namespace

// The last argument, where there is one, goes to the constructor: true for delete, false for
// update, or the number of columns. The second string must repeat the name of the case to compare
// with, so renaming plain_update also means changing the rowvane_edit entry. The edit cost cases
// name themselves, as each width stands on its own.
std::vector<CaseInfo> WriteCases()
{
    return {
        Write<PlainArrayInsert>("plain_insert_array", "plain_insert", Kind::Insert),
        Write<RowvaneAddNew>("rowvane_addnew", "plain_insert", Kind::Insert),
        Write<BulkInsert>("rowvane_bulk", "plain_insert", Kind::Insert),
        Write<PlainChange>("plain_update", "plain_update", Kind::Update, false),
        Write<RowvaneChange>("rowvane_edit", "plain_update", Kind::Update, false),
        Write<PlainChange>("plain_delete", "plain_delete", Kind::Delete, true),
        Write<RowvaneChange>("rowvane_delete", "plain_delete", Kind::Delete, true),
        Write<RowvaneEditCost>("rowvane_edit_cols10", "rowvane_edit_cols10", Kind::EditCost, 10),
        Write<RowvaneEditCost>("rowvane_edit_cols50", "rowvane_edit_cols50", Kind::EditCost, 50),
        Write<RowvaneEditCost>("rowvane_edit_cols200", "rowvane_edit_cols200", Kind::EditCost, 200),
    };
}

}  // namespace bench
