// Sequences of operations on a CRowvane over a temporary SQLite database:
// opens of queries built from a small grammar (every marker letter, a table
// with a key and one without), values of every kind in fields and
// parameters, moves, requeries, every edit call, close and reopen, sinks
// that stop a notification or unadvise themselves, and rows as tabbed
// lines. The library's documented exceptions are normal outcomes. After
// every operation the rows each table holds, counted on a connection of
// its own, must be what the successful edits made them.
//
// ROWVANE_FUZZ_AVOID, a comma-separated list, leaves out operations, to
// narrow a search:
//   retype  giving a field a value of another kind than its column's
//   shrink  emptying the field row of an open recordset
//   reopen  Open of an open recordset (it is closed first instead)
//   asserts stopping at a failed assertion of the libraries (it is printed)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include <platform/Assert.h>
#include <platform/Database.h>
#include <platform/DateTime.h>
#include <platform/GlobalMemory.h>
#include <platform/LongBinary.h>
#include <rowvane/Rowvane.h>

using Rowvane::CQueryVar;
using Rowvane::CQueryVariant;
using Rowvane::CRowvane;
using Rowvane::CRowvaneDefaultSink;
using Rowvane::CTabbedString;

namespace {

void Check(bool ok, const char* what)
{
    if (ok)
        return;
    fprintf(stderr, "recordset_ops: %s\n", what);
    abort();
}

class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_pos < m_size; }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint32_t Dword()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | Byte();
        return v;
    }
    template <typename T, size_t N>
    const T& Pick(const T (&items)[N])
    {
        return items[Byte() % N];
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

std::string g_avoid;  // ",name,name,"

bool Avoids(const char* name) { return g_avoid.find(std::string(",") + name + ",") != std::string::npos; }

// ROWVANE_FUZZ_TRACE set: each operation and its outcome go to stderr, to
// turn an input into a reproducer.
bool g_bTrace = false;

void Trace(const char* format, const std::string& text)
{
    if (g_bTrace)
        fprintf(stderr, format, text.c_str());
}

// Both tables hold the same columns; t has a primary key, u none (its rows
// are found by all their values, and may be duplicates).
const char* const kTables[] = {"t", "u"};
const char* const kColumns[] = {"id", "n", "sm", "f", "d", "c", "ts", "x", "flag"};
const char kColumnDefs[] = "n INTEGER, sm SMALLINT, f REAL, d DOUBLE, c VARCHAR(40), ts TIMESTAMP, x BLOB, flag BIT";

// Rows the reset puts in each table, by number; row texts hold a tab, a
// NUL, a long text and a lookalike of the null marker.
const char* const kRowValues[] = {
    "1, 10, 1, 1.5, 2.25, 'one', '2024-01-31 10:20:30', X'0102', 1",
    "2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL",
    "3, 2150000000, 32767, -0.0, 1e300, 'tab' || char(9) || 'bed', '1999-12-31 23:59:59', X'', 0",
    "4, -7, -32768, 3.4e38, -1e-300, 'nul' || char(0) || 'in', '2000-02-29 00:00:00', X'00ff', 1",
    "5, 10, 1, 1.5, 2.25, 'one', '2024-01-31 10:20:30', X'0102', 1",
    "6, 0, 0, 0, 0, '<NULL>', 'not a date', 'text in a blob', 7",
    "7, 1, 2, 3, 4, printf('%.300c', 'w'), '2024-13-45 99:99:99', randomblob(40), NULL",
    "8, 1, 2, 3, 4, printf('%.5000c', 'z'), NULL, zeroblob(3000), 1",
};
const int kMaxRows = static_cast<int>(sizeof kRowValues / sizeof kRowValues[0]);

// WHERE terms, one marker each (or none).
const char* const kTerms[] = {
    "n = ?L",  "sm < ?I",       "n > ?Y",          "f < ?F",     "d <> ?D",    "flag = ?B",
    "ts < ?T", "c LIKE ?C",     "x = ?X",          "n = ?",      "c = ?",      "id IN (?L, ?)",
    "1 = 1",   "c <> 'a?Lb'",   "n /* ?D */ <> ?L", "id = ?L -- ?C\n", "? IS NULL", "\"c\" = ?C",
};

struct Db {
    std::string dir;
    CDatabase stepping;  // StepAPI=1
    CDatabase buffered;  // the driver holds whole results
    CDatabase counter;   // the model's own connection
};

Db* g_db = nullptr;

// A failed assertion of the libraries is a fault found.
void FailingAssert(const char* file, int line, const char* expr)
{
    fprintf(stderr, "recordset_ops: assertion %s at %s:%d\n", expr, file, line);
    if (!Avoids("asserts"))
        abort();
}

void RemoveDatabase()
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        unlink((g_db->dir + "/ops.db" + suffix).c_str());
    rmdir(g_db->dir.c_str());
}

