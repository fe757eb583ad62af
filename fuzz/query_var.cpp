// Sequences of operations on values and rows, checked against a plain model
// of what each value must hold: typed assignments, SetNull, copies both ways,
// conversions, format settings, row growth and row copies.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <rowvane/Rowvane.h>

using Rowvane::CQueryVar;
using Rowvane::CQueryVariant;
using Rowvane::CTabbedString;

namespace {

// A new Model starts with this format, so a fresh CQueryVar must report exactly this text or the
// first CheckHolds on it fails.
const char* const kDefaultDateFormat = "%d/%m/%Y %H:%M";
// Slot numbers are taken from two-bit groups of the operation byte, so four slots use each group
// in full.
const int kSlots = 4;

// Calls abort rather than assert, so a failed check also ends the run in builds with NDEBUG.
void Check(bool ok)
{
    if (!ok)
        abort();
}

// Reads operands from the input; past its end every read gives 0.
class Input {
public:
    // Keeps only the pointer, so the bytes must outlive this object.
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_pos < m_size; }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint16_t Word()
    {
        // Read in a statement of its own: the order of two Byte() calls in one expression would be
        // unspecified. Bytes 0x34, 0x12 give 0x1234.
        const uint8_t low = Byte();
        return static_cast<uint16_t>(low | (Byte() << 8));
    }
    uint32_t Dword()
    {
        const uint32_t low = Word();
        return low | (static_cast<uint32_t>(Word()) << 16);
    }
    uint64_t Qword()
    {
        // Here the first half read is the high one, unlike in Word and Dword. A long therefore
        // fits 32 bits only if the first four bytes agree with the sign of the last four.
        const uint64_t high = Dword();
        return (high << 32) | Dword();
    }
    std::string Text(size_t maxLength)
    {
        // The length byte wraps at maxLength + 1: with a limit of 48, a byte of 50 gives one
        // character. The text can be shorter at the end of the input and can contain NULs, which
        // callers cut off through c_str().
        size_t n = Byte() % (maxLength + 1);
        std::string s;
        while (n-- && More())
            s += static_cast<char>(Byte());
        return s;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// What a value must hold.
struct Model {
    // Selects which of the fields below is compared. The others may keep leftovers of earlier
    // assignments, which is harmless because the checks don't rely on them.
    DWORD type = DBVT_NULL;
    int32_t scalar = 0;  // BOOL, UCHAR, SHORT and LONG, as stored
    float single = 0;
    double dbl = 0;
    std::string text;
    std::vector<uint8_t> binary;
    // Year, month, day, hour, minute, second, the order every comparison uses.
    int date[6] = {0, 0, 0, 0, 0, 0};
    // The digits and the date format are settings apart from the content: Assign leaves both
    // alone, so they must survive a change of type, while copying a value brings them along.
    short digits = 2;
    std::string dateFormat = kDefaultDateFormat;
};

std::vector<uint8_t> BinaryOf(const CLongBinary& lb)
{
    std::vector<uint8_t> bytes(lb.m_dwDataLength);
    // Returns before the lock, since an empty value need not have a block that locks to a non-null
    // pointer, which the Check below demands.
    if (bytes.empty())
        return bytes;
    const void* p = GlobalLock(lb.m_hData);
    Check(p != NULL);
    memcpy(bytes.data(), p, bytes.size());
    GlobalUnlock(lb.m_hData);
    return bytes;
}

// The storage kind, read through a member pointer formed in a derived class.
struct StorageOf : CQueryVar {
    // Naming the member through StorageOf satisfies the access rules for a derived class, yet the
    // resulting pointer applies to any CQueryVar, not just to a StorageOf object.
    static unsigned char Get(const CQueryVar& v) { return v.*(&StorageOf::m_nStorage); }
};

void CheckHolds(CQueryVar& v, const Model& m)
{
    Check(v.m_dwType == m.type);
    const unsigned char storage = StorageOf::Get(v);
    switch (m.type) {
    case DBVT_NULL:
        // A null value may have any of the four storage kinds: the model does not require that a
        // value set to null gives up the text, date or binary storage it had.
        Check(storage == CQueryVar::STORAGE_NONE || storage == CQueryVar::STORAGE_STRING ||
              storage == CQueryVar::STORAGE_DATE || storage == CQueryVar::STORAGE_BINARY);
        break;
    case DBVT_STRING:
        Check(storage == CQueryVar::STORAGE_STRING);
        break;
    case DBVT_DATE:
        Check(storage == CQueryVar::STORAGE_DATE);
        break;
    case DBVT_BINARY:
        Check(storage == CQueryVar::STORAGE_BINARY);
        break;
    default:
        // Scalars sit in the value itself, so a leftover storage kind from an earlier text, date
        // or binary is an error here.
        Check(storage == CQueryVar::STORAGE_NONE);
        break;
    }
    // IsNull must give exactly 1 or 0, and both SQL_NULL comparisons below must agree with it.
    Check(v.IsNull() == (m.type == DBVT_NULL ? 1 : 0));
    Check((v == SQL_NULL) == v.IsNull());
    Check((v != SQL_NULL) == !v.IsNull());
    Check(v.GetDecimalDigits() == m.digits);
    Check(m.dateFormat == v.GetDateFormat());
    switch (m.type) {
    case DBVT_BOOL:
        Check(v.m_boolVal == m.scalar);
        break;
    case DBVT_UCHAR:
        Check(v.m_chVal == static_cast<unsigned char>(m.scalar));
        break;
    case DBVT_SHORT:
        Check(v.m_iVal == static_cast<short>(m.scalar));
        break;
    case DBVT_LONG:
        Check(v.m_lVal == m.scalar);
        break;
    case DBVT_SINGLE:
        // Compares bits, not values: a NaN must match itself, and -0.0 must not pass for 0.0.
        Check(memcmp(&v.m_fltVal, &m.single, sizeof(float)) == 0);
        break;
    case DBVT_DOUBLE:
        Check(memcmp(&v.m_dblVal, &m.dbl, sizeof(double)) == 0);
        break;
    case DBVT_STRING:
        Check(v.m_pstring != NULL);
        // The length comes first, so that memcmp below stays within both texts.
        Check(v.m_pstring->GetLength() == static_cast<int>(m.text.size()));
        Check(memcmp(static_cast<const char*>(*v.m_pstring), m.text.data(), m.text.size()) == 0);
        break;
    case DBVT_BINARY:
        Check(v.m_pbinary != NULL);
        Check(BinaryOf(*v.m_pbinary) == m.binary);
        break;
    case DBVT_DATE: {
        const TIMESTAMP_STRUCT* d = v.m_pdate;
        Check(d != NULL);
        // Widened to int here and cut back to short below: a -1 stored in an unsigned 16-bit field
        // reads as 65535, while the model holds -1, and as shorts both are -1.
        const int got[6] = {d->year, d->month, d->day, d->hour, d->minute, d->second};
        for (int i = 0; i < 6; ++i)
            Check(static_cast<short>(got[i]) == static_cast<short>(m.date[i]));
        Check(d->fraction == 0);
        break;
    }
    default:
        break;
    }
}

// Numeric conversions follow the fixed matrix: a value converts or throws
// eTypeMismatch, and never changes.
template <typename T>
void CheckNumber(CQueryVar& v, bool allowed, T expected)
{
    try {
        // If the conversion throws although it is allowed, the handler's Check fails; if it
        // returns although it is not allowed, the next line does.
        T got = static_cast<T>(v);
        Check(allowed);
        // The byte comparison accepts a NaN that matches bit for bit; the == accepts equal values
        // with different bits, such as 0.0 and -0.0.
        Check(memcmp(&got, &expected, sizeof(T)) == 0 || got == expected);
    } catch (CQueryVar::eException e) {
        Check(!allowed && e == CQueryVar::eTypeMismatch);
    }
}

void CheckConversions(CQueryVar& v, const Model& m)
{
    const DWORD t = m.type;
    const int32_t s = m.scalar;
    const bool boolean = t == DBVT_BOOL, byte = t == DBVT_UCHAR, shrt = t == DBVT_SHORT,
               lng = t == DBVT_LONG;
    // A byte widens without sign and a short with it. For a type that is not a scalar this is
    // computed from a leftover number, but then the integer conversions are not allowed and the
    // result goes unused.
    const int32_t widened = byte ? static_cast<unsigned char>(s) : shrt ? static_cast<short>(s) : s;
    // A LONG converts to unsigned char by keeping its low byte, so 300 gives 44, yet it is refused
    // for short and float below.
    CheckNumber<unsigned char>(v, boolean || byte || shrt || lng, static_cast<unsigned char>(s));
    CheckNumber<int>(v, boolean || byte || shrt || lng, widened);
    CheckNumber<long>(v, boolean || byte || shrt || lng, widened);
    CheckNumber<short>(v, boolean || byte || shrt, static_cast<short>(widened));
    CheckNumber<float>(v, boolean || byte || shrt || t == DBVT_SINGLE,
                       t == DBVT_SINGLE ? m.single : static_cast<float>(widened));
    // A DOUBLE converts to double alone; every narrower target above refuses it.
    CheckNumber<double>(v, boolean || byte || shrt || lng || t == DBVT_SINGLE || t == DBVT_DOUBLE,
                        t == DBVT_DOUBLE   ? m.dbl
                        : t == DBVT_SINGLE ? static_cast<double>(m.single)
                                           : static_cast<double>(widened));
    try {
        CLongBinary& lb = v;
        // The reference must be to the value's own object, not to a copy.
        Check(t == DBVT_BINARY && &lb == v.m_pbinary);
    } catch (CQueryVar::eException e) {
        Check(t != DBVT_BINARY && e == CQueryVar::eTypeMismatch);
    }
    try {
        COleDateTime& d = v;
        Check(t == DBVT_DATE);
        // A date with an invalid status must still convert without throwing; only its fields go
        // uncompared.
        if (d.GetStatus() == COleDateTime::valid) {
            Check(d.GetYear() == m.date[0] && d.GetMonth() == m.date[1] && d.GetDay() == m.date[2]);
            Check(d.GetHour() == m.date[3] && d.GetMinute() == m.date[4] && d.GetSecond() == m.date[5]);
        }
    } catch (CQueryVar::eException e) {
        Check(t != DBVT_DATE && e == CQueryVar::eTypeMismatch);
    }
}

std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    // Two lower-case digits a byte, high half first: bytes 0x0A, 0xFF give "0x0aff".
    std::string s = "0x";
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

void CheckText(CQueryVar& v, const Model& m)
{
    char buf[64];
    const char* text = NULL;
    try {
        text = v;
    } catch (CQueryVariant::eException e) {
        // The one accepted failure: 32767 bytes still convert, to 2 + 2 * 32767 = 65536
        // characters, and 32768 bytes must throw. The exception belongs to CQueryVariant, although
        // a single value is converted.
        Check(m.type == DBVT_BINARY && m.binary.size() > 32767 && e == CQueryVariant::eTooLong);
        return;
    }
    Check(text != NULL);
    // The other side of the limit: a longer binary that converts without throwing is an error too.
    Check(!(m.type == DBVT_BINARY && m.binary.size() > 32767));
    switch (m.type) {
    case DBVT_BOOL:
        Check(strcmp(text, m.scalar ? "1" : "0") == 0);
        break;
    case DBVT_UCHAR:
        // A byte of 0 makes an empty string here, so the value's text must be empty as well.
        snprintf(buf, sizeof buf, "%c", static_cast<unsigned char>(m.scalar));
        Check(strcmp(text, buf) == 0);
        break;
    case DBVT_SHORT:
        snprintf(buf, sizeof buf, "%d", static_cast<short>(m.scalar));
        Check(strcmp(text, buf) == 0);
        break;
    case DBVT_LONG:
        snprintf(buf, sizeof buf, "%ld", static_cast<long>(m.scalar));
        Check(strcmp(text, buf) == 0);
        break;
    case DBVT_SINGLE:
    case DBVT_DOUBLE:
        // The setting can be any short, even negative. Outside 0 to 20 the text only has to be
        // non-null.
        if (m.digits >= 0 && m.digits <= 20) {
            const double d = m.type == DBVT_SINGLE ? m.single : m.dbl;
            // Measured first, because the length depends on the number: 1e308 with 20 digits takes
            // 309 + 1 + 20 = 330 characters, far more than buf holds. The 1 added is for the
            // ending NUL.
            std::vector<char> expected(static_cast<size_t>(snprintf(NULL, 0, "%.*f", m.digits, d)) + 1);
            snprintf(expected.data(), expected.size(), "%.*f", m.digits, d);
            Check(strcmp(text, expected.data()) == 0);
        }
        break;
    case DBVT_STRING:
        Check(m.text == text);
        break;
    case DBVT_BINARY:
        // For an empty binary, as for nulls and dates, only a non-null text is required.
        if (!m.binary.empty())
            Check(Hex(m.binary) == text);
        break;
    default:
        break;
    }
}

bool Same(CQueryVar& a, CQueryVar& b)
{
    // Must come first: the cases below dereference the pointer that belongs to a's type in both
    // values.
    if (a.m_dwType != b.m_dwType)
        return false;
    switch (a.m_dwType) {
    case DBVT_STRING:
        return *a.m_pstring == *b.m_pstring;
    case DBVT_BINARY:
        return BinaryOf(*a.m_pbinary) == BinaryOf(*b.m_pbinary);
    case DBVT_DATE:
        return memcmp(a.m_pdate, b.m_pdate, sizeof(TIMESTAMP_STRUCT)) == 0;
    case DBVT_NULL:
        return true;
    case DBVT_DOUBLE:
        return memcmp(&a.m_dblVal, &b.m_dblVal, sizeof(double)) == 0;
    default:
        // Reads the whole long even for BOOL, UCHAR, SHORT and SINGLE, so a copy must also carry
        // over any bytes beyond the narrower member.
        return a.m_lVal == b.m_lVal;
    }
}

std::vector<uint8_t> MakeBinary(Input& in)
{
    static const size_t lengths[] = {0, 1, 3, 17, 255, 1000, 32767, 32768};
    const uint8_t pick = in.Byte();
    // Picks below 0xF0 give 0 to 39 bytes; the top sixteen choose from the table. 0xF6 gives 32767
    // and 0xF7 gives 32768, the two sides of the text limit in CheckText.
    const size_t n = pick < 0xF0 ? pick % 40 : lengths[pick % 8];
    const uint8_t seed = in.Byte();
    std::vector<uint8_t> bytes(n);
    // The step of 131, modulo 256, makes neighbouring bytes differ, so shifted or cut data shows:
    // seed 1 gives 1, 132, 7.
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 131);
    return bytes;
}

void AssignBinary(CQueryVar& v, Model& m, const std::vector<uint8_t>& bytes)
{
    CLongBinary lb;
    lb.m_hData = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!bytes.empty()) {
        memcpy(GlobalLock(lb.m_hData), bytes.data(), bytes.size());
        GlobalUnlock(lb.m_hData);
    }
    lb.m_dwDataLength = static_cast<DWORD>(bytes.size());
    // lb ends with this function while v is checked again later, so v needs data of its own.
    v = lb;
    Check(BinaryOf(lb) == bytes);  // the source is left as it was
    m.type = DBVT_BINARY;
    m.binary = bytes;
}

