// CTamsel::RFX_Text: column buffer sizes, the fix-up (blanks, NULL, text
// longer than the buffer), parameters, the edit operations and the trace.
#include <sstream>
#include <vector>

#include <platform/Assert.h>
#include <platform/Trace.h>

#include "support/DbEngine.h"
#include "support/DbRecordsets.h"

using namespace dbtest;

namespace {

// One text column, and an optional text parameter.
class TextSet : public CRecordset2 {
public:
    // m_nFields and m_nParams must agree with what DoFieldExchange exchanges; it reads both, so a
    // test may change them before Open.
    TextSet(CDatabase* pdb, int nMaxLength = 255, bool withParam = false)
        : CRecordset2(pdb), m_nMaxLength(nMaxLength)
    {
        m_nFields = 1;
        m_nParams = withParam ? 1 : 0;
    }
    int m_nMaxLength;
    const char* m_name = "s";
    CString m_s;
    CString m_param;
    UINT m_nParamType = CFieldExchange::inputParam;

    void DoFieldExchange(CFieldExchange* pFX) override
    {
        if (m_nParams) {
            pFX->SetFieldType(m_nParamType);
            CTamsel::RFX_Text(pFX, "", m_param, m_nMaxLength, SQL_VARCHAR, 0);
        }
        // A statement without result columns, such as the fixture's INSERT, sets m_nFields to 0
        // and exchanges its parameter alone.
        if (!m_nFields)
            return;
        pFX->SetFieldType(CFieldExchange::outputColumn);
        CTamsel::RFX_Text(pFX, m_name, m_s, m_nMaxLength, SQL_VARCHAR, 0);
    }
    // Runs a single exchange operation outside Open, Move or Update, so that a test can look at
    // its effect by itself. The statement handle is passed on by hand because binding a column
    // needs it.
    void Pass(UINT nOperation)
    {
        CFieldExchange fx(nOperation, this);
        fx.m_hstmt = m_hstmt;
        DoFieldExchange(&fx);
    }
    SQLLEN Indicator() { return *GetFieldLengthBuffer(0, CFieldExchange::outputColumn); }
};

// Binds a column to the string m_ps points at.
class BindProbe : public CRecordset2 {
public:
    BindProbe(CDatabase* pdb, int nMaxLength) : CRecordset2(pdb), m_nMaxLength(nMaxLength)
    {
        m_nFields = 1;
    }
    int m_nMaxLength;
    CString m_s;
    // A pointer, so that a test can aim the column at another string once Open has bound m_s.
    CString* m_ps = &m_s;
    void DoFieldExchange(CFieldExchange* pFX) override
    {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        CTamsel::RFX_Text(pFX, "s", *m_ps, m_nMaxLength, SQL_VARCHAR, 0);
    }
    void Pass(UINT nOperation)
    {
        CFieldExchange fx(nOperation, this);
        fx.m_hstmt = m_hstmt;
        DoFieldExchange(&fx);
    }
};

// The trace and assert hooks are plain functions that carry no context, so what they collect lives
// in globals, which each test using them clears first.
std::vector<std::string> g_trace;
void CollectTrace(const char* text) { g_trace.push_back(text); }

std::vector<std::string> g_asserts;
void CollectAssert(const char*, int, const char* expr) { g_asserts.push_back(expr); }

}  // namespace

class TextExchangeTest : public DbEngineTest {
protected:
    void SetUp() override
    {
        DbEngineTest::SetUp();
        // A skip in the base SetUp returns from that function alone. Without this check the lines
        // below would use a database that was not set up.
        if (IsSkipped())
            return;
        m_table = Table("texts");
        // The column must hold the 100,000-character text of a later test. MariaDB's TEXT ends at
        // 65,535 bytes, hence MEDIUMTEXT, and SQLite does not enforce the declared length.
        const char* type = IsPg() ? "TEXT" : IsMaria() ? "MEDIUMTEXT" : "VARCHAR(8000)";
        Exec("CREATE TABLE " + m_table + " (id INTEGER PRIMARY KEY, s " + type + ")");
    }
    // Writes the value through a text parameter, not a literal, so quotes need no escaping and
    // long values also pass through RFX_Text's parameter binding.
    void Insert(int id, const std::string& value)
    {
        TextSet ins(&m_db, 255, true);
        ins.m_nFields = 0;
        ins.m_param = value.c_str();
        ins.Open(CRecordset::forwardOnly,
                 ("INSERT INTO " + m_table + " (id, s) VALUES (" + std::to_string(id) + ", ?)").c_str());
    }
    std::string Select(const std::string& where = "") const
    {
        return "SELECT s FROM " + m_table + where + " ORDER BY id";
    }
    std::string m_table;
};