void Setup()
{
    char dir[] = "/tmp/rowvane-fuzz-XXXXXX";
    Check(mkdtemp(dir) != nullptr, "mkdtemp");
    g_db = new Db;
    g_db->dir = dir;
    atexit(RemoveDatabase);
    const std::string connect = "Driver=SQLite3;Database=" + g_db->dir + "/ops.db;SyncPragma=OFF;";
    g_db->counter.OpenEx(connect.c_str(), CDatabase::noOdbcDialog);
    for (const char* table : kTables)
        g_db->counter.ExecuteSQL(
            (std::string("CREATE TABLE ") + table + " (id INTEGER" + (table[0] == 't' ? " PRIMARY KEY" : "") +
             ", " + kColumnDefs + ")")
                .c_str());
    g_db->stepping.OpenEx((connect + "StepAPI=1;").c_str(), CDatabase::noOdbcDialog);
    g_db->buffered.OpenEx(connect.c_str(), CDatabase::noOdbcDialog);
    g_bTrace = getenv("ROWVANE_FUZZ_TRACE") != nullptr;
    const char* avoid = getenv("ROWVANE_FUZZ_AVOID");
    g_avoid = std::string(",") + (avoid ? avoid : "") + ",";
    AfxSetAssertHook(FailingAssert);
}

long CountRows(const char* table)
{
    HSTMT hstmt = SQL_NULL_HSTMT;
    Check(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, g_db->counter.m_hdbc, &hstmt)), "count handle");
    const std::string sql = std::string("SELECT count(*) FROM ") + table;
    SQLINTEGER n = -1;
    SQLLEN ind = 0;
    Check(SQL_SUCCEEDED(SQLExecDirect(hstmt, (SQLCHAR*)sql.c_str(), SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(hstmt)) &&
              SQL_SUCCEEDED(SQLGetData(hstmt, 1, SQL_C_LONG, &n, 0, &ind)),
          "count");
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
    return n;
}

// Fills t and u with the first rows of kRowValues (u gets row 1 twice).
void Reset(int nRows, long (&model)[2])
{
    for (int k = 0; k < 2; ++k) {
        const std::string table = kTables[k];
        g_db->counter.ExecuteSQL(("DELETE FROM " + table).c_str());
        for (int i = 0; i < nRows; ++i)
            g_db->counter.ExecuteSQL(("INSERT INTO " + table + " VALUES (" + kRowValues[i] + ")").c_str());
        if (k == 1 && nRows > 0)
            g_db->counter.ExecuteSQL(("INSERT INTO u VALUES (" + std::string(kRowValues[0]) + ")").c_str());
        model[k] = nRows + (k == 1 && nRows > 0);
    }
}

std::string BuildSql(Input& in, int& table)
{
    table = in.Byte() % 2;
    std::string sql = "SELECT ";
    const uint8_t shape = in.Byte();
    if (shape % 4 == 0) {
        sql += "*";
    } else {
        unsigned mask = (static_cast<unsigned>(in.Byte()) << 1 | shape >> 7) & 0x1FF;
        if (mask == 0)
            mask = 1;
        const char* sep = "";
        for (int i = 0; i < 9; ++i) {
            if (mask & (1u << i)) {
                sql += sep;
                sql += kColumns[i];
                sep = ", ";
            }
        }
        if (shape % 4 == 3)
            sql += ", n + ?L AS e";  // a computed column and a marker before the WHERE
    }
    sql += std::string(" FROM ") + kTables[table];
    const int nTerms = (shape >> 2) % 4;
    for (int i = 0; i < nTerms; ++i) {
        sql += i == 0 ? " WHERE " : (in.Byte() & 1) ? " AND " : " OR ";
        sql += in.Pick(kTerms);
    }
    if (shape & 0x40)
        sql += " ORDER BY id";
    return sql;
}