COleDateTime MakeDate(Input& in, int (&fields)[6])
{
    int f[6];
    // Years run from 90 to 10089, past both ends of the 100 to 9999 that COleDateTime accepts.
    f[0] = 90 + in.Word() % 10000;
    // Remainders reach just past the valid ranges: month 0 to 13, day 0 to 32, hour 0 to 24,
    // minute and second 0 to 60. Invalid dates are thus part of the test.
    const int limits[5] = {14, 33, 25, 61, 61};
    for (int i = 0; i < 5; ++i)
        f[i + 1] = in.Byte() % limits[i];
    COleDateTime date(f[0], f[1], f[2], f[3], f[4], f[5]);
    // The model takes what the date object reports, not f, so for a refused date it holds the
    // values the getters return in that state.
    const int got[6] = {date.GetYear(), date.GetMonth(), date.GetDay(),
                        date.GetHour(), date.GetMinute(), date.GetSecond()};
    memcpy(fields, got, sizeof got);
    return date;
}

// Assigns the value of one operation to a value and its model.
void Assign(Input& in, uint8_t kind, CQueryVar& v, Model& m)
{
    // Kinds 0 to 10 have a case each; 11 falls to the default, the boolean.
    switch (kind % 12) {
    case 0: {
        const unsigned char c = in.Byte();
        v = c;
        m.type = DBVT_UCHAR;
        m.scalar = c;
        break;
    }
    case 1: {
        const int n = static_cast<int32_t>(in.Dword());
        v = n;
        m.type = DBVT_LONG;
        m.scalar = n;
        break;
    }
    case 2: {
        // A long wider than 32 bits is refused and the value keeps what it held.
        const long n = static_cast<long>(in.Qword());
        // Can hold only where long is wider than 32 bits. The model is left untouched on this
        // path, so the next CheckHolds proves that the old content survived.
        if (n != static_cast<int32_t>(n)) {
            bool bRefused = false;
            try {
                v = n;
            } catch (CQueryVar::eException) {
                bRefused = true;
            }
            Check(bRefused);
            break;
        }
        v = n;
        m.type = DBVT_LONG;
        m.scalar = n;
        break;
    }
    case 3: {
        const short n = static_cast<short>(in.Word());
        v = n;
        m.type = DBVT_SHORT;
        m.scalar = n;
        break;
    }
    case 4: {
        const uint32_t bits = in.Dword();
        float f;
        // Copying raw bits reaches every float pattern, including NaNs, infinities and denormals.
        memcpy(&f, &bits, sizeof f);
        v = f;
        m.type = DBVT_SINGLE;
        m.single = f;
        break;
    }
    case 5: {
        const uint64_t bits = in.Qword();
        double d;
        memcpy(&d, &bits, sizeof d);
        v = d;
        m.type = DBVT_DOUBLE;
        m.dbl = d;
        break;
    }
    case 6: {
        m.text = in.Text(48);
        v = m.text.c_str();
        // The value received the text only up to its first NUL, so the model is cut at the same
        // place.
        m.text = m.text.c_str();
        m.type = DBVT_STRING;
        break;
    }
    case 7: {
        COleDateTime date = MakeDate(in, m.date);
        v = date;
        m.type = DBVT_DATE;
        break;
    }
    case 8:
        AssignBinary(v, m, MakeBinary(in));
        break;
    case 9:
        v.SetNull();
        m.type = DBVT_NULL;
        break;
    case 10:
        v = SQL_NULL;
        m.type = DBVT_NULL;
        break;
    default: {
        // A boolean is written into the union of a value holding a scalar.
        v = 0;
        // The assignment of 0 must come first: it leaves a scalar without separate storage.
        // Changing only the tag of a value that held text would leave string storage under
        // DBVT_BOOL, which CheckHolds rejects.
        v.m_dwType = DBVT_BOOL;
        // Any 32-bit pattern is stored, not just 0 and 1; CheckText expects "1" for each nonzero
        // one.
        v.m_boolVal = static_cast<BOOL>(in.Dword());
        m.type = DBVT_BOOL;
        m.scalar = v.m_boolVal;
        break;
    }
    }
}

