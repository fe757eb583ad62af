// The floor of a recordset that binds each value's own buffer and reads one
// row per fetch: plain ODBC binding every column once, the text straight
// into a locked CString of the size the text exchange binds, the timestamp
// turned into a COleDateTime per row. Nothing is checked or rebound between
// fetches, so what the recordset costs beyond this case is its own.
#include "Cases.h"
#include "HeapCount.h"
#include "Odbc.h"
#include "Table.h"

#include <platform/DateTime.h>
#include <platform/String.h>

namespace bench {
namespace {

constexpr int kBoundText = 255;  // characters, as the text exchange binds a column

class FloorFetch : public Case {
public:
    explicit FloorFetch(const Config& config) : m_connection(config.Connect()) {}

    PassResult Run() override
    {
        PassResult result;
        Statement st(m_connection);
        st.Check(SQLExecDirect(st.Get(), (SQLCHAR*)kSelectSql, SQL_NTS), "SQLExecDirect(SELECT)");
        SQLINTEGER id = 0, z = 0;
        double d = 0;
        SQL_TIMESTAMP_STRUCT t{};
        SQLSMALLINT n = 0;
        SQLLEN ind[6];
        CString s;
        s.GetBufferSetLength(kBoundText);
        char* ps = s.LockBuffer();
        st.Check(SQLBindCol(st.Get(), 1, SQL_C_SLONG, &id, 0, &ind[0]), "SQLBindCol");
        st.Check(SQLBindCol(st.Get(), 2, SQL_C_DOUBLE, &d, 0, &ind[1]), "SQLBindCol");
        st.Check(SQLBindCol(st.Get(), 3, SQL_C_CHAR, ps, kBoundText + 1, &ind[2]), "SQLBindCol");
        st.Check(SQLBindCol(st.Get(), 4, SQL_C_TYPE_TIMESTAMP, &t, 0, &ind[3]), "SQLBindCol");
        st.Check(SQLBindCol(st.Get(), 5, SQL_C_SSHORT, &n, 0, &ind[4]), "SQLBindCol");
        st.Check(SQLBindCol(st.Get(), 6, SQL_C_SLONG, &z, 0, &ind[5]), "SQLBindCol");
        COleDateTime when;
        SteadyAllocations allocations;
        for (;;) {
            SQLRETURN rc = SQLFetch(st.Get());
            if (rc == SQL_NO_DATA)
                break;
            st.Check(rc, "SQLFetch");
            if (ind[2] >= 0)
                s.ReleaseBuffer(ind[2] < kBoundText ? static_cast<int>(ind[2]) : kBoundText);
            if (ind[3] != SQL_NULL_DATA)
                when.SetDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second);
            RowHash row;
            ind[0] == SQL_NULL_DATA ? row.Null() : row.Long(id);
            ind[1] == SQL_NULL_DATA ? row.Null() : row.Double(d);
            ind[2] == SQL_NULL_DATA ? row.Null() : row.Text(ps, static_cast<std::size_t>(s.GetLength()));
            if (ind[3] == SQL_NULL_DATA)
                row.Null();
            else
                row.Timestamp(when.GetYear(), when.GetMonth(), when.GetDay(), when.GetHour(), when.GetMinute(),
                              when.GetSecond());
            ind[4] == SQL_NULL_DATA ? row.Null() : row.Long(n);
            ind[5] == SQL_NULL_DATA ? row.Null() : row.Long(z);
            result.checksum.Add(row);
            if (result.checksum.rows == 1)
                allocations.Start();
        }
        allocations.Stop(result, result.checksum.rows ? result.checksum.rows - 1 : 0);
        s.UnlockBuffer();
        result.rows = result.checksum.rows;
        return result;
    }

private:
    Connection m_connection;
};

}  // namespace

std::vector<CaseInfo> FloorCases()
{
    return {{"floor_fetch", "plain_fetch", Kind::Read,
             [](const Config& config) { return std::make_unique<FloorFetch>(config); }}};
}

}  // namespace bench