// Assigns a value of the kind the input picks.
void AssignValue(Input& in, CQueryVar& v, const CQueryVar* pOther)
{
    static const long kLongs[] = {0, 1, -1, 255, 256, 32767, 32768, -32769, 40000, 70000, 2147483647L,
                                  -2147483647L - 1, 2150000000L, 10000000000L, -10000000000L};
    static const double kDoubles[] = {std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      1e308, -4.9e-324, 0.0, -0.0, 3.25, 2147483648.0, -1e19};
    static const char* const kTexts[] = {"", "one", "a\tb", "<NULL>", "12", "-3.5", "2024-01-31 10:20:30",
                                         "not a number", "%s%n", "\xff\xfe", "x?Ly"};
    switch (in.Byte() % 11) {
    case 0:
        v = SQL_NULL;
        break;
    case 1:
        v = in.Pick(kLongs);
        break;
    case 2:
        v = static_cast<int>(in.Dword());
        break;
    case 3:
        v = static_cast<short>(in.Dword());
        break;
    case 4:
        v = static_cast<unsigned char>(in.Byte());
        break;
    case 5:
        v = static_cast<float>(in.Pick(kDoubles));
        break;
    case 6:
        v = in.Pick(kDoubles);
        break;
    case 7: {
        std::string text = in.Pick(kTexts);
        const int nRepeat = in.Byte() % 4;
        for (int i = 0; i < nRepeat; ++i)
            text += std::string(static_cast<size_t>(100) << i, static_cast<char>('a' + i));
        v = text.c_str();
        break;
    }
    case 8: {
        const int year = static_cast<int>(in.Byte()) * 40 - 100;
        COleDateTime date(year, in.Byte() % 15, in.Byte() % 33, in.Byte() % 26, in.Byte() % 62, in.Byte() % 62);
        v = date;
        break;
    }
    case 9: {
        const size_t n = in.Byte() % 3 == 0 ? 40000 : in.Byte() % 17;
        CLongBinary lb;
        lb.m_hData = GlobalAlloc(GMEM_MOVEABLE, n);
        if (n) {
            memset(GlobalLock(lb.m_hData), in.Byte(), n);
            GlobalUnlock(lb.m_hData);
        }
        lb.m_dwDataLength = static_cast<DWORD>(n);
        v = lb;
        break;
    }
    default:
        if (pOther)
            v = *pOther;
        break;
    }
}

// Reads a value in every form; conversions the value refuses throw.
void ReadValue(CQueryVar& v)
{
    const int kind = v.IsNull();
    (void)kind;
    try {
        (void)static_cast<long>(v);
    } catch (CQueryVar::eException) {
    }
    try {
        (void)static_cast<double>(v);
    } catch (CQueryVar::eException) {
    }
    try {
        const char* text = v;
        Check(text != nullptr, "text of a value");
        (void)strlen(text);
    } catch (CQueryVar::eException) {
    } catch (CQueryVariant::eException) {
    }
}

// A sink that may stop each notification, or unadvise itself when told
// (its position leaves the run's list of valid ones).
class FuzzSink : public CRowvaneDefaultSink {
public:
    CRowvane* m_prs = nullptr;
    std::vector<POSITION>* m_pPositions = nullptr;
    long m_nAnswer = 0;
    bool m_bUnadviseSelf = false;
    long Hear(POSITION pos)
    {
        if (m_bUnadviseSelf) {
            m_bUnadviseSelf = false;
            for (size_t i = 0; i < m_pPositions->size(); ++i) {
                if ((*m_pPositions)[i] != pos)
                    continue;
                m_pPositions->erase(m_pPositions->begin() + static_cast<long>(i));
                m_prs->Unadvise(pos);
                break;
            }
        }
        return m_nAnswer;
    }
    long RSNotifyOpen(POSITION pos) override { return Hear(pos); }
    long RSNotifyClose(POSITION pos) override { return Hear(pos); }
    long RSNotifyMove(POSITION pos) override { return Hear(pos); }
    long RSNotifyAddNew(POSITION pos) override { return Hear(pos); }
    long RSNotifyEdit(POSITION pos) override { return Hear(pos); }
    long RSNotifyUpdate(POSITION pos) override { return Hear(pos); }
    long RSNotifyDelete(POSITION pos) override { return Hear(pos); }
    long RSNotifyCancelUpdate(POSITION pos) override { return Hear(pos); }
    long RSNotifyRequery(POSITION pos) override { return Hear(pos); }
};

class Run {
public:
    Run(Input& in, CDatabase& db) : m_in(in), m_db(db), m_rs(&db)
    {
        for (FuzzSink& sink : m_sinks) {
            sink.m_prs = &m_rs;
            sink.m_pPositions = &m_positions;
        }
    }

    void Step();
    void CheckCounts()
    {
        for (int k = 0; k < 2; ++k)
            Check(CountRows(kTables[k]) == m_model[k], "row count differs from the successful edits");
    }