// Row operations: growth, copies between rows, texts, tabbed lines, settings.
void RowOp(Input& in, CQueryVariant& row, CQueryVariant& other, CQueryVar* slots, Model* models)
{
    switch (in.Byte() % 7) {
    case 0: {
        const int index = in.Byte() % 80;
        const int before = row.Columns();
        // Indexing past the end grows the row: with 3 columns, index 10 makes 11, while index 2
        // changes nothing.
        CQueryVar& v = row[index];
        Check(row.Columns() == (index >= before ? index + 1 : before));
        const int slot = in.Byte() % kSlots;
        v = slots[slot];
        Check(Same(v, slots[slot]));
        break;
    }
    case 1:
        other = row;
        // Checked before the loop, because other[i] would itself add a missing column and hide the
        // difference.
        Check(other.Columns() == row.Columns());
        for (int i = 0; i < row.Columns(); ++i)
            Check(Same(other[i], row[i]));
        break;
    case 2: {
        CStringArray texts;
        texts.SetSize(in.Byte() % 9);
        try {
            row = texts;
            // Whatever the two sizes were, they must agree after the assignment, unless it ended
            // in eTooLong.
            Check(texts.GetSize() == row.Columns());
        } catch (CQueryVariant::eException e) {
            Check(e == CQueryVariant::eTooLong);
        }
        break;
    }
    case 3: {
        CTabbedString line;
        try {
            line = row;
        } catch (CQueryVariant::eException e) {
            Check(e == CQueryVariant::eTooLong);
        }
        break;
    }
    case 4: {
        // Gives 0 to 23, and the setting must reach each column the row already has.
        const short digits = static_cast<short>(in.Byte() % 24);
        row.SetDecimalDigits(digits);
        for (int i = 0; i < row.Columns(); ++i)
            Check(row[i].GetDecimalDigits() == digits);
        break;
    }
    case 5: {
        const std::string format = in.Text(12).c_str();
        row.SetDateFormat(format.c_str());
        for (int i = 0; i < row.Columns(); ++i)
            Check(format == row[i].GetDateFormat());
        break;
    }
    default: {
        const int slot = in.Byte() % kSlots;
        // On an empty row, row[0] would add a column instead of reading one.
        if (row.Columns() > 0) {
            slots[slot] = row[0];
            models[slot].type = slots[slot].m_dwType;
            // Rebuild the model from the value just checked against the row.
            Check(Same(slots[slot], row[0]));
            // The copy must bring the settings of row[0] as well; the CheckHolds after this
            // operation compares the slot with them.
            models[slot].digits = row[0].GetDecimalDigits();
            models[slot].dateFormat = row[0].GetDateFormat();
            Model& m = models[slot];
            CQueryVar& v = slots[slot];
            // Refills only the field that the type selects. BOOL and LONG both come through
            // m_lVal; a null also ends there, but its scalar is not compared.
            if (m.type == DBVT_STRING)
                m.text.assign(static_cast<const char*>(*v.m_pstring), v.m_pstring->GetLength());
            else if (m.type == DBVT_BINARY)
                m.binary = BinaryOf(*v.m_pbinary);
            else if (m.type == DBVT_DATE) {
                const TIMESTAMP_STRUCT* d = v.m_pdate;
                const int f[6] = {d->year, d->month, d->day, d->hour, d->minute, d->second};
                memcpy(m.date, f, sizeof f);
            } else if (m.type == DBVT_SINGLE)
                m.single = v.m_fltVal;
            else if (m.type == DBVT_DOUBLE)
                m.dbl = v.m_dblVal;
            else
                m.scalar = m.type == DBVT_UCHAR ? v.m_chVal : m.type == DBVT_SHORT ? v.m_iVal : v.m_lVal;
        }
        break;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in(data, size);
    CQueryVar slots[kSlots];
    Model models[kSlots];
    CQueryVariant row;
    CQueryVariant other;
    while (in.More()) {
        // One byte chooses everything: its remainder by 10 the operation, bits 4 and 5 slot a,
        // bits 6 and 7 slot b. For example 0x53 is 83, so operation 3 with a = 1 and b = 1, which
        // assigns a slot to itself.
        const uint8_t op = in.Byte();
        const int a = (op >> 4) % kSlots;
        const int b = (op >> 6) % kSlots;
        switch (op % 10) {
        case 0:
        case 1:
        case 2:
            Assign(in, in.Byte(), slots[a], models[a]);
            break;
        case 3:
            slots[a] = slots[b];
            // The whole model is copied, settings included, so the target must take over the
            // source's digits and date format.
            models[a] = Model(models[b]);
            break;
        case 4: {
            CQueryVar copy(slots[b]);
            // The original is checked too: the loop at the end of this round finds a copy that
            // shares data with slots[b] once the copy has been changed or destroyed.
            Check(Same(copy, slots[b]));
            Model copied = models[b];
            CheckHolds(copy, copied);
            Assign(in, in.Byte(), copy, copied);  // changes the copy only
            CheckHolds(copy, copied);
            break;
        }
        case 5:
            // Conversions must leave the value as it was, which the loop at the end of the round
            // confirms.
            CheckConversions(slots[a], models[a]);
            CheckText(slots[a], models[a]);
            break;
        case 6: {
            const short digits = static_cast<short>(in.Word());
            // The setter returns the setting it replaces, so the model's old digits are compared
            // before they are overwritten.
            Check(slots[a].SetDecimalDigits(digits) == models[a].digits);
            models[a].digits = digits;
            break;
        }
        case 7: {
            const std::string format = in.Text(24).c_str();
            // Copied into a string at once, so the comparison does not depend on how long the
            // returned pointer stays valid.
            const std::string previous(slots[a].SetDateFormat(format.c_str()));
            Check(previous == models[a].dateFormat);
            models[a].dateFormat = format;
            break;
        }
        default:
            // Operations 8 and 9. The rows have no model of their own: RowOp checks them on the
            // spot against the slots or each other.
            RowOp(in, row, other, slots, models);
            break;
        }
        // Checks all slots, not just the one used, so an operation that disturbs another value is
        // caught in the same round.
        for (int i = 0; i < kSlots; ++i)
            CheckHolds(slots[i], models[i]);
    }
    return 0;
}
