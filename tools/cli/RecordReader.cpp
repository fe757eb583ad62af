#include "cli/RecordReader.h"

#include <cerrno>
#include <cstring>

namespace cli {

namespace {

// The field `n` of `fields`, emptied, growing the vector when needed.
Field& Start(std::vector<Field>& fields, size_t n)
{
    if (fields.size() <= n)
        fields.resize(n + 1);
    fields[n].text.clear();
    fields[n].null = false;
    return fields[n];
}

int OctalDigit(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

RecordReader::RecordReader(std::FILE* in, Format format, const std::string& null)
    : m_in(in), m_format(format), m_null(null), m_buffer(64 * 1024)
{
}

bool RecordReader::Fill()
{
    m_at = 0;
    m_size = std::fread(m_buffer.data(), 1, m_buffer.size(), m_in);
    if (m_size == 0 && std::ferror(m_in))
        throw RecordError(std::string("cannot read the input: ") + std::strerror(errno));
    return m_size > 0;
}

bool RecordReader::Next(std::vector<Field>& fields)
{
    m_recordLine = m_line;
    return m_format == Format::Csv ? NextCsv(fields) : NextTsv(fields);
}

// Fields split at tabs up to a newline (a CR before it dropped); a field
// equal to the NULL marker is NULL, any other is unescaped.
bool RecordReader::NextTsv(std::vector<Field>& fields)
{
    int c = Get();
    if (c == EOF)
        return false;
    size_t n = 0;
    Field* field = &Start(fields, n);
    for (; c != EOF && c != '\n'; c = Get()) {
        if (c == '\t')
            field = &Start(fields, ++n);
        else
            field->text += static_cast<char>(c);
    }
    ++m_line;
    fields.resize(n + 1);
    if (!fields[n].text.empty() && fields[n].text.back() == '\r')
        fields[n].text.pop_back();
    for (Field& f : fields) {
        if (f.text == m_null)
            f.null = true;
        else if (f.text.find('\\') != std::string::npos)
            Unescape(f.text);
    }
    return true;
}

// PostgreSQL's escapes: \b \f \n \r \t \v, \ and 1 to 3 octal digits, \x
// and 1 or 2 hex digits; a backslash before any other character is that
// character.
void RecordReader::Unescape(std::string& text)
{
    size_t out = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\' || i + 1 == text.size()) {
            text[out++] = c;
            continue;
        }
        c = text[++i];
        int value = 0, digit = OctalDigit(c);
        if (digit >= 0) {
            value = digit;
            for (int k = 0; k < 2 && i + 1 < text.size() && (digit = OctalDigit(text[i + 1])) >= 0; ++k, ++i)
                value = value * 8 + digit;
            text[out++] = static_cast<char>(value);
            continue;
        }
        if (c == 'x' && i + 1 < text.size() && HexDigit(text[i + 1]) >= 0) {
            value = HexDigit(text[++i]);
            if (i + 1 < text.size() && HexDigit(text[i + 1]) >= 0)
                value = value * 16 + HexDigit(text[++i]);
            text[out++] = static_cast<char>(value);
            continue;
        }
        switch (c) {
        case 'b': c = '\b'; break;
        case 'f': c = '\f'; break;
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        case 'v': c = '\v'; break;
        default: break;
        }
        text[out++] = c;
    }
    text.resize(out);
}

// Fields split at commas up to a newline outside quotes (a CR before it
// dropped); "" in quotes is one quote. An unquoted field equal to the NULL
// marker is NULL; a quoted one never is.
bool RecordReader::NextCsv(std::vector<Field>& fields)
{
    int c = Get();
    if (c == EOF)
        return false;
    size_t n = 0;
    Field* field = &Start(fields, n);
    bool quoted = false, inQuotes = false, pendingCr = false;
    for (;; c = Get()) {
        if (c == EOF) {
            if (inQuotes)
                throw RecordError("line " + std::to_string(m_recordLine) + ": a quoted field is not closed");
            break;
        }
        if (inQuotes) {
            if (c == '\n')
                ++m_line;
            if (c != '"') {
                field->text += static_cast<char>(c);
                continue;
            }
            int next = Get();
            if (next == '"') {
                field->text += '"';
                continue;
            }
            inQuotes = false;
            c = next;
            if (c == EOF)
                break;
        }
        if (c == '\n')
            break;
        if (pendingCr) {
            field->text += '\r';
            pendingCr = false;
        }
        if (c == '\r') {
            pendingCr = true;
        } else if (c == ',') {
            field->null = !quoted && field->text == m_null;
            field = &Start(fields, ++n);
            quoted = false;
        } else if (c == '"') {
            inQuotes = quoted = true;
        } else {
            field->text += static_cast<char>(c);
        }
    }
    ++m_line;
    field->null = !quoted && field->text == m_null;
    fields.resize(n + 1);
    return true;
}

}  // namespace cli