// The column buffer: the column's size (plus room for sign, point or
// digits) when that lies between 256 and nMaxLength, else nMaxLength; one
// more for the terminator.
TEST_P(TextExchangeTest, ColumnBufferSizes)
{
    Insert(1, "x");
    struct Case {
        int nMaxLength;
        SWORD nSQLType;
        UDWORD nSize;
        int nExpected;
    };
    // With nMaxLength 1000, VARCHAR 300 gives 300 + 1 = 301. DECIMAL adds 2, so 300 gives 303 and
    // NUMERIC 254 just reaches 256 and gives 257. BIGINT adds 1 (255 gives 257) and DOUBLE 10 (246
    // gives 257). VARCHAR 100 lies below 256 and VARCHAR 1200 above the maximum, so both fall back
    // to 1001.
    const Case cases[] = {
        {255, SQL_VARCHAR, 10, 256},     {255, SQL_VARCHAR, 300, 256},   {255, SQL_LONGVARCHAR, 65536, 256},
        {255, SQL_INTEGER, 10, 256},     {1000, SQL_VARCHAR, 300, 301},  {1000, SQL_VARCHAR, 100, 1001},
        {1000, SQL_DECIMAL, 300, 303},   {1000, SQL_NUMERIC, 254, 257},  {1000, SQL_INTEGER, 10, 1001},
        {1000, SQL_BIGINT, 255, 257},    {1000, SQL_VARCHAR, 1200, 1001}, {1000, SQL_BIT, 300, 311},
        {1000, SQL_DOUBLE, 246, 257},    {1000, SQL_TIMESTAMP, 245, 1001}, {1000, SQL_VARCHAR, 1000, 1001},
        {1000, SQL_WVARCHAR, 300, 301},  {1000, SQL_WCHAR, 400, 401},     {255, SQL_WLONGVARCHAR, 65536, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nMaxLength) + "/" + std::to_string(c.nSQLType) + "/" +
                     std::to_string(c.nSize));
        BindProbe rs(&m_db, c.nMaxLength);
        rs.Open(CRecordset::forwardOnly, Select().c_str());
        // The real column has one type and size per engine. Overwriting the field info after Open
        // and binding again lets each case present its own to the size calculation.
        rs.m_rgODBCFieldInfos[0].m_nSQLType = c.nSQLType;
        rs.m_rgODBCFieldInfos[0].m_nPrecision = c.nSize;
        // A new string has not been enlarged by Open's own binding, so the buffer measured below
        // comes from this pass alone.
        CString fresh("x");
        rs.m_ps = &fresh;
        rs.Pass(CFieldExchange::BindFieldToColumn);
        EXPECT_STREQ(fresh, "x") << "the text survives binding";
        SQLHDESC ard = SQL_NULL_HDESC;
        SQLLEN octets = 0;
        // Descriptor records count from 1, record 0 being the bookmark. A driver that refuses
        // either call skips this check, and the buffer test below still applies.
        if (SQL_SUCCEEDED(SQLGetStmtAttr(rs.m_hstmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, NULL)) &&
            SQL_SUCCEEDED(SQLGetDescField(ard, 1, SQL_DESC_OCTET_LENGTH, &octets, 0, NULL))) {
            EXPECT_EQ(octets, c.nExpected) << "the length bound (PostgreSQL reports it)";
        }
        // The buffer holds exactly the bound size: one character more moves it.
        const char* p = fresh.GetBuffer(0);
        // GetBuffer reallocates when asked for more than the string's capacity. An unmoved pointer
        // here and a moved one for one character more pin the capacity to exactly nExpected.
        EXPECT_EQ(fresh.GetBuffer(c.nExpected), p);
        EXPECT_NE(fresh.GetBuffer(c.nExpected + 1), p);
        fresh.ReleaseBuffer(-1);
        rs.Close();
    }
}

