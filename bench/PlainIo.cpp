// bench_plain_io: the plain ODBC floor for bulk import and export, against
// which bench/import_export.sh sets the rowvane tool, sqlite3 and psql.
//
//   bench_plain_io import-array ROWS BATCH    INSERT through parameter arrays of BATCH rows
//   bench_plain_io import-values ROWS GROUP   INSERT of GROUP rows per statement (VALUES (...), (...))
//   bench_plain_io export ARRAY               SELECT * FROM io_out, ARRAY rows per fetch, as TSV on stdout
//
// The connection string comes from ROWVANE_CONNECT (it may hold a password:
// it is never printed). Imports write the six columns of io_in in one
// transaction; the rows are those bench/import_export.sh writes to its CSV.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "Odbc.h"
#include "cli/RealText.h"

namespace {

using bench::Connection;
using bench::Statement;

// Room for 40 characters and a terminator. It is also the stride of the text arrays: row k's text
// starts at byte k * 41, both where it is stored and where it is bound.
const int kTextSize = 41;

struct Row {
    SQLINTEGER id;
    double d;
    char s[kTextSize];
    // Length of s without the terminator, as snprintf returns it.
    SQLLEN sLength;
    SQL_TIMESTAMP_STRUCT t;
    SQLSMALLINT n;
    SQLINTEGER z;
    bool zNull;
};

// Row i of the import data, as bench/import_export.sh writes it.
void MakeRow(long i, Row& r)
{
    r.id = static_cast<SQLINTEGER>(i);
    r.d = static_cast<double>(i) * 0.25;
    // Row 13 gets "row-13-2944", since 13 * 7919 = 102947 and 102947 % 100003 = 2944. The modulus
    // holds the last number to six digits at most.
    r.sLength = std::snprintf(r.s, sizeof r.s, "row-%ld-%ld", i, i * 7919 % 100003);
    long secs = i * 37;
    // Clears the whole struct, so that the fraction is 0 in each row.
    r.t = SQL_TIMESTAMP_STRUCT();
    r.t.year = 2020;
    r.t.month = 1;
    // The day wraps within 1 to 28. Row 2336 has secs = 86432, which gives 2020-01-02 00:00:32.
    r.t.day = static_cast<SQLUSMALLINT>(1 + secs / 86400 % 28);
    r.t.hour = static_cast<SQLUSMALLINT>(secs / 3600 % 24);
    r.t.minute = static_cast<SQLUSMALLINT>(secs / 60 % 60);
    r.t.second = static_cast<SQLUSMALLINT>(secs % 60);
    r.n = static_cast<SQLSMALLINT>(i % 1000);
    r.z = static_cast<SQLINTEGER>(i);
    // z keeps its number even in rows 7, 14 and so on; Arrays::Set turns this flag into the NULL
    // indicator.
    r.zNull = i % 7 == 0;
}

// Column-wise arrays of `size` rows for the six parameters of one row group.
struct Arrays {
    // The vectors start zero-filled, and fixed stays that way: it is the shared indicator of id,
    // d, t and n, the parameters that are not NULL in any row.
    explicit Arrays(size_t size)
        : id(size), d(size), s(size * kTextSize), t(size), n(size), z(size), sInd(size), zInd(size), fixed(size)
    {
    }
    std::vector<SQLINTEGER> id;
    std::vector<double> d;
    std::vector<char> s;
    std::vector<SQL_TIMESTAMP_STRUCT> t;
    std::vector<SQLSMALLINT> n;
    std::vector<SQLINTEGER> z;
    std::vector<SQLLEN> sInd, zInd, fixed;

    // k must be below the size given to the constructor. The text is copied without its
    // terminator, so the tail of a longer earlier row may remain in the slot; sInd tells the
    // driver where the text ends.
    void Set(size_t k, const Row& r)
    {
        id[k] = r.id;
        d[k] = r.d;
        std::memcpy(&s[k * kTextSize], r.s, static_cast<size_t>(r.sLength));
        sInd[k] = r.sLength;
        t[k] = r.t;
        n[k] = r.n;
        z[k] = r.z;
        zInd[k] = r.zNull ? SQL_NULL_DATA : 0;
    }

