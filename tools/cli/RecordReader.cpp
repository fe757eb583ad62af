#include "cli/RecordReader.h"
#include "cli/TextParse.h"

#include <algorithm>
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
    if (m_recordLine == 0)
        SkipBom();
    m_recordLine = m_line;
    return m_format == Format::Csv ? NextCsv(fields) : NextTsv(fields);
}

// A UTF-8 byte order mark at the very start of the input is no part of
// the first field.
void RecordReader::SkipBom()
{
    if (m_at == m_size && !Fill())
        return;
    if (m_size - m_at >= 3 && std::memcmp(&m_buffer[m_at], "\xEF\xBB\xBF", 3) == 0)
        m_at += 3;
}

// Fields split at tabs up to a newline (a CR before it dropped); a
// backslash takes the byte after it into the field, a tab or a newline
// too. A field equal to the NULL marker is NULL, any other is unescaped.
bool RecordReader::NextTsv(std::vector<Field>& fields)
{
    if (m_at == m_size && !Fill())
        return false;
    size_t n = 0;
    bool escapedEnd = false;  // the field's last byte came after a backslash
    for (int c = '\t'; c == '\t';) {
        std::string& text = Start(fields, n++).text;
        escapedEnd = false;
        for (;;) {
            const size_t before = text.size();
            c = AppendUntil(text, [](char ch) { return ch == '\t' || ch == '\n' || ch == '\\'; });
            escapedEnd = escapedEnd && text.size() == before;
            if (c != '\\')
                break;
            text += '\\';
            const int next = Peek();
            if (next == EOF)
                break;
            text += static_cast<char>(next);
            ++m_at;
            m_line += next == '\n';
            escapedEnd = true;
        }
    }
    ++m_line;
    fields.resize(n);
    std::string& last = fields[n - 1].text;
    if (!escapedEnd && !last.empty() && last.back() == '\r')
        last.pop_back();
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
    if (m_at == m_size && !Fill())
        return false;
    size_t n = 0;
    Field* field = &Start(fields, n);
    bool quoted = false;
    for (;;) {
        int c = AppendUntil(field->text, [](char ch) { return ch == ',' || ch == '"' || ch == '\n' || ch == '\r'; });
        if (c == '"') {
            quoted = true;
            ReadQuoted(field->text);
            continue;
        }
        if (c == '\r') {
            c = Peek();
            if (c != '\n' && c != EOF) {
                field->text += '\r';
                continue;
            }
            m_at += c == '\n';
        }
        field->null = !quoted && field->text == m_null;
        if (c != ',')
            break;
        field = &Start(fields, ++n);
        quoted = false;
    }
    ++m_line;
    fields.resize(n + 1);
    return true;
}

// Reads a quoted run up to its closing quote, after the opening one.
void RecordReader::ReadQuoted(std::string& text)
{
    for (;;) {
        const size_t from = text.size();
        int c = AppendUntil(text, [](char ch) { return ch == '"'; });
        m_line += std::count(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), '\n');
        if (c == EOF)
            throw RecordError("line " + std::to_string(m_recordLine) + ": a quoted field is not closed");
        if (Peek() != '"')
            return;
        ++m_at;
        text += '"';
    }
}

}  // namespace cli