TEST_P(TextExchangeTest, FixupStripsTrailingBlanksWhenAsked)
{
    const std::vector<std::string> values = {"ab  ", "   ", "a b", "ab\t", "", "x"};
    for (size_t i = 0; i < values.size(); ++i)
        Insert(static_cast<int>(i), values[i]);
    // Id 99 sorts last, so the NULL row is the one that the final MoveNext of the loop below lands
    // on.
    Exec("INSERT INTO " + m_table + " VALUES (99, NULL)");
    struct Expect {
        std::string text;
        SQLLEN indicator;
    };
    // Blanks alone are stripped: the tab in "ab\t" stays, with length 3. A text of nothing but
    // blanks becomes empty with indicator 0, which is not NULL.
    const std::vector<Expect> stripped = {{"ab", 2}, {"", 0}, {"a b", 3}, {"ab\t", 3}, {"", 0}, {"x", 1}};
    for (BOOL strip : {TRUE, FALSE}) {
        m_db.m_bStripTrailingSpaces = strip;
        TextSet rs(&m_db);
        rs.Open(CRecordset::forwardOnly, Select().c_str());
        for (size_t i = 0; i < values.size(); ++i, rs.MoveNext()) {
            const Expect e = strip ? stripped[i] : Expect{values[i], static_cast<SQLLEN>(values[i].size())};
            EXPECT_EQ(std::string(rs.m_s), e.text) << i;
            EXPECT_EQ(rs.Indicator(), e.indicator) << i;
            EXPECT_FALSE(rs.IsFieldStatusNull(0));
        }
        EXPECT_TRUE(rs.IsFieldStatusNull(0));
        EXPECT_TRUE(rs.m_s.IsEmpty());
        EXPECT_EQ(rs.Indicator(), SQL_NULL_DATA);
    }
}

// Text longer than the bound buffer is read whole and the column is bound
// again, larger, for the rows that follow; parameters are bound whole.
TEST_P(TextExchangeTest, TextLongerThanTheBufferIsNotCut)
{
    std::vector<std::string> values;
    // The order matters as well as the sizes. The 1000 exceeds the 256-byte buffer on the first
    // fetch, 10 must not keep the tail of the longer text before it, and 100000 forces another
    // enlargement. 255 is the longest text that fits the first buffer with its terminator, and 256
    // the shortest that does not.
    for (size_t n : {1000u, 10u, 100000u, 300u, 0u, 255u, 256u, 5000u}) {
        std::string v(n, 'a');
        // A marker every 97 characters, varying from 'b' to 'u', makes a shifted, repeated or
        // missing piece show up in the comparison, where a run of equal letters would hide it.
        for (size_t k = 0; k < n; k += 97)
            v[k] = static_cast<char>('b' + k % 20);
        values.push_back(v);
    }
    for (size_t i = 0; i < values.size(); ++i)
        Insert(static_cast<int>(i), values[i]);
    // Shows that the text was stored whole, so that a short read further on can be laid to the
    // reading side.
    EXPECT_EQ(Scalar("SELECT LENGTH(s) FROM " + m_table + " WHERE id = 2"), "100000");
    for (UINT type : {UINT(CRecordset::forwardOnly), UINT(CRecordset::snapshot)}) {
        TextSet rs(&m_db);
        rs.Open(type, Select().c_str());
        for (size_t i = 0; i < values.size(); ++i, rs.MoveNext()) {
            ASSERT_FALSE(rs.IsEOF());
            EXPECT_EQ(rs.m_s.GetLength(), static_cast<int>(values[i].size())) << i;
            EXPECT_TRUE(std::string(rs.m_s) == values[i]) << i;
            EXPECT_EQ(rs.Indicator(), static_cast<SQLLEN>(values[i].size())) << i;
        }
        if (type == CRecordset::snapshot) {
            rs.MoveFirst();
            EXPECT_EQ(std::string(rs.m_s), values[0]);
            // Absolute positions count from 1, so this is values[1] with its 10 characters, read
            // after the column was bound again for longer texts.
            rs.Move(2, SQL_FETCH_ABSOLUTE);
            EXPECT_EQ(rs.m_s.GetLength(), 10);
        }
        // The statement runs again after the buffer has grown, and the first row must still arrive
        // whole.
        rs.Requery();
        EXPECT_EQ(std::string(rs.m_s), values[0]);
    }
    TextSet byParam(&m_db, 255, true);
    // The comparison finds the row just when all 100,000 characters reach the server; a cut
    // parameter would match nothing.
    byParam.m_param = values[2].c_str();
    byParam.Open(CRecordset::forwardOnly, ("SELECT s FROM " + m_table + " WHERE s = ?").c_str());
    ASSERT_FALSE(byParam.IsEOF()) << "the 100,000-character parameter was cut";
    EXPECT_EQ(byParam.m_s.GetLength(), 100000);
}