    // Binds the six arrays from element k to parameters first+1 .. first+6:
    // k 0 for parameter arrays, one k per row group of a VALUES list.
    void Bind(const Statement& st, SQLUSMALLINT first, size_t k)
    {
        // ODBC keeps these addresses and reads the values at SQLExecute. One Bind therefore serves
        // many executions, with Set refilling the elements in between, but the vectors must not be
        // resized while the binding is in use.
        st.Check(SQLBindParameter(st.Get(), first + 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id[k], 0,
                                  &fixed[k]),
                 "bind");
        st.Check(
            SQLBindParameter(st.Get(), first + 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &d[k], 0, &fixed[k]),
            "bind");
        // The buffer length kTextSize takes the driver from one text to the next in a parameter
        // array. The column size is one less, as it leaves out the terminator.
        st.Check(SQLBindParameter(st.Get(), first + 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, kTextSize - 1, 0,
                                  &s[k * kTextSize], kTextSize, &sInd[k]),
                 "bind");
        // 19 is the length of yyyy-mm-dd hh:mm:ss, without decimals for a fraction.
        st.Check(SQLBindParameter(st.Get(), first + 4, SQL_PARAM_INPUT, SQL_C_TIMESTAMP, SQL_TIMESTAMP, 19, 0, &t[k], 0,
                                  &fixed[k]),
                 "bind");
        st.Check(SQLBindParameter(st.Get(), first + 5, SQL_PARAM_INPUT, SQL_C_SSHORT, SQL_SMALLINT, 0, 0, &n[k], 0,
                                  &fixed[k]),
                 "bind");
        st.Check(
            SQLBindParameter(st.Get(), first + 6, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &z[k], 0, &zInd[k]),
            "bind");
    }
};

const char* kInsert = "INSERT INTO io_in VALUES (?, ?, ?, ?, ?, ?)";

// With 2500 rows and a batch of 1000 the statement runs three times, for 1000, 1000 and 500 rows.
// Committing is left to main.
void ImportArray(Connection& c, long rows, size_t batch)
{
    Statement st(c);
    st.Check(SQLPrepare(st.Get(), (SQLCHAR*)kInsert, SQL_NTS), "SQLPrepare");
    Arrays a(batch);
    st.Check(SQLSetStmtAttr(st.Get(), SQL_ATTR_PARAM_BIND_TYPE, (SQLPOINTER)SQL_PARAM_BIND_BY_COLUMN, 0), "bind type");
    a.Bind(st, 0, 0);
    Row r;
    size_t k = 0;
    auto flush = [&] {
        // k counts the filled elements, so a short last batch does not send again the rows that
        // the batch before left in the arrays. It must be set before SQLExecute and go back to 0
        // only afterwards.
        st.Check(SQLSetStmtAttr(st.Get(), SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)k, 0), "PARAMSET_SIZE");
        st.Check(SQLExecute(st.Get()), "SQLExecute");
        k = 0;
    };
    for (long i = 1; i <= rows; ++i) {
        MakeRow(i, r);
        a.Set(k++, r);
        if (k == batch)
            flush();
    }
    if (k)
        flush();
}

std::string ValuesSql(size_t group)
{
    std::string sql = "INSERT INTO io_in VALUES ";
    for (size_t g = 0; g < group; ++g)
        sql += g ? ", (?, ?, ?, ?, ?, ?)" : "(?, ?, ?, ?, ?, ?)";
    return sql;
}

void ImportValues(Connection& c, long rows, size_t group)
{
    Arrays a(group);
    Statement full(c);
    full.Check(SQLPrepare(full.Get(), (SQLCHAR*)ValuesSql(group).c_str(), SQL_NTS), "SQLPrepare");
    // Row g takes parameters 6g + 1 to 6g + 6, so g = 2 has 13 to 18. Each is bound to the single
    // element g, where ImportArray binds whole arrays once.
    for (size_t g = 0; g < group; ++g)
        a.Bind(full, static_cast<SQLUSMALLINT>(6 * g), g);
    Row r;
    size_t k = 0;
    for (long i = 1; i <= rows; ++i) {
        MakeRow(i, r);
        a.Set(k++, r);
        if (k < group)
            continue;
        full.Check(SQLExecute(full.Get()), "SQLExecute");
        k = 0;
    }
    if (!k)
        return;
    // The prepared text fixes the number of rows, so a remainder needs a shorter statement. Its
    // rows already lie in elements 0 to k - 1, because k restarts at 0 after each full group.
    Statement rest(c);
    rest.Check(SQLPrepare(rest.Get(), (SQLCHAR*)ValuesSql(k).c_str(), SQL_NTS), "SQLPrepare");
    for (size_t g = 0; g < k; ++g)
        a.Bind(rest, static_cast<SQLUSMALLINT>(6 * g), g);
    rest.Check(SQLExecute(rest.Get()), "SQLExecute");
}

