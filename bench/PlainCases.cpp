// Hand-written ODBC in C style: the baselines the library is measured against.
#include "Cases.h"
#include "HeapCount.h"
#include "Odbc.h"
#include "Table.h"

namespace bench {

void SteadyAllocations::Start() { m_start = HeapAllocations(); }

// Takes the difference of two readings of a process-wide counter, so allocations by the driver or
// another thread count too. When no row came, Start() never ran and the difference reaches back to
// the start of the process; rowsCovered must be 0 then, which makes the report skip the division.
void SteadyAllocations::Stop(PassResult& result, std::uint64_t rowsCovered) const
{
    result.steadyAllocations = HeapAllocations() - m_start;
    result.steadyRows = rowsCovered;
}

namespace {

void ExecSelect(const Statement& st)
{
    st.Check(SQLExecDirect(st.Get(), (SQLCHAR*)kSelectSql, SQL_NTS), "SQLExecDirect(SELECT)");
}

// The same rows through kParamSelectSql; minId must outlive the statement's execution.
void ExecParamSelect(const Statement& st, SQLINTEGER& minId, SQLLEN& ind)
{
    // The binding keeps the addresses of minId and ind, and the driver reads them at execution,
    // which is why both belong to the caller.
    minId = kParamMinId;
    // Any value but SQL_NULL_DATA will do here: the length of a fixed-size integer is ignored.
    ind = 0;
    st.Check(SQLBindParameter(st.Get(), 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &minId, 0, &ind),
             "SQLBindParameter");
    st.Check(SQLExecDirect(st.Get(), (SQLCHAR*)kParamSelectSql, SQL_NTS), "SQLExecDirect(SELECT ?)");
}

// One row of the bench table as bound buffers.
struct RowBuffers {
    SQLINTEGER id;
    double d;
    char s[kTextSize];
    SQL_TIMESTAMP_STRUCT t;
    char tText[32];  // the timestamp as text, "YYYY-MM-DD HH:MM:SS[.f]"
    SQLSMALLINT n;
    SQLINTEGER z;
    // Filled by each fetch, at column number minus one: SQL_NULL_DATA, or the length in bytes.
    SQLLEN ind[6];
};

// The overloads pick the hash step by the type of the buffer. The indicator is tested first
// because a NULL leaves the buffer with whatever it held before. Both integer widths are widened
// to 64 bits, so the width a column is bound with does not change the checksum.
void Fold(RowHash& row, SQLLEN ind, SQLINTEGER v) { ind == SQL_NULL_DATA ? row.Null() : row.Long(v); }
void Fold(RowHash& row, SQLLEN ind, SQLSMALLINT v) { ind == SQL_NULL_DATA ? row.Null() : row.Long(v); }
void Fold(RowHash& row, SQLLEN ind, double v) { ind == SQL_NULL_DATA ? row.Null() : row.Double(v); }
void Fold(RowHash& row, SQLLEN ind, const char* s)
{
    // The indicator serves as the text's length, which saves a strlen. The text must fit its
    // buffer with the terminator, since a truncated value reports its full length.
    ind == SQL_NULL_DATA ? row.Null() : row.Text(s, static_cast<std::size_t>(ind));
}
void Fold(RowHash& row, SQLLEN ind, const SQL_TIMESTAMP_STRUCT& t)
{
    // The fraction of a second stays out of the hash, here and in FoldTimestampText, so both
    // readings of a timestamp agree.
    ind == SQL_NULL_DATA ? row.Null() : row.Timestamp(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// Needs n ASCII digits at p and checks none of them. "2024" builds up as 2, 20, 202, 2024.
int Digits(const char* p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + (p[i] - '0');
    return v;
}

// A timestamp read as text, as code that keeps what a date structure
// cannot hold reads it: the fields at their fixed places.
void FoldTimestampText(RowHash& row, SQLLEN ind, const char* t)
{
    // 19 is the length of "YYYY-MM-DD HH:MM:SS"; with anything shorter the fixed offsets below
    // would read past the text.
    if (ind == SQL_NULL_DATA || ind < 19) {
        row.Null();
        return;
    }
    // The offsets step over the separators: "2024-03-05 07:08:09" gives 2024, 3, 5, 7, 8, 9. A
    // fraction would begin at offset 19 and is ignored.
    row.Timestamp(Digits(t, 4), Digits(t + 5, 2), Digits(t + 8, 2), Digits(t + 11, 2), Digits(t + 14, 2),
                  Digits(t + 17, 2));
}

// Asks the driver for each result column's name, type, size, scale and
// nullability, as code that learns its columns at run time must.
void DescribeColumns(const Statement& st)
{
    SQLSMALLINT columns = 0;
    st.Check(SQLNumResultCols(st.Get(), &columns), "SQLNumResultCols");
    // ODBC numbers result columns from 1. The answers are dropped, as only the cost of asking
    // matters here.
    for (SQLUSMALLINT i = 1; i <= columns; ++i) {
        SQLCHAR name[256];
        SQLSMALLINT nameLength, type, scale, nullable;
        SQLULEN size;
        st.Check(SQLDescribeCol(st.Get(), i, name, sizeof name, &nameLength, &type, &size, &scale, &nullable),
                 "SQLDescribeCol");
    }
}

// SQLBindCol into plain variables, SQLFetch one row at a time; described
// first when bDescribe, through a bound parameter when bParam, the
// timestamp read as text when bTextDates.
class PlainFetch : public Case {
public:
    // With all flags off this is the baseline; each of the other cases made from it turns on one
    // flag, so its difference from the baseline is the cost of that one thing.
    explicit PlainFetch(const Config& config, bool bDescribe = false, bool bParam = false, bool bTextDates = false)
        : m_connection(config.Connect()), m_bDescribe(bDescribe), m_bParam(bParam), m_bTextDates(bTextDates)
    {
    }

    // The connection is kept between passes but the statement is new each time, so a pass pays for
    // execution, binding and fetching alike.
    PassResult Run() override
    {
        PassResult result;
        Statement st(m_connection);
        SQLINTEGER minId;
        SQLLEN minIdInd;
        if (m_bParam)
            ExecParamSelect(st, minId, minIdInd);
        else
            ExecSelect(st);
        if (m_bDescribe)
            DescribeColumns(st);
        RowBuffers b;
        // Bound once, outside the loop: the driver keeps these addresses and writes to them at
        // every SQLFetch, so b must stay in place until the last one.
        st.Check(SQLBindCol(st.Get(), 1, SQL_C_SLONG, &b.id, 0, &b.ind[0]), "SQLBindCol");
        st.Check(SQLBindCol(st.Get(), 2, SQL_C_DOUBLE, &b.d, 0, &b.ind[1]), "SQLBindCol");
        st.Check(SQLBindCol(st.Get(), 3, SQL_C_CHAR, b.s, sizeof b.s, &b.ind[2]), "SQLBindCol");
        // Column 4 is bound in one of two forms, and the fold in the loop must test the same flag
        // to read the buffer that was filled.
        if (m_bTextDates)
            st.Check(SQLBindCol(st.Get(), 4, SQL_C_CHAR, b.tText, sizeof b.tText, &b.ind[3]), "SQLBindCol");
        else
            st.Check(SQLBindCol(st.Get(), 4, SQL_C_TYPE_TIMESTAMP, &b.t, 0, &b.ind[3]), "SQLBindCol");
        st.Check(SQLBindCol(st.Get(), 5, SQL_C_SSHORT, &b.n, 0, &b.ind[4]), "SQLBindCol");
        st.Check(SQLBindCol(st.Get(), 6, SQL_C_SLONG, &b.z, 0, &b.ind[5]), "SQLBindCol");
        SteadyAllocations allocations;
        for (;;) {
            SQLRETURN rc = SQLFetch(st.Get());
            // The normal end of the result, so it is taken out before Check looks at the code.
            if (rc == SQL_NO_DATA)
                break;
            st.Check(rc, "SQLFetch");
            RowHash row;
            Fold(row, b.ind[0], b.id);
            Fold(row, b.ind[1], b.d);
            Fold(row, b.ind[2], b.s);
            if (m_bTextDates)
                FoldTimestampText(row, b.ind[3], b.tText);
            else
                Fold(row, b.ind[3], b.t);
            Fold(row, b.ind[4], b.n);
            Fold(row, b.ind[5], b.z);
            result.checksum.Add(row);
            // Starting after the first row leaves out what executing, binding and the first fetch
            // allocate.
            if (result.checksum.rows == 1)
                allocations.Start();
        }
        // 1000 rows leave 999 covered. The test keeps an empty result from wrapping the unsigned
        // count around.
        allocations.Stop(result, result.checksum.rows ? result.checksum.rows - 1 : 0);
        result.rows = result.checksum.rows;
        return result;
    }

private:
    Connection m_connection;
    bool m_bDescribe;
    bool m_bParam;
    bool m_bTextDates;
};

// Column-wise arrays of kRowset rows per SQLFetch.
class PlainRowset : public Case {
public:
    static constexpr SQLULEN kRowset = 1000;

    // The arrays are allocated with the case and reused, so no pass pays for them.
    explicit PlainRowset(const Config& config) : m_connection(config.Connect()), m_b(kRowset) {}

    PassResult Run() override
    {
        PassResult result;
        Statement st(m_connection);
        SQLULEN fetched = 0;
        st.Check(SQLSetStmtAttr(st.Get(), SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)SQL_BIND_BY_COLUMN, 0),
                 "SQL_ATTR_ROW_BIND_TYPE");
        // The attribute takes the number itself in the pointer argument, not the address of one.
        st.Check(SQLSetStmtAttr(st.Get(), SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)kRowset, 0),
                 "SQL_ATTR_ROW_ARRAY_SIZE");
        // The driver writes the size of each block here. With 2500 rows the blocks are 1000, 1000
        // and 500.
        st.Check(SQLSetStmtAttr(st.Get(), SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), "SQL_ATTR_ROWS_FETCHED_PTR");
        ExecSelect(st);
        Columns& c = m_b;
        st.Check(SQLBindCol(st.Get(), 1, SQL_C_SLONG, c.id.data(), 0, c.ind[0].data()), "SQLBindCol");
        st.Check(SQLBindCol(st.Get(), 2, SQL_C_DOUBLE, c.d.data(), 0, c.ind[1].data()), "SQLBindCol");
        // For text the buffer length is also the stride: the value of row r starts at r *
        // kTextSize, as the fold below expects.
        st.Check(SQLBindCol(st.Get(), 3, SQL_C_CHAR, c.s.data(), kTextSize, c.ind[2].data()), "SQLBindCol");
        st.Check(SQLBindCol(st.Get(), 4, SQL_C_TYPE_TIMESTAMP, c.t.data(), 0, c.ind[3].data()), "SQLBindCol");
        st.Check(SQLBindCol(st.Get(), 5, SQL_C_SSHORT, c.n.data(), 0, c.ind[4].data()), "SQLBindCol");
        st.Check(SQLBindCol(st.Get(), 6, SQL_C_SLONG, c.z.data(), 0, c.ind[5].data()), "SQLBindCol");
        SteadyAllocations allocations;
        std::uint64_t firstBlock = 0;
        for (;;) {
            SQLRETURN rc = SQLFetch(st.Get());
            if (rc == SQL_NO_DATA)
                break;
            st.Check(rc, "SQLFetch");
            // Stops at fetched, not kRowset: after a short last block the remaining entries still
            // hold rows of the block before.
            for (SQLULEN r = 0; r < fetched; ++r) {
                RowHash row;
                Fold(row, c.ind[0][r], c.id[r]);
                Fold(row, c.ind[1][r], c.d[r]);
                Fold(row, c.ind[2][r], &c.s[r * kTextSize]);
                Fold(row, c.ind[3][r], c.t[r]);
                Fold(row, c.ind[4][r], c.n[r]);
                Fold(row, c.ind[5][r], c.z[r]);
                result.checksum.Add(row);
            }
            // Zero means no block has been seen yet. The whole first block is the warm-up, so 2500
            // rows leave 1500 covered, and a table that fits one block leaves none.
            if (!firstBlock) {
                firstBlock = result.checksum.rows;
                allocations.Start();
            }
        }
        allocations.Stop(result, result.checksum.rows - firstBlock);
        result.rows = result.checksum.rows;
        return result;
    }

private:
    struct Columns {
        // In the initialisers the name in front of the parentheses is the member and the one
        // inside is the parameter, so n(n) sizes the array n to n rows.
        explicit Columns(std::size_t n)
            : id(n), d(n), s(n * kTextSize), t(n), n(n), z(n), ind{
                std::vector<SQLLEN>(n), std::vector<SQLLEN>(n), std::vector<SQLLEN>(n),
                std::vector<SQLLEN>(n), std::vector<SQLLEN>(n), std::vector<SQLLEN>(n)} {}
        std::vector<SQLINTEGER> id;
        std::vector<double> d;
        std::vector<char> s;
        std::vector<SQL_TIMESTAMP_STRUCT> t;
        std::vector<SQLSMALLINT> n;
        std::vector<SQLINTEGER> z;
        // Indexed by column, then by row.
        std::vector<SQLLEN> ind[6];
    };

    Connection m_connection;
    Columns m_b;
};

// SQLPrepare once, SQLBindParameter, SQLExecute per row, one transaction.
class PlainInsert : public Case {
public:
    explicit PlainInsert(const Config& config) : m_connection(config.Connect()), m_rows(config.rows) {}