TEST_P(TextExchangeTest, ParameterIndicatorsAndNull)
{
    Insert(1, "one");
    TextSet rs(&m_db, 255, true);
    rs.m_param = "one";
    rs.Open(CRecordset::forwardOnly, Select(" WHERE s = ?").c_str());
    // An input parameter is bound as a terminated string, so its indicator is SQL_NTS instead of a
    // length.
    EXPECT_EQ(*rs.GetFieldLengthBuffer(0, CFieldExchange::inputParam), SQL_NTS);
    EXPECT_STREQ(rs.m_s, "one");
    rs.SetParamNull(0);
    // A comparison with NULL is true for no row, so the empty result shows that the null flag
    // reached the driver.
    rs.Requery();
    EXPECT_EQ(*rs.GetFieldLengthBuffer(0, CFieldExchange::inputParam), SQL_NULL_DATA);
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_STREQ(rs.m_param, "one") << "the text stays";
    // The text is exactly as long as nMaxLength, the edge at which binding must still leave it
    // unchanged.
    TextSet cut(&m_db, 3, true);
    cut.m_param = "one";
    cut.Open(CRecordset::forwardOnly, Select(" WHERE s = ?").c_str());
    EXPECT_STREQ(cut.m_param, "one");
}

// A parameter the driver may write into keeps a text longer than the
// least output buffer, whole, through the execution and the fix-up.
TEST_P(TextExchangeTest, InputOutputParameterKeepsItsLongText)
{
    std::string v(10000, 'q');
    // The differing last character makes the final comparison sensitive to the very end of the
    // text.
    v.back() = 'z';
    Insert(1, v);
    TextSet rs(&m_db, 255, true);
    // Set before Open, because the parameter is bound there with this type.
    rs.m_nParamType = CFieldExchange::inoutParam;
    rs.m_param = v.c_str();
    rs.Open(CRecordset::forwardOnly, Select(" WHERE s = ?").c_str());
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.m_s.GetLength(), 10000);
    EXPECT_TRUE(std::string(rs.m_param) == v);
}