// Output through one large buffer, as a careful hand-written exporter does.
class Out {
public:
    ~Out() { Flush(); }
    void Put(const char* p, size_t n)
    {
        // With 65530 bytes used, 10 more would pass 65536, so the 65530 are written first and the
        // new piece starts the buffer. A single piece must not be larger than the buffer.
        if (m_used + n > sizeof m_buffer)
            Flush();
        std::memcpy(m_buffer + m_used, p, n);
        m_used += n;
    }
    void Char(char c) { Put(&c, 1); }
    template <class T>
    void Number(T v)
    {
        char text[64];
        char* end;
        // The length comes from the end pointer that either branch returns, as to_chars writes no
        // terminator.
        if constexpr (std::is_floating_point_v<T>)
            end = cli::FormatReal(text, text + sizeof text, v);
        else
            end = std::to_chars(text, text + sizeof text, v).ptr;
        Put(text, static_cast<size_t>(end - text));
    }
    // v must be below 100; 7 becomes "07".
    void Two(unsigned v)
    {
        char text[2] = {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
        Put(text, 2);
    }
    void Flush()
    {
        if (m_used && std::fwrite(m_buffer, 1, m_used, stdout) != m_used)
            throw bench::OdbcError("write failed");
        m_used = 0;
    }

private:
    char m_buffer[1 << 16];
    size_t m_used = 0;
};

// Writes whole seconds: the fraction is left out.
void PutTimestamp(Out& out, const SQL_TIMESTAMP_STRUCT& t)
{
    out.Number(t.year);
    out.Char('-');
    out.Two(t.month);
    out.Char('-');
    out.Two(t.day);
    out.Char(' ');
    out.Two(t.hour);
    out.Char(':');
    out.Two(t.minute);
    out.Char(':');
    out.Two(t.second);
}

void Export(Connection& c, size_t array)
{
    Statement st(c);
    // The column order must match the six SQLBindCol calls below, which go by position.
    st.Check(SQLExecDirect(st.Get(), (SQLCHAR*)"SELECT id, d, s, t, n, z FROM io_out", SQL_NTS), "SELECT");
    Arrays a(array);
    // One indicator array per column, since a NULL may turn up in each of them; the shared fixed
    // array of Arrays could not tell them apart.
    std::vector<SQLLEN> ind[6];
    for (auto& v : ind)
        v.resize(array);
    // SQLFetch stores here how many rows it delivered. For 2500 rows and an array of 1000 that is
    // 1000, 1000 and 500, and the next call returns SQL_NO_DATA.
    SQLULEN fetched = 0;
    st.Check(SQLSetStmtAttr(st.Get(), SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)array, 0), "ROW_ARRAY_SIZE");
    st.Check(SQLSetStmtAttr(st.Get(), SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), "ROWS_FETCHED_PTR");
    st.Check(SQLBindCol(st.Get(), 1, SQL_C_SLONG, a.id.data(), 0, ind[0].data()), "bind");
    st.Check(SQLBindCol(st.Get(), 2, SQL_C_DOUBLE, a.d.data(), 0, ind[1].data()), "bind");
    st.Check(SQLBindCol(st.Get(), 3, SQL_C_CHAR, a.s.data(), kTextSize, ind[2].data()), "bind");
    st.Check(SQLBindCol(st.Get(), 4, SQL_C_TIMESTAMP, a.t.data(), 0, ind[3].data()), "bind");
    st.Check(SQLBindCol(st.Get(), 5, SQL_C_SSHORT, a.n.data(), 0, ind[4].data()), "bind");
    st.Check(SQLBindCol(st.Get(), 6, SQL_C_SLONG, a.z.data(), 0, ind[5].data()), "bind");
    Out out;
    // Writes a backslash and N for NULL and otherwise runs put, so the value and its length are
    // read only when they exist.
    auto nullOr = [&](int col, size_t k, auto put) {
        if (ind[col][k] == SQL_NULL_DATA)
            out.Put("\\N", 2);
        else
            put();
    };
    for (;;) {
        SQLRETURN rc = SQLFetch(st.Get());
        if (rc == SQL_NO_DATA)
            break;
        st.Check(rc, "SQLFetch");
        for (size_t k = 0; k < fetched; ++k) {
            nullOr(0, k, [&] { out.Number(a.id[k]); });
            out.Char('\t');
            nullOr(1, k, [&] { out.Number(a.d[k]); });
            out.Char('\t');
            // The indicator holds the text's length in bytes. For a NULL it is negative and would
            // become a huge size_t, hence the test in nullOr first.
            nullOr(2, k, [&] { out.Put(&a.s[k * kTextSize], static_cast<size_t>(ind[2][k])); });
            out.Char('\t');
            nullOr(3, k, [&] { PutTimestamp(out, a.t[k]); });
            out.Char('\t');
            nullOr(4, k, [&] { out.Number(a.n[k]); });
            out.Char('\t');
            nullOr(5, k, [&] { out.Number(a.z[k]); });
            out.Char('\n');
        }
    }
}

int Usage()
{
    std::fputs(
        "usage: bench_plain_io import-array ROWS BATCH | import-values ROWS GROUP | export ARRAY\n"
        "       (connection string in ROWVANE_CONNECT)\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* connect = std::getenv("ROWVANE_CONNECT");
    // Export needs one argument after the mode; the imports need two, which is tested further
    // down.
    if (!connect || argc < 3)
        return Usage();
    std::string mode = argv[1];
    try {
        Connection c(connect);
        if (mode == "export") {
            Export(c, std::strtoul(argv[2], nullptr, 10));
            return 0;
        }
        if (argc < 4)
            return Usage();
        long rows = std::strtol(argv[2], nullptr, 10);
        size_t batch = std::strtoul(argv[3], nullptr, 10);
        // Must come before the first INSERT, so that no statement commits by itself. Commit is
        // reached only if each call succeeded; an exception or an unknown mode bypasses it.
        c.Autocommit(false);
        if (mode == "import-array")
            ImportArray(c, rows, batch);
        else if (mode == "import-values")
            ImportValues(c, rows, batch);
        else
            return Usage();
        c.Commit();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_plain_io: %s\n", e.what());
        return 1;
    }
}
