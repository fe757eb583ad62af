// Every value type, at its limits and in between, written through CRowvane
// (typed parameters, AddNew/Update and Edit/Update) into every column type each engine
// has, read back through CRowvane and compared. Prints one totals line.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "reliability/Reliability.h"

using Rowvane::CQueryVar;
using Rowvane::CRowvane;

namespace reliability {
namespace {

// Which part of a written date the column keeps.
enum class Part { all, date, time };

// One value: its parameter letter ('N' for NULL) and its content.
struct Value {
    // Stays 'N' unless a factory sets it, which is how Null() makes a NULL without naming a
    // letter.
    char letter = 'N';
    long number = 0;  // B, Y, I, L
    float single = 0;
    double dbl = 0;
    std::string text;
    std::vector<unsigned char> binary;
    // Year, month, day, hour, minute, second. Matches compares a slice of this array, so the date
    // must stay in 0 to 2 and the time in 3 to 5.
    int date[6] = {0, 0, 0, 0, 0, 0};
    // Used only to name the value in a loss line; it takes no part in the comparison.
    std::string label;
};

Value Number(char letter, long n)
{
    Value v;
    v.letter = letter;
    v.number = n;
    v.label = std::string(1, letter) + " " + std::to_string(n);
    return v;
}

// Nine significant digits are enough to tell any two floats apart, so the label pins down the
// exact value: 0.1f becomes "F 0.100000001".
Value Single(float f)
{
    Value v;
    v.letter = 'F';
    v.single = f;
    char buf[64];
    snprintf(buf, sizeof buf, "F %.9g", f);
    v.label = buf;
    return v;
}

// Seventeen digits do for a double what nine do for a float: 0.1 is labelled "D
// 0.10000000000000001".
Value Double(double d)
{
    Value v;
    v.letter = 'D';
    v.dbl = d;
    char buf[64];
    snprintf(buf, sizeof buf, "D %.17g", d);
    v.label = buf;
    return v;
}

// The label is given apart from the text because a text can be 100,000 characters long or hold
// line breaks, which would spoil a loss line.
Value Text(const std::string& s, const std::string& label)
{
    Value v;
    v.letter = 'C';
    v.text = s;
    v.label = "C " + label;
    return v;
}

// Up to 256 bytes, byte i simply holds i, so a length of 256 contains each byte value once. Longer
// values are filled from a small generator, so that a block lost, repeated or moved on the way
// changes the content.
Value Binary(size_t n, const std::string& label)
{
    Value v;
    v.letter = 'X';
    v.binary.resize(n);
    // A fixed start makes each run write the same bytes. The multiplication below wraps modulo
    // 2^32, which is well defined for unsigned.
    unsigned state = 12345;
    for (size_t i = 0; i < n; ++i) {
        state = state * 1103515245u + 12345u;
        // Takes bits 16 to 23 of the state, because the low bits of this kind of generator repeat
        // after very short periods.
        v.binary[i] = n <= 256 ? static_cast<unsigned char>(i) : static_cast<unsigned char>(state >> 16);
    }
    v.label = "X " + label;
    return v;
}

Value Date(int y, int mo, int d, int h, int mi, int s)
{
    Value v;
    v.letter = 'T';
    const int f[6] = {y, mo, d, h, mi, s};
    memcpy(v.date, f, sizeof f);
    char buf[64];
    snprintf(buf, sizeof buf, "T %04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    v.label = buf;
    return v;
}

Value Null()
{
    Value v;
    v.label = "NULL";
    return v;
}

// Puts the value into a value holder as a caller would.
void Put(CQueryVar& var, const Value& v)
{
    // The C++ type of the assigned expression selects the kind the holder takes, which is why the
    // whole numbers are cast letter by letter.
    switch (v.letter) {
    case 'B':
        var = 0;  // a scalar holder, then the boolean in its union
        var.m_dwType = DBVT_BOOL;
        var.m_boolVal = static_cast<BOOL>(v.number);
        break;
    case 'Y':
        var = static_cast<unsigned char>(v.number);
        break;
    case 'I':
        var = static_cast<short>(v.number);
        break;
    case 'L':
        var = v.number;
        break;
    case 'F':
        var = v.single;
        break;
    case 'D':
        var = v.dbl;
        break;
    case 'C':
        // Passed as a C string, so a text in the case lists must not contain a NUL byte: what
        // follows it would not be written, and the comparison with the full text would fail.
        var = v.text.c_str();
        break;
    case 'T': {
        COleDateTime date(v.date[0], v.date[1], v.date[2], v.date[3], v.date[4], v.date[5]);
        var = date;
        break;
    }
    case 'X': {
        CLongBinary data;
        // The memory is movable, so the handle is not an address: the bytes can be reached only
        // between GlobalLock and GlobalUnlock. An empty value has nothing to copy and skips both.
        data.m_hData = GlobalAlloc(GMEM_MOVEABLE, v.binary.size());
        if (!v.binary.empty()) {
            memcpy(GlobalLock(data.m_hData), v.binary.data(), v.binary.size());
            GlobalUnlock(data.m_hData);
        }
        // The length is kept beside the handle because the system may allocate a larger block than
        // was asked for. Matches relies on this field too, not on the size of the block.
        data.m_dwDataLength = static_cast<DWORD>(v.binary.size());
        var = data;
        break;
    }
    default:
        var = SQL_NULL;
        break;
    }
}

bool IsNumberLetter(char letter)
{
    return strchr("BYIL", letter) != NULL;
}

// Doubles equal to the given number of significant digits (17: exactly).
bool SameDouble(double a, double b, int digits)
{
    // Below 17 digits both values are printed in scientific form and the texts compared. That form
    // has one digit before the point, hence digits - 1. For example 0.3 and 0.30000000000000004
    // both give 3.00000000000000e-01 at 15 digits and count as equal, but differ at 17.
    if (digits >= 17)
        return a == b;
    char x[64], y[64];
    snprintf(x, sizeof x, "%.*e", digits - 1, a);
    snprintf(y, sizeof y, "%.*e", digits - 1, b);
    return strcmp(x, y) == 0;
}

// True when what came back is what was written, to the column's digits;
// why says what differs.
bool Matches(CQueryVar& got, const Value& want, Part part, int digits, std::string& why)
{
    std::ostringstream out;
    // Settles each case with a NULL on either side. Two NULLs match and one alone is a loss, so
    // the code below can rely on a value in both got and want.
    if (want.letter == 'N' || got.IsNull()) {
        if ((want.letter == 'N') == (got.IsNull() != 0))
            return true;
        why = got.IsNull() ? "read back NULL" : "NULL read back as a value";
        return false;
    }
    // Chosen by the type that came back, not by the letter written, since a column may return
    // another type than it was given. Each branch then lists the letters whose value that type can
    // stand for.
    switch (got.m_dwType) {
    case DBVT_BOOL:
    case DBVT_UCHAR:
    case DBVT_SHORT:
    case DBVT_LONG: {
        // Only the number counts here, not its width: a boolean 1 that comes back as a long 1 is a
        // match.
        const long n = static_cast<long>(got);
        if (IsNumberLetter(want.letter) && n == want.number)
            return true;
        out << "read back the number " << n;
        break;
    }
    case DBVT_SINGLE: {
        const float f = got.m_fltVal;
        // A whole number is converted to float before the comparison, so it is held to what a
        // single can represent.
        if ((want.letter == 'F' && f == want.single) ||
            (IsNumberLetter(want.letter) && f == static_cast<float>(want.number)))
            return true;
        out << "read back the single " << f;
        break;
    }
    case DBVT_DOUBLE: {
        const double d = got.m_dblVal;
        // A float read back as a double is compared with its own widened value: 0.1f must come
        // back as about 0.100000001490116, not as 0.1.
        if ((want.letter == 'D' && SameDouble(d, want.dbl, digits)) ||
            (want.letter == 'F' && SameDouble(d, want.single, digits)) ||
            (IsNumberLetter(want.letter) && d == static_cast<double>(want.number)))
            return true;
        char buf[64];
        snprintf(buf, sizeof buf, "%.17g", d);
        out << "read back the double " << buf;
        break;
    }
    case DBVT_STRING: {
        // Built with the explicit length, so that a NUL byte in what came back would show up as a
        // difference and not end the text early.
        const std::string s(static_cast<const char*>(*got.m_pstring), got.m_pstring->GetLength());
        if (want.letter == 'C' && s == want.text)
            return true;
        // SQLite keeps a date parameter as the text its driver writes, a
        // whole timestamp, also in a DATE or TIME column: read back as that
        // text where the column's type does not hold it all.
        if (want.letter == 'T') {
            char stored[64];
            snprintf(stored, sizeof stored, "%04d-%02d-%02d %02d:%02d:%02d.000", want.date[0], want.date[1],
                     want.date[2], want.date[3], want.date[4], want.date[5]);
            if (s == stored)
                return true;
        }
        // Accepts a whole number that arrives as text, provided the text is nothing but that
        // number. "42" matches 42, while "42.0" does not, because strtoll stops at the point. The
        // empty text needs its own test: strtoll would give 0 with end already on the terminator,
        // and so match a written 0.
        if (IsNumberLetter(want.letter)) {
            char* end = NULL;
            const long long n = strtoll(s.c_str(), &end, 10);
            if (!s.empty() && *end == '\0' && n == want.number)
                return true;
        }
        out << "read back text of " << s.size() << " characters: \"" << s.substr(0, 40) << "\"";
        break;
    }
    case DBVT_DATE: {
        const TIMESTAMP_STRUCT* t = got.m_pdate;
        // Fractions of a second are left out of the comparison; the values written have none.
        const int fields[6] = {t->year, t->month, t->day, t->hour, t->minute, t->second};
        // The two bounds cut out the fields the column keeps: 0 to 3 for a date, 3 to 6 for a
        // time, 0 to 6 for both.
        const int from = part == Part::time ? 3 : 0;
        const int to = part == Part::date ? 3 : 6;
        // Starts false for a value that was not a date, so the loop does not run and the result is
        // reported as a loss.
        bool same = want.letter == 'T';
        for (int i = from; same && i < to; ++i)
            same = fields[i] == want.date[i];
        if (same)
            return true;
        char buf[64];
        snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", fields[0], fields[1], fields[2],
                 fields[3], fields[4], fields[5]);
        out << "read back the date " << buf;
        break;
    }
    case DBVT_BINARY: {
        // A reference, so the handle stays with the holder; the bytes are copied out under the
        // lock before they are compared.
        CLongBinary& lb = *got.m_pbinary;
        std::vector<unsigned char> bytes(lb.m_dwDataLength);
        if (!bytes.empty()) {
            memcpy(bytes.data(), GlobalLock(lb.m_hData), bytes.size());
            GlobalUnlock(lb.m_hData);
        }
        if (want.letter == 'X' && bytes == want.binary)
            return true;
        out << "read back " << bytes.size() << " bytes";
        break;
    }
    default:
        out << "read back type " << got.m_dwType;
        break;
    }
    // Reached only on a mismatch. The matching paths return before this and leave why untouched,
    // and ReadBack takes an empty why as success.
    why = out.str();
    return false;
}

// One column type with the values to send through it. RunEngine makes one table per case.
struct Case {
    std::string column;  // the column's declared type
    Part part;
    std::vector<Value> values;
    // The default makes SameDouble demand exact equality, so only cases that name a smaller number
    // are compared by rounding.
    int digits = 17;  // significant digits a floating-point column keeps
};

// The order matters: ShortTexts removes the 100,000 characters by position, so an entry added
// before that one means changing the index there. The quoted text carries comment signs and a "?L"
// marker, which must pass through as plain data.
std::vector<Value> Texts()
{
    return {Text("", "empty"),
            Text("a", "1 character"),
            Text("hello, world", "typical"),
            Text("it's \"quoted\"; -- no comment /* */ ?L", "quotes and markers"),
            Text("Gr\xc3\xbc\xc3\x9f" "e, \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e, \xf0\x9f\x8e\x89", "UTF-8"),
            Text("tab\there\nnew line", "tab and line break"),
            Text(std::string(255, 'x'), "255 characters"),
            Text(std::string(256, 'y'), "256 characters"),
            Text(std::string(100000, 'z'), "100,000 characters"),
            Null()};
}

// The years 100 and 9999 are the ends of the range COleDateTime supports, and 1899-12-30 is its
// day zero, so noon on that day is stored as 0.5. 2000-02-29 is the leap day of a century year.
std::vector<Value> Dates()
{
    return {Date(2003, 7, 4, 9, 30, 15), Date(1900, 1, 1, 0, 0, 0), Date(2000, 2, 29, 23, 59, 59),
            Date(1899, 12, 30, 12, 0, 0), Date(100, 1, 1, 0, 0, 0), Date(9999, 12, 31, 23, 59, 59),
            Null()};
}

// ShortBinaries removes the 1 MiB entry by its position, so keep the order or change the index
// there as well.
std::vector<Value> Binaries()
{
    return {Binary(0, "0 bytes"), Binary(1, "1 byte"), Binary(256, "every byte value"),
            Binary(1 << 20, "1 MiB"), Null()};
}

std::vector<Value> Bools() { return {Number('B', 0), Number('B', 1), Null()}; }

std::vector<Value> Bytes()
{
    // 127 and 128 lie on either side of the sign bit: a byte treated as signed on the way would
    // bring 128 back as -128.
    return {Number('Y', 0), Number('Y', 1), Number('Y', 127), Number('Y', 128), Number('Y', 255), Null()};
}

std::vector<Value> Shorts()
{
    return {Number('I', SHRT_MIN), Number('I', -1), Number('I', 0), Number('I', 1), Number('I', SHRT_MAX),
            Null()};
}

std::vector<Value> Longs()
{
    // The limits are those of 32 bits and not LONG_MIN and LONG_MAX, so the values are the same
    // where long has 64 bits.
    return {Number('L', INT32_MIN), Number('L', -1), Number('L', 0), Number('L', 42), Number('L', INT32_MAX),
            Null()};
}

std::vector<Value> Singles()
{
    // FLT_MIN is the smallest normal positive float, not the lowest value; the lowest is -FLT_MAX.
    // 0.1f and 3.14159f have no exact binary form, so a detour through too few digits would show.
    return {Single(-FLT_MAX), Single(-1.5f), Single(0.0f), Single(FLT_MIN), Single(0.1f), Single(3.14159f),
            Single(FLT_MAX), Null()};
}

// max is used with both signs, so an engine that cannot carry DBL_MAX can lower both ends at once.
std::vector<Value> Doubles(double max = DBL_MAX)
{
    return {Double(-max), Double(-1e-300), Double(0.0), Double(DBL_MIN), Double(0.1), Double(1.0 / 3),
            Double(3.141592653589793), Double(1e300), Double(max), Null()};
}

// The SQLite driver hands floating-point values over as text of 15
// significant digits, so its columns keep 15, and its largest double is the
// largest that 15 digits still give back finite.
const int kSqliteDigits = 15;
// DBL_MAX is about 1.7976931348623157e308. Rounded to 15 digits it becomes 1.79769313486232e308,
// which is above the range and would read back as infinity; this value ends in 231 and stays below
// it.
const double kSqliteDoubleMax = 1.79769313486231e308;

// Works on its own copy of a. Each list brings its own NULL, so a joined list has several: Shorts
// and Bytes give twelve values, two of them NULL. That does no harm, as each value gets its own
// row.
std::vector<Value> Join(std::vector<Value> a, const std::vector<Value>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Case> SqliteCases()
{
    // Joined lists send narrower kinds into a wider column as well, such as bytes and shorts into
    // SMALLINT. Only the floating-point columns give a digit count.
    return {
        {"BIT", Part::all, Bools()},
        {"TINYINT", Part::all, Bytes()},
        {"SMALLINT", Part::all, Join(Shorts(), Bytes())},
        {"INTEGER", Part::all, Join(Longs(), Join(Shorts(), Bools()))},
        {"BIGINT", Part::all, Longs()},
        {"NUMERIC(12,0)", Part::all, Longs()},
        {"REAL", Part::all, Singles(), kSqliteDigits},
        {"FLOAT", Part::all, Doubles(kSqliteDoubleMax), kSqliteDigits},
        {"DOUBLE", Part::all, Doubles(kSqliteDoubleMax), kSqliteDigits},
        {"VARCHAR(100000)", Part::all, Texts()},
        {"TEXT", Part::all, Texts()},
        {"TIMESTAMP", Part::all, Dates()},
        {"DATE", Part::date, Dates()},
        {"TIME", Part::time, Dates()},
        {"BLOB", Part::all, Binaries()},
        {"VARBINARY(2000000)", Part::all, Binaries()},
    };
}

std::vector<Case> PgCases()
{
    // No case sets digits, so floating-point values must come back exactly here.
    return {
        {"boolean", Part::all, Bools()},
        {"smallint", Part::all, Join(Shorts(), Bytes())},
        {"integer", Part::all, Join(Longs(), Shorts())},
        {"bigint", Part::all, Longs()},
        {"numeric(12,0)", Part::all, Longs()},
        {"real", Part::all, Singles()},
        {"double precision", Part::all, Doubles()},
        {"varchar", Part::all, Texts()},
        {"text", Part::all, Texts()},
        {"timestamp", Part::all, Dates()},
        {"date", Part::date, Dates()},
        {"time", Part::time, Dates()},
        {"bytea", Part::all, Binaries()},
    };
}

// The texts that fit a row of MariaDB (at most 65,535 bytes in all).
std::vector<Value> ShortTexts()
{
    std::vector<Value> texts = Texts();
    // Counted from zero in the order of Texts(), so this is its ninth entry; the eight texts
    // before it and the NULL remain.
    texts.erase(texts.begin() + 8);  // 100,000 characters
    return texts;
}

// The binaries that fit a VARBINARY of its maximum row.
std::vector<Value> ShortBinaries()
{
    std::vector<Value> binaries = Binaries();
    binaries.erase(binaries.begin() + 3);  // 1 MiB
    return binaries;
}

// MariaDB: BOOLEAN is TINYINT(1), REAL a double, FLOAT a single; DATETIME
// and TIME keep seconds; BLOB holds 65,535 bytes, LONGBLOB the rest.
std::vector<Case> MariaCases()
{
    return {
        {"BOOLEAN", Part::all, Bools()},
        {"BIT(1)", Part::all, Bools()},
        {"TINYINT UNSIGNED", Part::all, Bytes()},
        {"SMALLINT", Part::all, Join(Shorts(), Bytes())},
        {"INTEGER", Part::all, Join(Longs(), Join(Shorts(), Bools()))},
        {"BIGINT", Part::all, Longs()},
        {"NUMERIC(12,0)", Part::all, Longs()},
        {"FLOAT", Part::all, Singles()},
        {"REAL", Part::all, Doubles()},
        {"DOUBLE", Part::all, Doubles()},
        {"VARCHAR(300)", Part::all, ShortTexts()},
        {"TEXT", Part::all, ShortTexts()},
        {"LONGTEXT", Part::all, Texts()},
        {"DATETIME", Part::all, Dates()},
        {"DATE", Part::date, Dates()},
        {"TIME", Part::time, Dates()},
        {"VARBINARY(300)", Part::all, ShortBinaries()},
        {"LONGBLOB", Part::all, Binaries()},
    };
}

// Selects by the engine's name, and a name other than these two gets the PostgreSQL list, so a
// further engine needs its own branch here.
std::vector<Case> CasesOf(const Engine& engine)
{
    if (engine.name == "sqlite")
        return SqliteCases();
    if (engine.name == "mariadb")
        return MariaCases();
    return PgCases();
}

// ReadBack counts tried, once per value and way of writing, and Lose counts lost. A failed write
// is marked so that ReadBack does not report it a second time, which keeps lost from exceeding
// tried.
struct Tally {
    int tried = 0;
    int lost = 0;
    std::vector<std::string> losses;

    // Keeps the count and the list in step. A line reads, for example, "sqlite, BIT, B 1, AddNew:
    // row not found".
    void Lose(const std::string& engine, const Case& c, const Value& v, const std::string& how,
              const std::string& why)
    {
        ++lost;
        losses.push_back(engine + ", " + c.column + ", " + v.label + ", " + how + ": " + why);
    }
};

std::string Describe(const Thrown& t)
{
    return t.kind + " " + t.state + " " + t.message.substr(0, 200);
}

// Writes each value into its own row: ids from 1 by parameters, from 100001
// by AddNew, from 200001 by Edit of a row that held NULL.
const long kAddNewBase = 100000;
// Must stay the highest base: WriteByEdit finds its rows by id > kEditBase alone, so ids of
// another way above it would be edited too. The gaps also limit a case to 100,000 values.
const long kEditBase = 200000;

// Uses a new recordset for each value, so a write that throws leaves no state behind for the next
// one.
void WriteByParameters(CDatabase& db, const std::string& table, const Case& c, Tally& tally,
                       const std::string& engine, std::vector<bool>& failed)
{
    for (size_t i = 0; i < c.values.size(); ++i) {
        const Value& v = c.values[i];
        // A NULL has no kind to declare and gets a bare "?"; other values name theirs, so a short
        // is sent as "?I".
        const std::string marker = v.letter == 'N' ? "?" : std::string("?") + v.letter;
        const Thrown t = Capture([&] {
            CRowvane rs(&db);
            // Parameters count from zero in the order of the markers: 0 is the id, 1 the value.
            // Both are set before Open, because Open runs the INSERT.
            rs.Param(0) = static_cast<long>(i + 1);
            Put(rs.Param(1), v);
            rs.Open(CRecordset::forwardOnly,
                    ("INSERT INTO " + table + " (id, c) VALUES (?L, " + marker + ")").c_str(),
                    CRecordset::executeDirect);
            rs.Close();
        });
        if (t.kind != "none") {
            failed[i] = true;
            tally.Lose(engine, c, v, "parameter", "write threw " + Describe(t));
        }
    }
}

// One recordset takes all the values, unlike in WriteByParameters. If it cannot be opened, the
// failure is recorded for each value, so the totals still cover them.
void WriteByAddNew(CDatabase& db, const std::string& table, const Case& c, Tally& tally,
                   const std::string& engine, std::vector<bool>& failed)
{
    CRowvane rs(&db);
    const Thrown opened = Capture([&] {
        rs.Open(CRecordset::dynaset, ("SELECT id, c FROM " + table).c_str(), CRecordset::none);
    });
    for (size_t i = 0; i < c.values.size(); ++i) {
        const Value& v = c.values[i];
        if (opened.kind != "none") {
            failed[i] = true;
            tally.Lose(engine, c, v, "AddNew", "open threw " + Describe(opened));
            continue;
        }
        const Thrown t = Capture([&] {
            rs.AddNew();
            rs.Field(0) = static_cast<long>(kAddNewBase + i + 1);
            Put(rs.Field(1), v);
            rs.Update();
        });
        if (t.kind != "none") {
            failed[i] = true;
            tally.Lose(engine, c, v, "AddNew", "write threw " + Describe(t));
            // Ends the edit that the failed write may have left pending, before the next AddNew.
            // Capture is used only to swallow an exception from the cancel itself, so the loop
            // goes on.
            Capture([&] { rs.CancelUpdate(); });
        }
    }
}

void WriteByEdit(CDatabase& db, const std::string& table, const Case& c, Tally& tally,
                 const std::string& engine, std::vector<bool>& failed)
{
    // The rows must exist before the recordset is opened over them. Leaving c out of the INSERT
    // makes it NULL, so a value found there later can only come from the edit.
    for (size_t i = 0; i < c.values.size(); ++i)
        Exec(db, "INSERT INTO " + table + " (id) VALUES (" + std::to_string(kEditBase + i + 1) + ")");
    CRowvane rs(&db);
    const Thrown opened = Capture([&] {
        // The order by id puts the row made for the first value first, in line with the ids
        // ReadBack asks for.
        rs.Open(CRecordset::dynaset,
                ("SELECT id, c FROM " + table + " WHERE id > " + std::to_string(kEditBase) + " ORDER BY id").c_str(),
                CRecordset::none);
    });
    for (size_t i = 0; i < c.values.size(); ++i) {
        const Value& v = c.values[i];
        const Thrown t = Capture([&] {
            if (opened.kind != "none")
                return;
            rs.Edit();
            Put(rs.Field(1), v);
            rs.Update();
            rs.MoveNext();
        });
        // A failed open comes first, since the lambda then returned without doing anything and t
        // says "none".
        const Thrown& first = opened.kind != "none" ? opened : t;
        if (first.kind != "none") {
            failed[i] = true;
            tally.Lose(engine, c, v, "Edit", "write threw " + Describe(first));
        }
    }
}

// Finds value i under id base + i + 1, the numbering the writers use; rows written by parameters
// have base 0. A new query per value keeps one failed read from hiding the others.
void ReadBack(CDatabase& db, const std::string& table, const Case& c, long base, const char* how,
              Tally& tally, const std::string& engine, const std::vector<bool>& failed)
{
    for (size_t i = 0; i < c.values.size(); ++i) {
        // Counted before the check for failed writes, so that tried includes them.
        ++tally.tried;
        if (failed[i])
            continue;  // already counted as lost
        const Value& v = c.values[i];
        std::string why;
        const Thrown t = Capture([&] {
            CRowvane rs(&db);
            rs.Param(0) = static_cast<long>(base + i + 1);
            rs.Open(CRecordset::forwardOnly, ("SELECT c FROM " + table + " WHERE id = ?L").c_str(),
                    CRecordset::readOnly);
            if (rs.IsEOF())
                why = "row not found";
            else if (!Matches(rs.Field(0), v, c.part, c.digits, why) && why.empty())
                why = "differs";
        });
        // Replaces any reason set before the exception, so the loss line names the exception.
        if (t.kind != "none")
            why = "read threw " + Describe(t);
        if (!why.empty())
            tally.Lose(engine, c, v, how, why);
    }
}

// Must return void, because ASSERT_EQ leaves the function with a plain return. An engine that
// cannot be reached therefore fails the test but does not stop the caller from trying the next
// one.
void RunEngine(const Engine& engine, const std::vector<Case>& cases, Tally& tally)
{
    std::unique_ptr<CDatabase> db;
    const Thrown connected = Capture([&] { db = Connect(engine.connect); });
    ASSERT_EQ(connected.kind, "none") << engine.name << ": " << Describe(connected);
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        const std::string table = "rt_" + std::to_string(k);
        // Clears a table that an interrupted run may have left; a failure is ignored here, while
        // one in the CREATE below is not.
        Exec(*db, "DROP TABLE IF EXISTS " + table, true);
        Exec(*db, "CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, c " + c.column + ")");
        // One set of flags per way of writing, all false at first, so a value that fails as a
        // parameter is still read back from its AddNew and Edit rows.
        std::vector<bool> failedParam(c.values.size()), failedAddNew(c.values.size()),
            failedEdit(c.values.size());
        WriteByParameters(*db, table, c, tally, engine.name, failedParam);
        WriteByAddNew(*db, table, c, tally, engine.name, failedAddNew);
        WriteByEdit(*db, table, c, tally, engine.name, failedEdit);
        ReadBack(*db, table, c, 0, "parameter", tally, engine.name, failedParam);
        ReadBack(*db, table, c, kAddNewBase, "AddNew", tally, engine.name, failedAddNew);
        ReadBack(*db, table, c, kEditBase, "Edit", tally, engine.name, failedEdit);
        Exec(*db, "DROP TABLE " + table, true);
    }
}

TEST(RoundTrip, EveryValueTypeIntoEveryColumnTypeComesBackUnchanged)
{
    // Must live through the loop: it owns the temporary SQLite database, and All() returns a
    // reference to its list.
    Engines engines;
    Tally total;
    std::ostringstream perEngine;
    for (const Engine& engine : engines.All()) {
        // Counted per engine for its part of the printed line, then added to the total.
        Tally tally;
        RunEngine(engine, CasesOf(engine), tally);
        perEngine << "; " << engine.name << ": tried " << tally.tried << ", lost " << tally.lost;
        total.tried += tally.tried;
        total.lost += tally.lost;
        total.losses.insert(total.losses.end(), tally.losses.begin(), tally.losses.end());
    }
    // Each engine's part begins with "; ", and substr(2) drops the first of these. This needs at
    // least one engine in the list, as substr throws on an empty string.
    printf("round trip: values tried %d, values lost %d (%s)\n", total.tried, total.lost,
           perEngine.str().substr(2).c_str());
    // ADD_FAILURE does not end the test, so all losses are listed and not just the first.
    for (const std::string& loss : total.losses)
        ADD_FAILURE() << "lost: " << loss;
    EXPECT_EQ(total.lost, 0);
}

}  // namespace
}  // namespace reliability