    long m_model[2] = {0, 0};

private:
    void Open();
    void ReOpen();
    void Update();
    void Delete();
    void SetField();
    void Advise();
    bool FieldIsOtherKind(int nField, const CQueryVar& value);

    Input& m_in;
    CDatabase& m_db;
    FuzzSink m_sinks[3];             // outlive the recordset, which notifies
    std::vector<POSITION> m_positions;  // them when it is destroyed
    CRowvane m_rs;
    struct Query {
        int table;
        UINT nOpenType;
    };
    Query m_open = {0, CRecordset::forwardOnly};      // of the open recordset
    Query m_lastOpen = {0, CRecordset::forwardOnly};  // of the last Open called
};

void Run::Open()
{
    static const UINT kTypes[] = {CRecordset::forwardOnly, CRecordset::snapshot, CRecordset::dynaset,
                                  CRecordset::dynamic};
    static const DWORD kOptions[] = {CRecordset::none, CRecordset::readOnly, CRecordset::appendOnly,
                                     CRecordset::executeDirect};
    int table = 0;
    const std::string sql = BuildSql(m_in, table);
    const UINT nOpenType = m_in.Pick(kTypes);
    const DWORD options = m_in.Pick(kOptions);
    static const UINT kBlockRows[] = {0, 2, 3, 64};
    m_rs.SetBlockRows(m_in.Pick(kBlockRows));
    const int nParams = m_in.Byte() % 4;
    for (int i = 0; i < nParams; ++i)
        AssignValue(m_in, m_rs.Param(i % 4), nullptr);
    m_positions.clear();  // an open of an open recordset may close it, dropping the sinks
    if (Avoids("reopen") && m_rs.IsOpen())
        m_rs.Close();
    Trace("  open %s\n", std::to_string(nOpenType) + " " + std::to_string(options) + " block " +
                            std::to_string(m_rs.GetBlockRows()) + " " + sql);
    m_lastOpen = {table, nOpenType};  // what ReOpen opens, even after a refused Open
    m_rs.Open(nOpenType, sql.c_str(), options);
    m_open = m_lastOpen;  // a refused open leaves the query before it, or none
}

void Run::ReOpen()
{
    m_positions.clear();
    m_rs.ReOpen(&m_db);
    m_open = m_lastOpen;
}

void Run::Update()
{
    const int mode = m_rs.GetEditMode();
    const BOOL written = m_rs.Update();
    if (written && mode == CRecordset::addnew)
        ++m_model[m_open.table];
}

void Run::Delete()
{
    m_rs.Delete();
    --m_model[m_open.table];
}

// The value type of a column of that SQL type.
DWORD TagOfSqlType(short nSqlType)
{
    switch (nSqlType) {
    case SQL_BIT: return DBVT_BOOL;
    case SQL_TINYINT:
    case SQL_SMALLINT: return DBVT_SHORT;
    case SQL_INTEGER: return DBVT_LONG;
    case SQL_REAL: return DBVT_SINGLE;
    case SQL_FLOAT:
    case SQL_DOUBLE: return DBVT_DOUBLE;
    case SQL_DATE: case SQL_TIME: case SQL_TIMESTAMP:
    case 91: case 92: case 93: return DBVT_DATE;
    case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY: return DBVT_BINARY;
    default: return DBVT_STRING;
    }
}

bool Run::FieldIsOtherKind(int nField, const CQueryVar& value)
{
    return value.m_dwType != DBVT_NULL && value.m_dwType != TagOfSqlType(m_rs.Column(nField).SQLType());
}

void Run::SetField()
{
    if (!m_rs.IsOpen() || m_rs.GetODBCFieldCount() == 0)
        return;
    const int nField = m_in.Byte() % m_rs.GetODBCFieldCount();
    CQueryVar value;
    AssignValue(m_in, value, &m_rs.Field(0));
    if (Avoids("retype") && FieldIsOtherKind(nField, value))
        return;
    Trace("  field %s\n", std::to_string(nField) + " type " + std::to_string(value.m_dwType));
    m_rs.Field(nField) = value;
}

void Run::Advise()
{
    FuzzSink& sink = m_sinks[m_in.Byte() % 3];
    const uint8_t how = m_in.Byte();
    sink.m_nAnswer = how & 1;
    sink.m_bUnadviseSelf = (how & 2) != 0;
    m_positions.push_back(m_rs.Advise(&sink));
    if (how & 4)
        m_rs.FreezeEvents(m_positions.back(), how >> 4);
}