    // The checksum is taken over the table afterwards, so rows of an earlier pass have to be gone.
    void Prepare() override { ClearInsertTable(m_connection); }

    PassResult Run() override
    {
        PassResult result;
        // Without this each SQLExecute would commit on its own, and the commits would be timed
        // more than the inserts.
        m_connection.Autocommit(false);
        Statement st(m_connection);
        st.Check(SQLPrepare(st.Get(), (SQLCHAR*)kInsertSql, SQL_NTS), "SQLPrepare(INSERT)");
        SQLINTEGER a = 0;
        double b = 0;
        char c[kTextSize];
        // SQL_NTS makes the driver look for the terminating zero, so c must hold a terminated
        // string at every SQLExecute.
        SQLLEN ind[3] = {0, 0, SQL_NTS};
        st.Check(SQLBindParameter(st.Get(), 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &a, 0, &ind[0]),
                 "SQLBindParameter");
        st.Check(SQLBindParameter(st.Get(), 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &b, 0, &ind[1]),
                 "SQLBindParameter");
        st.Check(SQLBindParameter(st.Get(), 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, kTextSize - 1, 0, c,
                                  sizeof c, &ind[2]),
                 "SQLBindParameter");
        SteadyAllocations allocations;
        // The parameters are read at SQLExecute, so a new row needs only new values in the bound
        // variables: i = 3 sends 3 and 1.5. Cases of one kind must agree on the checksum, so
        // changing these values means changing the other insert cases too.
        for (long i = 1; i <= m_rows; ++i) {
            a = static_cast<SQLINTEGER>(i);
            b = i * 0.5;
            InsertText(c, i);
            st.Check(SQLExecute(st.Get()), "SQLExecute(INSERT)");
            if (i == 1)
                allocations.Start();
        }
        allocations.Stop(result, m_rows > 0 ? m_rows - 1 : 0);
        // Part of the timed pass, but after Stop(), so what the commit allocates is not counted.
        m_connection.Commit();
        // Restored so that the emptying before the next pass commits by itself.
        m_connection.Autocommit(true);
        result.rows = m_rows;
        return result;
    }