TEST_P(TextExchangeTest, EditOperations)
{
    Insert(1, "abc");
    Insert(2, "");
    TextSet rs(&m_db);
    rs.Open(CRecordset::snapshot, ("SELECT s FROM " + m_table + " ORDER BY id").c_str());

    rs.m_name = "NAME";
    std::ostringstream dump;
    CFieldExchange fxDump(CFieldExchange::DumpField, &rs);
    // A dump needs its output stream in the exchange object, which Pass does not set, so the
    // object is built by hand.
    fxDump.m_pdcDump = &dump;
    rs.DoFieldExchange(&fxDump);
    EXPECT_EQ(dump.str(), "\nNAME = abc");
    rs.m_name = "s";

    // MarkForAddNew goes by the text: "abc" marks a field with cleared status as dirty, while the
    // empty text further down leaves the status as it finds it.
    rs.SetFieldStatus(0, 0);
    rs.Pass(CFieldExchange::MarkForAddNew);
    EXPECT_EQ(rs.GetFieldStatus(0), AFX_SQL_FIELD_FLAG_DIRTY);
    rs.SetFieldStatus(0, AFX_SQL_FIELD_FLAG_NULL);
    rs.m_s = "";
    rs.Pass(CFieldExchange::MarkForAddNew);
    EXPECT_EQ(rs.GetFieldStatus(0), AFX_SQL_FIELD_FLAG_NULL) << "an empty text changes nothing";
    rs.m_s = "abc";
    rs.SetFieldStatus(0, 0);

    // SetFieldNull finds its field by the variable's address, so an unrelated string changes
    // nothing, whereas NULL stands for all columns.
    CString other;
    rs.SetFieldNull(&other);
    EXPECT_FALSE(rs.IsFieldStatusNull(0)) << "aimed at another variable";
    rs.SetFieldNull(NULL);
    EXPECT_TRUE(rs.IsFieldStatusNull(0));
    EXPECT_TRUE(rs.m_s.IsEmpty());
    EXPECT_EQ(rs.Indicator(), SQL_NULL_DATA);
    // Clearing the null flag does not bring the text back; it sets the indicator to SQL_NTS, ready
    // for whatever text is assigned next.
    rs.SetFieldNull(&rs.m_s, FALSE);
    EXPECT_FALSE(rs.IsFieldStatusNull(0));
    EXPECT_EQ(rs.Indicator(), SQL_NTS);

    // Reads "abc" again, since SetFieldNull emptied the text, and the cache steps below need a
    // value to save. AllocCache must run before StoreField, which saves into what it sets up.
    rs.Requery();
    rs.Pass(CFieldExchange::AllocCache);
    EXPECT_EQ(rs.m_rgFieldInfos[0].m_nDataType, AFX_RFX_TEXT);
    rs.SetFieldStatus(0, AFX_SQL_FIELD_FLAG_NULL);
    rs.Pass(CFieldExchange::StoreField);
    // The live status is cleared after saving, so the null flag found after LoadField can come
    // from the cache alone.
    rs.SetFieldStatus(0, 0);
    rs.Pass(CFieldExchange::LoadField);
    EXPECT_TRUE(rs.IsFieldStatusNull(0));
    EXPECT_STREQ(rs.m_s, "abc") << "a null saved status keeps the text";
    EXPECT_EQ(rs.Indicator(), SQL_NULL_DATA);
    rs.Close();

    // Through the recordset: an empty text is written as NULL.
    TextSet ed(&m_db);
    ed.Open(CRecordset::snapshot, ("SELECT s FROM " + m_table + " ORDER BY id").c_str());
    ed.Edit();
    ed.m_s = "";
    EXPECT_TRUE(ed.Update());
    EXPECT_EQ(Scalar("SELECT s FROM " + m_table + " WHERE id = 1"), "<NULL>");
}