void Run::Step()
{
    static const char* const kOps[] = {"Open", "Open", "Close", "ReOpen", "Requery", "MoveNext", "MoveNext",
                                       "MovePrev", "MoveFirst", "MoveLast", "AddNew", "Edit", "SetField",
                                       "SetField", "Update", "Delete", "CancelUpdate", "SetParam", "Advise",
                                       "Unadvise", "TabbedLine", "ReadField", "Format", "EmptyFields",
                                       "FlushResultSet"};
    const uint8_t op = m_in.Byte() % 25;
    Trace("%s\n", kOps[op]);
    switch (op) {
    case 0:
    case 1:
        Open();
        break;
    case 2:
        m_positions.clear();
        m_rs.Close();
        break;
    case 3:
        ReOpen();
        break;
    case 4:
        m_rs.Requery();
        break;
    case 5:
    case 6:
        m_rs.MoveNext();
        break;
    case 7:
        if (m_open.nOpenType != CRecordset::forwardOnly || (m_in.Byte() & 7) == 0)
            m_rs.MovePrev();
        break;
    case 8:
        if (m_open.nOpenType != CRecordset::forwardOnly || (m_in.Byte() & 7) == 0)
            m_rs.MoveFirst();
        break;
    case 9:
        if (m_open.nOpenType != CRecordset::forwardOnly || (m_in.Byte() & 7) == 0)
            m_rs.MoveLast();
        break;
    case 10:
        m_rs.AddNew();
        break;
    case 11:
        m_rs.Edit();
        break;
    case 12:
    case 13:
        SetField();
        break;
    case 14:
        Update();
        break;
    case 15:
        Delete();
        break;
    case 16:
        m_rs.CancelUpdate();
        break;
    case 17:
        AssignValue(m_in, m_rs.Param(m_in.Byte() % 4), nullptr);
        break;
    case 18:
        Advise();
        break;
    case 19:
        if (!m_positions.empty()) {
            const size_t i = m_in.Byte() % m_positions.size();
            m_rs.Unadvise(m_positions[i]);
            m_positions.erase(m_positions.begin() + static_cast<long>(i));
        }
        break;
    case 20: {
        CTabbedString line;
        line = m_rs;
        const int n = m_in.Byte() % 12;
        if (line.IsNull(n) == 0)
            (void)strlen(static_cast<const char*>(line[n]));
        break;
    }
    case 21:
        if (m_rs.IsOpen() && m_rs.GetODBCFieldCount() > 0) {
            const int nField = m_in.Byte() % m_rs.GetODBCFieldCount();
            (void)m_rs.Column(nField).Type();
            (void)strlen(m_rs.Column(nField).Name());
            ReadValue(m_rs.Field(nField));
        }
        ReadValue(m_rs.Field(m_in.Pick(kColumns)));
        break;
    case 22:
        if (m_in.Byte() & 1)
            m_rs.SetDecimalDigits(static_cast<short>(m_in.Byte() % 20 - 2));
        else
            m_rs.SetDateFormat(m_in.Byte() & 2 ? "%Y-%m-%d %H:%M:%S" : "%c %j %%");
        break;
    case 24:
        m_rs.FlushResultSet();
        break;
    default:
        if (!Avoids("shrink") && m_rs.IsOpen() && (m_in.Byte() & 3) == 0) {
            CQueryVariant empty;
            m_rs.Fields() = empty;
        }
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_db)
        Setup();
    Input in(data, size);
    const uint8_t config = in.Byte();
    CDatabase& db = config & 1 ? g_db->stepping : g_db->buffered;
    long model[2];
    Reset((config >> 1) % (kMaxRows + 1), model);
    {
        Run run(in, db);
        run.m_model[0] = model[0];
        run.m_model[1] = model[1];
        for (int nOps = 0; in.More() && nOps < 48; ++nOps) {
            try {
                run.Step();
            } catch (CDBException* e) {
                Trace("  -> %s\n", static_cast<const char*>(e->m_strStateNativeOrigin));
                e->Delete();
            } catch (CQueryVar::eException e) {
                Trace("  -> CQueryVar::eException %s\n", std::to_string(e));
            } catch (CQueryVariant::eException e) {
                Trace("  -> CQueryVariant::eException %s\n", std::to_string(e));
            } catch (CMemoryException* e) {
                Trace("  -> %s\n", "CMemoryException");
                e->Delete();
            }
            run.CheckCounts();
        }
    }
    return 0;
}
