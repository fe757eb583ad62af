// Bad input of every kind, one table: each case names the exception it must
// raise and a piece of the message it must carry. Prints the total tried.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <platform/Trace.h>

#include "reliability/Reliability.h"

using Rowvane::CQueryVar;
using Rowvane::CQueryVariant;
using Rowvane::CRowvane;
using Rowvane::CTabbedString;

namespace reliability {
namespace {

// A distinctive text, so that finding it in a message or in the trace cannot be a coincidence.
const char* const kWrongPassword = "Wr0ngSecret-7d1f";

// The lambda takes unsigned char because tolower is undefined for negative values, which a plain
// char can hold for bytes above 127.
std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// What a case runs on: an open connection with the table bad(id, n, s, d, b)
// holding rows 1 and 2.
struct Context {
    // Both members are references, so the engine and the connection must outlive the context and
    // the cases run on it.
    const Engine& engine;
    CDatabase& db;
    bool pg() const { return engine.name == "postgresql"; }
    bool maria() const { return engine.name == "mariadb"; }
    bool server() const { return pg() || maria(); }
};

struct Expected {
    std::string kind;     // as Thrown::kind
    std::string state;    // SQLSTATE of a CDBException; empty: any
    std::string message;  // a piece of the message, any case; empty: none asked
    // Compared for the enumeration exceptions alone; for "CDBException" the state and message are
    // checked, and for "none" the kind decides.
    int code = 0;         // value of an enumeration
};

// run does the bad thing and lets the exception escape; expected is a function as well because
// states and messages differ between engines. serverOnly keeps a case away from engines other than
// the two servers.
struct BadInput {
    std::string name;
    std::function<void(Context&)> run;
    std::function<Expected(Context&)> expected;
    bool serverOnly = false;
};

// Empty arguments relax the check: Db("", "") accepts any state and any wording, but the test
// still asks for a message that is not empty.
Expected Db(const std::string& state, const std::string& message) { return {"CDBException", state, message}; }
Expected Var(int code) { return {"CQueryVar::eException", "", "", code}; }
Expected Row(int code) { return {"CQueryVariant::eException", "", "", code}; }
Expected Nothing() { return {"none", "", ""}; }

// Read-only is the default here, so a case that wants to get as far as an edit must pass
// CRecordset::none. Otherwise it would fail with the read-only error instead of its own.
void OpenSelect(CRowvane& rs, const char* sql, UINT type = CRecordset::forwardOnly,
                DWORD options = CRecordset::readOnly)
{
    rs.Open(type, sql, options);
}

// The first marker goes in without a comma: Markers(2) ends in "IN (?L,?L)". An n of 0 would give
// an empty list.
std::string Markers(int n)
{
    std::string sql = "SELECT id FROM bad WHERE id IN (";
    for (int i = 0; i < n; ++i)
        sql += i ? ",?L" : "?L";
    return sql + ")";
}

// Fills v with n bytes of 0xAB. The memory is movable, so it has to be locked to get an address
// and is unlocked before use. The allocation may be larger than asked, so the exact n goes into
// m_dwDataLength.
void PutBinary(CQueryVar& v, size_t n)
{
    CLongBinary data;
    data.m_hData = GlobalAlloc(GMEM_MOVEABLE, n);
    memset(GlobalLock(data.m_hData), 0xAB, n);
    GlobalUnlock(data.m_hData);
    data.m_dwDataLength = static_cast<DWORD>(n);
    v = data;
}

// Each case makes its own objects, so what carries over between cases is the connection and the
// table. A new case must leave rows 1 and 2 as Prepare wrote them, because later ones read them.
std::vector<BadInput> Cases()
{
    return {
        {"syntax error",
         [](Context& c) { CRowvane rs(&c.db); OpenSelect(rs, "SELEC id FROM bad"); },
         [](Context& c) {
             // The servers report different states for the same mistake, 37000 being the ODBC 2
             // code. For the remaining engine the state is left open and the wording alone is
             // checked.
             return c.maria() ? Db("37000", "SQL syntax") : Db(c.pg() ? "42601" : "", "syntax error");
         }},
        {"unknown table",
         [](Context& c) { CRowvane rs(&c.db); OpenSelect(rs, "SELECT * FROM no_such_table"); },
         [](Context& c) { return Db(c.pg() ? "42P01" : c.maria() ? "S0002" : "", "no_such_table"); }},
        {"unknown column",
         [](Context& c) { CRowvane rs(&c.db); OpenSelect(rs, "SELECT no_such_column FROM bad"); },
         [](Context& c) { return Db(c.pg() ? "42703" : c.maria() ? "S0022" : "", "no_such_column"); }},
        {"unknown driver",
         [](Context&) { Connect("Driver=No Such Driver 9;Database=x"); },
         [](Context&) { return Db("", "no such driver 9"); }},
        {"wrong password",
         [](Context& c) {
             // The engine's own string is reused so that the password is the one thing wrong.
             // Everything from "Pwd=" on is replaced, so settings placed after it are lost.
             std::string s = c.engine.connect;
             const size_t at = s.find("Pwd=");
             s = s.substr(0, at) + "Pwd=" + kWrongPassword + ";";
             Connect(s);
         },
         [](Context& c) {
             return c.maria() ? Db("28000", "access denied") : Db("", "password authentication failed");
         },
         true},
        {"database of a recordset missing",
         [](Context&) { CRowvane rs(NULL); OpenSelect(rs, "SELECT 1"); },
         [](Context&) { return Db("", ""); }},
        {"closed recordset moved",
         [](Context& c) { CRowvane rs(&c.db); rs.MoveNext(); },
         [](Context&) { return Db("", "not open"); }},
        {"closed recordset edited",
         [](Context& c) { CRowvane rs(&c.db); rs.Edit(); },
         [](Context&) { return Db("", "not open"); }},
        {"closed recordset given a new row",
         [](Context& c) { CRowvane rs(&c.db); rs.AddNew(); },
         [](Context&) { return Db("", "not open"); }},
        {"closed recordset updated",
         [](Context& c) { CRowvane rs(&c.db); rs.Update(); },
         [](Context&) { return Db("", "not open"); }},
        {"closed recordset requeried",
         [](Context& c) { CRowvane rs(&c.db); rs.Requery(); },
         [](Context&) { return Db("", "not open"); }},
        {"update without a pending edit",
         [](Context& c) {
             CRowvane rs(&c.db);
             // Opened as an updatable dynaset, so that the missing AddNew or Edit is the reason
             // for the refusal and not a read-only recordset.
             OpenSelect(rs, "SELECT id, n FROM bad", CRecordset::dynaset, CRecordset::none);
             rs.Update();
         },
         [](Context&) { return Db("", "without AddNew or Edit"); }},
        {"read-only recordset edited",
         [](Context& c) { CRowvane rs(&c.db); OpenSelect(rs, "SELECT id, n FROM bad"); rs.Edit(); },
         [](Context&) { return Db("", "read-only"); }},
        {"read-only recordset given a new row",
         [](Context& c) { CRowvane rs(&c.db); OpenSelect(rs, "SELECT id, n FROM bad"); rs.AddNew(); },
         [](Context&) { return Db("", "read-only"); }},
        {"read-only recordset row deleted",
         [](Context& c) { CRowvane rs(&c.db); OpenSelect(rs, "SELECT id, n FROM bad"); rs.Delete(); },
         [](Context&) { return Db("", "read-only"); }},
        {"join edited",
         [](Context& c) {
             CRowvane rs(&c.db);
             // Options none again rule out the read-only error; the two tables in the query are
             // what makes the recordset not updatable.
             OpenSelect(rs, "SELECT a.id, b.n FROM bad a JOIN bad b ON a.id = b.id", CRecordset::dynaset,
                        CRecordset::none);
             rs.Edit();
         },
         [](Context&) { return Db("", "not updatable"); }},
        {"expression edited",
         [](Context& c) {
             CRowvane rs(&c.db);
             // n + 1 has no column behind it that could be written. The case accepts the exception
             // from Edit, from the assignment or from Update.
             OpenSelect(rs, "SELECT id, n + 1 AS m FROM bad", CRecordset::dynaset, CRecordset::none);
             rs.Edit();
             rs.Field(1) = 5L;
             rs.Update();
         },
         [](Context&) { return Db("", "not updatable"); }},
        {"text given to an integer column during Edit",
         [](Context& c) {
             CRowvane rs(&c.db);
             OpenSelect(rs, "SELECT id, n FROM bad", CRecordset::dynaset, CRecordset::none);
             rs.Edit();
             // The text stands for no number that could be stored. The exception may come from the
             // assignment or from Update, as the case covers both.
             rs.Field(1) = "twelve";
             rs.Update();
         },
         [](Context&) { return Var(CQueryVar::eTypeMismatch); }},
        {"date given to an integer column during AddNew",
         [](Context& c) {
             CRowvane rs(&c.db);
             OpenSelect(rs, "SELECT id, n FROM bad", CRecordset::dynaset, CRecordset::none);
             rs.AddNew();
             rs.Field(0) = 50L;
             // A valid date, so the type is the one thing wrong with it.
             COleDateTime date(2003, 7, 4, 9, 30, 15);
             rs.Field(1) = date;
             rs.Update();
         },
         [](Context&) { return Var(CQueryVar::eTypeMismatch); }},
        {"number given to a binary column during Edit",
         [](Context& c) {
             CRowvane rs(&c.db);
             OpenSelect(rs, "SELECT id, b FROM bad", CRecordset::dynaset, CRecordset::none);
             rs.Edit();
             rs.Field(1) = 7L;
             rs.Update();
         },
         [](Context&) { return Var(CQueryVar::eTypeMismatch); }},
        {"text given to a long parameter",
         [](Context& c) {
             CRowvane rs(&c.db);
             // "12" would read well as a number, and is still refused: a ?L marker wants a long
             // value, and text is not converted for it.
             rs.Param(0) = "12";
             OpenSelect(rs, "SELECT id FROM bad WHERE n = ?L");
         },
         [](Context&) { return Var(CQueryVar::eTypeMismatch); }},
        {"number given to a date parameter",
         [](Context& c) {
             CRowvane rs(&c.db);
             // The digits look like a date, yet a number does not become one for a ?T marker.
             rs.Param(0) = 20030704L;
             OpenSelect(rs, "SELECT id FROM bad WHERE d = ?T");
         },
         [](Context&) { return Var(CQueryVar::eTypeMismatch); }},
        {"text given to a binary parameter",
         [](Context& c) {
             CRowvane rs(&c.db);
             // Hexadecimal text is not turned into bytes for a ?X marker either.
             rs.Param(0) = "0x00ff";
             OpenSelect(rs, "SELECT id FROM bad WHERE b = ?X");
         },
         [](Context&) { return Var(CQueryVar::eTypeMismatch); }},
        {"257 markers",
         [](Context& c) { CRowvane rs(&c.db); OpenSelect(rs, Markers(257).c_str()); },
         [](Context&) { return Db("54000", "256"); }},
        {"257 markers, then a good text on the same recordset",
         [](Context& c) {
             CRowvane rs(&c.db);
             // The refusal is expected here, so Capture takes the exception and the case goes on.
             // What matters is the state of rs afterwards.
             Capture([&] { OpenSelect(rs, Markers(257).c_str()); });
             // The refused text must not have opened the recordset or widened its parameter row
             // beyond the 256 allowed. The runtime_error makes such a result differ from the
             // expected "none".
             if (rs.IsOpen() || rs.Params().Columns() > 256)
                 throw std::runtime_error("the refused text left the recordset open or its row grown");
             // The same recordset now gets exactly the permitted number of markers. Every
             // parameter is 1, so the IN list can match row 1 and nothing else.
             for (int i = 0; i < 256; ++i)
                 rs.Param(i) = 1L;
             OpenSelect(rs, Markers(256).c_str());
             if (rs.IsEOF() || static_cast<long>(rs.Field(0)) != 1)
                 throw std::runtime_error("256 markers did not find row 1");
         },
         [](Context&) { return Nothing(); }},
        {"field index past the columns",
         [](Context& c) { CRowvane rs(&c.db); OpenSelect(rs, "SELECT id, n FROM bad"); rs.Field(2); },
         [](Context&) { return Var(CQueryVar::eOutOfRange); }},
        {"negative field index",
         [](Context& c) { CRowvane rs(&c.db); OpenSelect(rs, "SELECT id, n FROM bad"); rs.Field(-1); },
         [](Context&) { return Var(CQueryVar::eOutOfRange); }},
        {"parameter index past the markers",
         [](Context& c) {
             CRowvane rs(&c.db);
             // The parameter is set before Open because the query is executed there.
             rs.Param(0) = 1L;
             OpenSelect(rs, "SELECT id FROM bad WHERE id = ?L");
             // The text has one marker, so once it is open index 0 is the sole valid parameter and
             // 1 is the first past the end.
             rs.Param(1);
         },
         [](Context&) { return Var(CQueryVar::eOutOfRange); }},
        {"unknown field name",
         [](Context& c) { CRowvane rs(&c.db); OpenSelect(rs, "SELECT id, n FROM bad"); rs.Field("N"); },
         [](Context&) { return Var(CQueryVar::eOutOfRange); }},
        {"column index past the columns",
         [](Context& c) { CRowvane rs(&c.db); OpenSelect(rs, "SELECT id, n FROM bad"); rs.Column(2); },
         [](Context&) { return Var(CQueryVar::eOutOfRange); }},
        {"negative column index",
         [](Context& c) { CRowvane rs(&c.db); OpenSelect(rs, "SELECT id, n FROM bad"); rs.Column(-1); },
         [](Context&) { return Var(CQueryVar::eOutOfRange); }},
        {"unknown column name",
         [](Context& c) { CRowvane rs(&c.db); OpenSelect(rs, "SELECT id, n FROM bad"); rs.Column("nope"); },
         [](Context&) { return Var(CQueryVar::eOutOfRange); }},
        {"negative row index",
         [](Context&) { CQueryVariant row; row[-1]; },
         [](Context&) { return Var(CQueryVar::eOutOfRange); }},
        {"row index past 65,535 values",
         [](Context&) { CQueryVariant row; row[65535]; },
         [](Context&) { return Var(CQueryVar::eOutOfRange); }},
        {"missing field of a tabbed line",
         [](Context&) { CTabbedString line("a\tb"); line[2]; },
         [](Context&) { return Row(CQueryVariant::eOutOfRange); }},
        {"binary of 32,768 bytes as text",
         [](Context& c) {
             CRowvane rs(&c.db);
             // Row 2 holds the 32,768 bytes written by Prepare, one more than the longest binary
             // that can still become text.
             OpenSelect(rs, "SELECT b FROM bad WHERE id = 2");
             static_cast<const char*>(rs.Field(0));
         },
         [](Context&) { return Row(CQueryVariant::eTooLong); }},
        {"binary of 32,768 bytes in a tabbed line",
         [](Context& c) {
             CRowvane rs(&c.db);
             OpenSelect(rs, "SELECT id, b FROM bad WHERE id = 2");
             CTabbedString line;
             // Assigning the recordset turns each column of the row into text, so the oversized
             // binary stops the whole line and not just its own field.
             line = rs;
         },
         [](Context&) { return Row(CQueryVariant::eTooLong); }},
        {"binary of 32,767 bytes as text",
         [](Context&) {
             CQueryVar v;
             PutBinary(v, 32767);
             // The text is "0x" plus two digits a byte: 2 + 2 * 32767 = 65536 characters. This is
             // the accepted side of the limit that the two cases above exceed by one byte.
             if (strlen(static_cast<const char*>(v)) != 2 + 2 * 32767)
                 throw std::runtime_error("wrong length of the hexadecimal text");
         },
         [](Context&) { return Nothing(); }},
        {"date before year 100 read from the database",
         [](Context& c) {
             CRowvane rs(&c.db);
             OpenSelect(rs, "SELECT d FROM bad WHERE id = 1");
             // COleDateTime starts at year 100, so year 50 cannot be held. Binding the reference
             // makes the conversion happen first, and the checks below then show that the raw
             // value still says 50 while the converted one is marked invalid.
             COleDateTime& d = rs.Field(0);
             if (rs.Field(0).m_dwType != DBVT_DATE || rs.Field(0).m_pdate->year != 50)
                 throw std::runtime_error("the stored date did not arrive as it is");
             if (d.GetStatus() != COleDateTime::invalid)
                 throw std::runtime_error("a date the date class cannot hold was not marked invalid");
             if (strcmp(static_cast<const char*>(rs.Field(0)), "Invalid DateTime") != 0)
                 throw std::runtime_error("the text of an invalid date is not the date class's");
         },
         [](Context&) { return Nothing(); }},
        {"invalid date written through a date parameter",
         [](Context& c) {
             // Each part except the year's sign is out of range, which leaves the object in the
             // invalid state. The point is that such a value is refused with 22008 instead of
             // being stored as some other date.
             COleDateTime bad(10000, 13, 32, 25, 61, 61);
             CRowvane rs(&c.db);
             rs.Param(0) = 9L;
             rs.Param(1) = bad;
             // The statement returns no rows; parameter 0 fills ?L and parameter 1 fills ?T, in
             // the order of the markers.
             rs.Open(CRecordset::forwardOnly, "INSERT INTO bad (id, d) VALUES (?L, ?T)", CRecordset::executeDirect);
         },
         [](Context&) { return Db("22008", ""); }},
        {"tabs and <NULL> inside text values of a tabbed line",
         [](Context&) {
             // Three values go in, but the first contains a tab, so the joined line has four
             // fields: "a", "b", the null word and "c". Field 2 therefore reads as null and "c"
             // moves from index 2 to 3.
             CQueryVariant row("a\tb");
             row[1] = "<NULL>";
             row[2] = "c";
             CTabbedString line;
             line = row;
             // Text goes in unquoted: the tab adds a field and the word reads as null.
             if (strcmp(line, "a\tb\t<NULL>\tc") != 0 || line.IsNull(2) != 1 ||
                 strcmp(line[3], "c") != 0)
                 throw std::runtime_error("the line is not the plain join of the texts");
             // With fields 0 to 3 present, 4 is the first index that must throw, which is the
             // exception the case expects.
             line[4];
         },
         [](Context&) { return Row(CQueryVariant::eOutOfRange); }},
    };
}

// Creates the two rows the cases rely on. It goes through the same recordset class for the binary,
// so a failure here is reported by the test before any case runs.
void Prepare(CDatabase& db, const Context& c)
{
    Exec(db, "DROP TABLE IF EXISTS bad", true);
    // The column types follow the engine's names for a date with time and for binary data; the
    // rest of the statement is the same for each.
    Exec(db, std::string("CREATE TABLE bad (id INTEGER PRIMARY KEY, n INTEGER, s VARCHAR(50), d ") +
                 (c.maria() ? "DATETIME" : "TIMESTAMP") + ", b " + (c.pg() ? "bytea" : "BLOB") + ")");
    // The year 50 is below what COleDateTime can hold, which the early-date case needs. Column b
    // is not given and stays NULL in this row.
    Exec(db, "INSERT INTO bad (id, n, s, d) VALUES (1, 10, 'one', '0050-06-01 12:00:00')");
    CRowvane rs(&db);
    rs.Param(0) = 2L;
    // One byte above the longest binary that can become text, so row 2 triggers the too-long
    // cases.
    PutBinary(rs.Param(1), 32768);
    rs.Open(CRecordset::forwardOnly, "INSERT INTO bad (id, n, s, b) VALUES (?L, 20, 'two', ?X)",
            CRecordset::executeDirect);
}

// Builds the text for failure reports: the code appears just for the enumeration exceptions, and a
// message is cut to 300 characters so that a long driver text does not swamp the output.
std::string Show(const Thrown& t)
{
    return t.kind + (t.state.empty() ? "" : " " + t.state) + (t.kind.find("eException") != std::string::npos ? " " + std::to_string(t.code) : "") +
           (t.message.empty() ? "" : " \"" + t.message.substr(0, 300) + "\"");
}

// The password of an engine's connection string, or empty.
std::string Secret(const Engine& engine)
{
    const size_t at = engine.connect.find("Pwd=");
    if (at == std::string::npos)
        return "";
    const size_t end = engine.connect.find(';', at);
    // The value starts 4 characters after "Pwd=" begins and runs to the next semicolon or the end.
    // In "Pwd=abc;X=1" at is 0 and end is 7, which gives a length of 7 - 0 - 4 = 3.
    return engine.connect.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4);
}

// Collects the text of all engines and is not cleared between them, so the checks at the end of
// the test see the whole run.
std::string g_trace;

void KeepTrace(const char* text) { g_trace += text; }

// Database tracing on, into a string, for the life of the object.
class TraceCapture {
public:
    // The old flags and the old sink are stored by the initializers, before the body adds
    // traceDatabase. Other flags that were already on stay on.
    TraceCapture() : m_flags(afxTraceFlags), m_sink(AfxSetTraceSink(KeepTrace)) { afxTraceFlags |= traceDatabase; }
    // Runs on every way out of the test, including the early return of a failed ASSERT, so later
    // tests get the previous sink and flags back.
    ~TraceCapture()
    {
        AfxSetTraceSink(m_sink);
        afxTraceFlags = m_flags;
    }

private:
    int m_flags;
    AfxTraceSink m_sink;
};

// Searching for an empty string succeeds in any text, so an engine without a password must be
// ruled out first or it would be reported as shown.
bool Holds(const std::string& text, const std::string& secret)
{
    return !secret.empty() && text.find(secret) != std::string::npos;
}

TEST(BadInput, EveryCaseRaisesItsExceptionWithAClearMessage)
{
    Engines engines;
    // Starts before the first connection, so that what is traced while connecting is searched for
    // passwords as well.
    TraceCapture trace;
    int tried = 0, failed = 0;
    std::string perEngine;
    for (const Engine& engine : engines.All()) {
        const int triedBefore = tried, failedBefore = failed;
        std::unique_ptr<CDatabase> db;
        const Thrown connected = Capture([&] { db = Connect(engine.connect); });
        // ASSERT ends the whole test here, because db may be null after a failed connection and
        // the next line dereferences it.
        ASSERT_EQ(connected.kind, "none") << Show(connected);
        Context context{engine, *db};
        const Thrown prepared = Capture([&] { Prepare(*db, context); });
        ASSERT_EQ(prepared.kind, "none") << Show(prepared);
        for (const BadInput& c : Cases()) {
            if (c.serverOnly && !context.server())
                continue;
            ++tried;
            // Capture turns the outcome into a value, so one failing case does not keep the others
            // from running. A case that raises nothing shows up as kind "none".
            const Thrown got = Capture([&] { c.run(context); });
            const Expected want = c.expected(context);
            bool ok = got.kind == want.kind;
            if (want.kind == "CDBException") {
                ok = ok && (want.state.empty() || got.state == want.state);
                // Asked even when the case names no piece of the message: an exception without any
                // text is a failure.
                ok = ok && !got.message.empty();
                ok = ok && Lower(got.message).find(Lower(want.message)) != std::string::npos;
            } else if (want.kind != "none") {
                // The kinds "none" and "CDBException" carry no code worth comparing, so just the
                // enumeration exceptions get here.
                ok = ok && got.code == want.code;
            }
            // No password, given or wrong, in any text of the exception.
            for (const std::string* text : {&got.message, &got.stateText})
                ok = ok && !Holds(*text, kWrongPassword) && !Holds(*text, Secret(engine));
            if (!ok) {
                ++failed;
                ADD_FAILURE() << engine.name << ", " << c.name << ": expected " << want.kind << " " << want.state
                              << " \"" << want.message << "\" " << (want.code ? std::to_string(want.code) : "")
                              << ", got " << Show(got);
            }
        }
        perEngine += (perEngine.empty() ? "" : "; ") + engine.name + ": " + std::to_string(tried - triedBefore) +
                     " tried, " + std::to_string(failed - failedBefore) + " failed";
        // The connect string kept by the open connection must not contain the password it was
        // opened with.
        EXPECT_FALSE(Holds(static_cast<const char*>(db->GetConnect()), Secret(engine)));
        Exec(*db, "DROP TABLE bad", true);
    }
    // A second loop after all engines have run, since the trace is shared and each password has to
    // be looked for in the complete text.
    for (const Engine& engine : engines.All())
        EXPECT_FALSE(Holds(g_trace, Secret(engine))) << "the trace shows the password of " << engine.name;
    EXPECT_FALSE(Holds(g_trace, kWrongPassword)) << "the trace shows the wrong password";
    printf("bad input: %d cases tried, %d failed (%s); no password in their exceptions, the connect strings "
           "or the database trace (%zu bytes)\n",
           tried, failed, perEngine.c_str(), g_trace.size());
}

}  // namespace
}  // namespace reliability