// A bound buffer that moved during an edit is bound again before the next
// fetch: restoring the row is no alarm. A restore of the recordset's own
// into a moved buffer, while the column is still bound to the old one, is.
TEST_P(TextExchangeTest, MovedBufferIsReportedOnlyWhileTheOldOneIsBound)
{
    Insert(1, "abc");
    Insert(2, "def");
    TextSet rs(&m_db);
    rs.Open(CRecordset::snapshot, Select().c_str());
    // Installed after Open, so nothing that Open reports is collected.
    const AfxTraceSink oldSink = AfxSetTraceSink(CollectTrace);
    const AfxAssertHook oldHook = AfxSetAssertHook(CollectAssert);
    g_trace.clear();
    g_asserts.clear();
    rs.Edit();
    // 5000 characters do not fit the bound buffer, so the string moves to another one.
    // CancelUpdate then restores "abc" without an alarm, and MoveNext must read "def" into the new
    // buffer.
    rs.m_s = std::string(5000, 'z').c_str();
    rs.CancelUpdate();
    EXPECT_TRUE(g_trace.empty());
    EXPECT_TRUE(g_asserts.empty());
    EXPECT_STREQ(rs.m_s, "abc");
    rs.MoveNext();
    EXPECT_STREQ(rs.m_s, "def");

    // Saves "def" and restores it with no fetch in between, so the column is still bound to the
    // old buffer when LoadField finds the string elsewhere.
    rs.Pass(CFieldExchange::StoreField);
    rs.m_s = std::string(20000, 'z').c_str();  // more than the buffer now bound holds
    rs.Pass(CFieldExchange::LoadField);
    // The hooks are put back before the ASSERT below, which leaves the test on failure and would
    // otherwise keep them installed for later tests.
    AfxSetTraceSink(oldSink);
    AfxSetAssertHook(oldHook);
    ASSERT_EQ(g_trace.size(), 1u);
    EXPECT_EQ(g_trace[0], "Error: CString buffer (column 1) address has changed!\n");
    EXPECT_EQ(g_asserts.size(), 1u);
    // The report does not stop the restore: the saved text is back all the same.
    EXPECT_STREQ(rs.m_s, "def");
}

TEST_P(TextExchangeTest, WarningForATypeOutsideTheTable)
{
    Insert(1, "x");
    const AfxTraceSink oldSink = AfxSetTraceSink(CollectTrace);
    const int oldFlags = afxTraceFlags;
    // The same steps run with tracing off and on, to show that the warning depends on the
    // traceDatabase flag and not just on the type.
    for (int flags : {0, int(traceDatabase)}) {
        afxTraceFlags = flags;
        g_trace.clear();
        TextSet rs(&m_db);
        rs.Open(CRecordset::forwardOnly, Select().c_str());
        rs.m_rgODBCFieldInfos[0].m_nSQLType = SQL_WVARCHAR;
        rs.Pass(CFieldExchange::BindFieldToColumn);
        EXPECT_TRUE(g_trace.empty()) << "a wide type is its narrow one";
        // SQL_BIT is -7, the number in the expected message.
        rs.m_rgODBCFieldInfos[0].m_nSQLType = SQL_BIT;
        rs.Pass(CFieldExchange::BindFieldToColumn);
        if (flags)
            EXPECT_EQ(g_trace, std::vector<std::string>{"Warning: CString converted from SQL type -7.\n"});
        else
            EXPECT_TRUE(g_trace.empty());
    }
    afxTraceFlags = oldFlags;
    AfxSetTraceSink(oldSink);
}

// A boolean column read as text is "1" or "0" (MariaDB's driver gives a
// BIT as the raw byte), and a NULL between values stays that row's alone.
TEST_P(TextExchangeTest, BooleanColumnReadsAsADigit)
{
    const std::string t = Table("bits");
    Exec("CREATE TABLE " + t + " (id INTEGER, s " + (IsMaria() ? "BIT(1)" : BoolType()) + ")");
    // PostgreSQL does not take the integers 1 and 0 for a boolean column, so it gets the keywords.
    const char* yes = IsPg() ? "true" : "1";
    const char* no = IsPg() ? "false" : "0";
    Exec("INSERT INTO " + t + " VALUES (1, " + yes + "), (2, NULL), (3, " + no + "), (4, " + yes + ")");
    TextSet rs(&m_db);
    rs.Open(CRecordset::forwardOnly, ("SELECT s FROM " + t + " ORDER BY id").c_str());
    // nullptr marks the NULL row, where the flag must be set and the text empty. The "0" and "1"
    // after it check that the flag is cleared again and that the text is filled anew.
    const char* const want[] = {"1", nullptr, "0", "1"};
    for (const char* w : want) {
        ASSERT_FALSE(rs.IsEOF());
        EXPECT_EQ(rs.IsFieldStatusNull(0) != 0, w == nullptr) << (w ? w : "NULL");
        EXPECT_STREQ(rs.m_s, w ? w : "");
        rs.MoveNext();
    }
}

DBTEST_ENGINES(TextExchangeTest);
