// Field access of CTabbedString against a plain split of the same text, and
// rows written as tabbed lines read back field by field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <rowvane/Rowvane.h>

using Rowvane::CQueryVariant;
using Rowvane::CTabbedString;

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == '\t')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

bool IsOutOfRange(const CTabbedString& line, int n)
{
    try {
        CTabbedString copy(line);
        copy[n];
    } catch (CQueryVariant::eException e) {
        return e == CQueryVariant::eOutOfRange;
    }
    return false;
}

// The first 64 fields and the last 3, both neighbours of the range and a
// negative index.
void CheckFields(CTabbedString& line, const std::string& text)
{
    const std::vector<std::string> fields = Split(text);
    const int count = static_cast<int>(fields.size());
    for (int n = 0; n < count; n = (n == 63 && count > 67) ? count - 3 : n + 1) {
        CTabbedString field = line[n];
        Check(std::string(static_cast<const char*>(field)) == fields[n]);
        Check(field.GetLength() == static_cast<int>(fields[n].size()));
        Check(line.IsNull(n) == (fields[n] == "<NULL>" ? 1 : 0));
        Check(std::string(static_cast<const char*>(field[0])) == fields[n]);
    }
    Check(IsOutOfRange(line, count));
    Check(IsOutOfRange(line, count + 7));
    Check(line[-1].GetLength() == 0);
    Check(line.IsNull(-1) == 0);
    Check((line == SQL_NULL) == (text == "<NULL>" ? 1 : 0));
    Check((line != SQL_NULL) == (text == "<NULL>" ? 0 : 1));
    Check((SQL_NULL == line) == (line == SQL_NULL));
}

// Texts without tabs and nulls written as a row come back as the same fields.
void CheckRowLine(const std::vector<std::string>& fields, const std::vector<bool>& nulls)
{
    CQueryVariant row;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (nulls[i])
            row[static_cast<int>(i)] = SQL_NULL;
        else
            row[static_cast<int>(i)] = fields[i].c_str();
    }
    CTabbedString line;
    line = row;
    for (size_t i = 0; i < fields.size(); ++i) {
        const int n = static_cast<int>(i);
        const bool isNull = nulls[i] || fields[i] == "<NULL>";
        Check(line.IsNull(n) == (isNull ? 1 : 0));
        if (!nulls[i])
            Check(std::string(static_cast<const char*>(line[n])) == fields[i]);
    }
    Check(IsOutOfRange(line, static_cast<int>(fields.size())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* chars = reinterpret_cast<const char*>(data);
    // The whole input, NULs included: must not crash whatever it holds.
    CTabbedString raw(chars, static_cast<int>(size));
    for (int n = -1; n < 4; ++n) {
        try {
            raw.IsNull(n);
            raw[n];
        } catch (CQueryVariant::eException) {
        }
    }

    // The text up to the first NUL, as a C string.
    const std::string text(chars, strnlen(chars, size));
    CTabbedString line(text.c_str());
    CheckFields(line, text);
    CTabbedString assigned;
    assigned = line;
    CheckFields(assigned, text);

    // The same text read as fields of a row; a field starting with '\x01' is null.
    std::vector<std::string> fields = Split(text);
    std::vector<bool> nulls;
    for (std::string& f : fields) {
        nulls.push_back(!f.empty() && f[0] == '\x01');
    }
    if (fields.size() < 128)
        CheckRowLine(fields, nulls);
    return 0;
}