    // Reading the table back here keeps that work out of the timed pass.
    void Finish(PassResult& result) override { result.checksum = InsertTableChecksum(m_connection); }

private:
    Connection m_connection;
    long m_rows;
};

// For a T built from the Config alone. The case, and with it the connection, is made only when the
// function is called, so listing the cases needs no database.
template <class T>
CaseInfo Make(const char* name, const char* baseline, Kind kind)
{
    return {name, baseline, kind, [](const Config& config) { return std::make_unique<T>(config); }};
}

}  // namespace

std::vector<CaseInfo> PlainCases()
{
    // The cases with flags spell out their own function because Make passes nothing but the
    // Config. Each baseline must be the name of a listed case, as --pairs looks it up by that
    // name; a baseline names itself.
    return {Make<PlainFetch>("plain_fetch", "plain_fetch", Kind::Read),
            {"plain_described", "plain_fetch", Kind::Read,
             [](const Config& config) { return std::make_unique<PlainFetch>(config, true); }},
            {"plain_param", "plain_fetch", Kind::Read,
             [](const Config& config) { return std::make_unique<PlainFetch>(config, false, true); }},
            {"plain_text_dates", "plain_fetch", Kind::Read,
             [](const Config& config) { return std::make_unique<PlainFetch>(config, false, false, true); }},
            Make<PlainRowset>("plain_rowset", "plain_fetch", Kind::Read),
            Make<PlainInsert>("plain_insert", "plain_insert", Kind::Insert)};
}

}  // namespace bench
