/*
 * Turns result rows, column names, parameter values and ready-made texts into delimited lines
 * appended to the Output's buffer. Begin has to run for a result set before Row, which takes both
 * its column count and its SQL types from what Begin stored. Cells pass through Value or Field,
 * which apply the format's escaping, while Null writes the marker bare so that a reader can
 * recognise it. EndLine closes each record and is the one place that lets the buffer spill.
 */
#include "cli/RowWriter.h"

#include <cstdio>

namespace cli {

RowWriter::RowWriter(Output& out, const Options& opts)
    : m_out(out),
      m_format(opts.format),
      m_separator(opts.format == Format::Csv ? ',' : '\t'),
      m_null(opts.null),
      m_libraryReals(opts.digits >= 0),
      m_libraryDates(!opts.dateFormat.empty())
{
}

void RowWriter::Begin(Rowvane::CRowvane& rs)
{
    m_types.clear();
    for (int i = 0; i < rs.GetODBCFieldCount(); ++i)
        m_types.push_back(rs.Column(i).SQLType());
}

void RowWriter::Header(Rowvane::CRowvane& rs)
{
    for (int i = 0; i < rs.GetODBCFieldCount(); ++i) {
        Separator(i == 0);
        Field(rs.Column(i).Name());
    }
    EndLine();
}

void RowWriter::Row(Rowvane::CRowvane& rs)
{
    const int n = static_cast<int>(m_types.size());
    for (int i = 0; i < n; ++i) {
        Separator(i == 0);
        Value(rs.Field(i), m_types[static_cast<size_t>(i)]);
    }
    EndLine();
}

void RowWriter::Params(Rowvane::CRowvane& rs)
{
    Rowvane::CQueryVariant& params = rs.Params();
    for (int i = 0; i < params.Columns(); ++i) {
        Separator(i == 0);
        // A parameter has no result column to take an SQL type from, so SQL_TIMESTAMP is passed
        // for each one.
        Value(params[i], SQL_TIMESTAMP);
    }
    EndLine();
}

void RowWriter::Texts(const std::vector<std::optional<std::string>>& cells)
{
    for (size_t i = 0; i < cells.size(); ++i) {
        Separator(i == 0);
        if (cells[i])
            Field(*cells[i]);
        else
            Null();
    }
    EndLine();
}

void RowWriter::Value(Rowvane::CQueryVar& value, short sqlType)
{
    const DWORD type = value.m_dwType;
    if (type == DBVT_NULL) {
        Null();
        return;
    }
    if (type == DBVT_STRING) {
        // The length is passed explicitly, so a zero byte inside the string does not cut it short.
        Field({static_cast<const char*>(*value.m_pstring), static_cast<size_t>(value.m_pstring->GetLength())});
        return;
    }
    // With --digits or --date-format set, the text comes from the library's own conversion. It
    // goes through Field because a date format can put a separator or quote into it.
    if ((m_libraryReals && (type == DBVT_SINGLE || type == DBVT_DOUBLE)) || (m_libraryDates && type == DBVT_DATE)) {
        Field(static_cast<const char*>(value));
        return;
    }
    // PostgreSQL's text format writes bytea as \x and hex, its backslash escaped.
    if (type == DBVT_BINARY && m_format == Format::Tsv) {
        m_scratch.clear();
        AppendHex(m_scratch, *value.m_pbinary, "\\x");
        Field(m_scratch);
        return;
    }
    // Numbers, ISO dates and hex need no escape; only the NULL marker may
    // have to be told apart.
    std::string& buffer = m_out.Buffer();
    const size_t start = buffer.size();
    AppendValue(buffer, value, sqlType);
    if (m_format == Format::Text || !IsNullMarker(buffer, start))
        return;
    // The value was appended in place and matched the marker, so it is taken back and written
    // again through Field. With --null 0, the number 0 becomes "0" in quotes in csv and \060 in
    // tsv. The copy is needed because Field appends to the same buffer the text came from.
    m_scratch.assign(buffer, start, std::string::npos);
    buffer.resize(start);
    Field(m_scratch);
}

bool RowWriter::IsNullMarker(const std::string& buffer, size_t start) const
{
    return buffer.size() - start == m_null.size() && buffer.compare(start, m_null.size(), m_null) == 0;
}

void RowWriter::Null() { m_out.Buffer() += m_null; }

void RowWriter::EndLine()
{
    m_out.Buffer() += '\n';
    // Spilling only between records keeps offsets into the buffer, such as `start` in Value, valid
    // while a cell is written.
    m_out.Spill();
}

void RowWriter::Field(std::string_view text)
{
    std::string& buffer = m_out.Buffer();
    switch (m_format) {
    case Format::Text:
    case Format::Table: buffer.append(text); return;
    case Format::Tsv: Escaped(buffer, text); return;
    case Format::Csv: Quoted(buffer, text); return;
    }
}

// PostgreSQL's text format. A text that would read back as the NULL marker
// gets its first character as an octal escape, which reads as itself.
void RowWriter::Escaped(std::string& buffer, std::string_view text)
{
    const size_t start = buffer.size();
    size_t i = 0;
    while (i < text.size() && text[i] != '\\' && text[i] != '\t' && text[i] != '\n' && text[i] != '\r')
        ++i;
    buffer.append(text.substr(0, i));
    if (i < text.size())
        EscapedRest(buffer, text.substr(i));
    // The check is on the escaped form, since RecordReader compares a tsv field with the marker
    // before unescaping it. A text \N is already \\N here and no longer matches the marker \N.
    if (text.empty() || !IsNullMarker(buffer, start))
        return;
    buffer.resize(start);
    char octal[8];
    // With marker NA, the text NA becomes \116A. Three digits are always written so that a digit
    // following in the text is not read as part of the escape; the unsigned cast keeps bytes above
    // 127 to three digits.
    std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(text[0]));
    buffer += octal;
    EscapedRest(buffer, text.substr(1));
}

void RowWriter::EscapedRest(std::string& buffer, std::string_view text)
{
    size_t done = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char* escape = c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : nullptr;
        if (!escape)
            continue;
        buffer.append(text.substr(done, i - done));
        buffer.append(escape, 2);
        done = i + 1;
    }
    buffer.append(text.substr(done));
}

// RFC 4180, as PostgreSQL writes it: a field holding the separator, a
// quote, CR or LF, or one that equals the NULL marker, goes in quotes.
void RowWriter::Quoted(std::string& buffer, std::string_view text)
{
    const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos || text == m_null;
    if (!quote) {
        buffer.append(text);
        return;
    }
    buffer += '"';
    size_t done = 0;
    for (size_t q = text.find('"'); q != std::string_view::npos; q = text.find('"', q + 1)) {
        // The copied run includes the quote found, and the next line doubles it: a"b is written as
        // "a""b".
        buffer.append(text.substr(done, q + 1 - done));
        buffer += '"';
        done = q + 1;
    }
    buffer.append(text.substr(done));
    buffer += '"';
}

}  // namespace cli
