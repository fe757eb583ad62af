/*
 * Lays out rows as an aligned text table for a terminal. After Begin has set the columns, the
 * cells of a row go through Add, which cuts them and measures them in terminal columns, and EndRow
 * closes the row. The first rows are held back in m_held to find the widths; Layout then writes
 * the header and those rows and fixes the widths, and later rows go straight out. End must follow
 * the last row, since a short table is still held until then. AppendDisplayText does the measuring
 * for headers and cells alike.
 */
#include "cli/TableOutput.h"

#include <clocale>
#include <cstdio>
#include <cwchar>
#include <locale.h>

#include "cli/ValueText.h"

namespace cli {

namespace {

const char kCutSign[] = "\xE2\x80\xA6";  // U+2026, one column wide

bool IsNumberType(short sqlType)
{
    switch (sqlType) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: return true;
    default: return false;
    }
}

// The length of the UTF-8 sequence at text[i] and its code point; 0 when
// the bytes there are not one (a stray, overlong or cut sequence).
size_t DecodeUtf8(std::string_view text, size_t i, char32_t& cp)
{
    const unsigned char b = static_cast<unsigned char>(text[i]);
    size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    if (n == 0 || i + n > text.size())
        return 0;
    // The mask keeps the payload bits of the first byte. For E2 80 A6, n is 3 and the mask 0x0F:
    // cp goes from 2 to 0x80 and then to 0x2026.
    cp = b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    // The smallest code point that needs n bytes, indexed by n. E0 80 80 decodes to 0, below
    // 0x800, and is refused as overlong; surrogates are refused as well.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

// Terminal columns of a code point beyond ASCII; -1 when it does not print.
int CodePointWidth(char32_t cp)
{
    // Made once and kept, because wcwidth answers by the current locale and the program's own may
    // not be UTF-8. uselocale switches the calling thread alone, and the previous locale is put
    // back right after.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (cp < 0xA0)
        return -1;
    // Without that locale every such character is taken as one column wide.
    if (!utf8)
        return 1;
    const locale_t previous = uselocale(utf8);
    const int width = wcwidth(static_cast<wchar_t>(cp));
    uselocale(previous);
    return width;
}

// The next piece of text at text[i]: what shows and its width; returns the bytes it takes.
size_t NextPiece(std::string_view text, size_t i, char (&escape)[8], std::string_view& shown, size_t& width)
{
    // shown may point into escape, so it holds only until the next call with the same buffer.
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x7F) {
        shown = text.substr(i, 1);
        width = 1;
        return 1;
    }
    const char* named = b == '\t' ? "\\t" : b == '\n' ? "\\n" : b == '\r' ? "\\r" : nullptr;
    if (named) {
        shown = named;
        width = 2;
        return 1;
    }
    // Other control bytes, bytes that do not decode and characters that do not print end up as a
    // four-column escape: 0x1B shows as \x1b and does not act on the terminal. One byte is used
    // up, so reading goes on at the next. A width of 0, as for a combining mark, is valid and
    // passes through.
    char32_t cp = 0;
    const size_t n = b >= 0x80 ? DecodeUtf8(text, i, cp) : 0;
    const int cpWidth = n ? CodePointWidth(cp) : -1;
    if (cpWidth >= 0) {
        shown = text.substr(i, n);
        width = static_cast<size_t>(cpWidth);
        return n;
    }
    std::snprintf(escape, sizeof escape, "\\x%02x", b);
    shown = escape;
    width = 4;
    return 1;
}

}  // namespace

// Tracks the longest prefix with a column to spare, so a cut never has to measure backwards. With
// maxWidth 4, "abcd" fits and returns 4; "abcde" overflows at 'e', goes back to "abc" and becomes
// "abc…", also 4 wide. maxWidth must be at least 1 to hold the sign. Text already in out is left
// alone, since fitLength begins at its end.
size_t AppendDisplayText(std::string& out, std::string_view text, size_t maxWidth)
{
    const size_t start = out.size();
    size_t width = 0;
    size_t fitLength = start, fitWidth = 0;  // the longest prefix that leaves room for the sign
    char escape[8];
    for (size_t i = 0; i < text.size();) {
        std::string_view shown;
        size_t pieceWidth = 0;
        i += NextPiece(text, i, escape, shown, pieceWidth);
        if (width + pieceWidth > maxWidth) {
            out.resize(fitLength);
            out += kCutSign;
            return fitWidth + 1;
        }
        out.append(shown);
        width += pieceWidth;
        if (width + 1 <= maxWidth) {
            fitLength = out.size();
            fitWidth = width;
        }
    }
    return width;
}

TableWriter::TableWriter(Output& out, const Options& opts)
    : m_out(out), m_null(opts.null), m_libraryReals(opts.digits >= 0), m_libraryDates(!opts.dateFormat.empty())
{
}

void TableWriter::Begin(Rowvane::CRowvane& rs)
{
    std::vector<std::string> names;
    std::vector<bool> right;
    // Cleared because the types belong to one recordset, and Row takes the number of cells from
    // them.
    m_types.clear();
    for (int i = 0; i < rs.GetODBCFieldCount(); ++i) {
        names.push_back(rs.Column(i).Name());
        m_types.push_back(rs.Column(i).SQLType());
        right.push_back(IsNumberType(m_types.back()));
    }
    Begin(names, right);
}

void TableWriter::Begin(const std::vector<std::string>& names, const std::vector<bool>& rightAligned)
{
    m_names.clear();
    m_widths.clear();
    for (const std::string& name : names) {
        Shown shown;
        shown.width = AppendDisplayText(shown.text, name, kMaxColumnWidth);
        // At least 1, so that a column with an empty name has room for the cut sign.
        m_widths.push_back(std::max<size_t>(shown.width, 1));
        m_names.push_back(std::move(shown));
    }
    // An empty list means that all columns are aligned left. Otherwise it needs one entry per
    // name, as WriteLine indexes it by column.
    m_right = rightAligned.empty() ? std::vector<bool>(names.size(), false) : rightAligned;
    m_held.clear();
    m_row.clear();
    m_laidOut = false;
    m_rows = 0;
}

void TableWriter::Row(Rowvane::CRowvane& rs)
{
    for (size_t i = 0; i < m_types.size(); ++i)
        AddValue(rs.Field(static_cast<int>(i)), m_types[i], i);
    EndRow();
}

// Builds a whole table of one row, with the columns ?1, ?2 and so on. It calls Begin and End
// itself, so it must not be used while another table is open in the same writer: the rows held
// would be lost.
void TableWriter::Params(Rowvane::CRowvane& rs)
{
    Rowvane::CQueryVariant& params = rs.Params();
    std::vector<std::string> names;
    for (int i = 0; i < params.Columns(); ++i)
        names.push_back("?" + std::to_string(i + 1));
    Begin(names);
    for (int i = 0; i < params.Columns(); ++i)
        AddValue(params[i], SQL_TIMESTAMP, static_cast<size_t>(i));
    EndRow();
    End();
}

void TableWriter::AddValue(Rowvane::CQueryVar& value, short sqlType, size_t column)
{
    const DWORD type = value.m_dwType;
    if (type == DBVT_NULL) {
        AddNull(column);
    } else if (type == DBVT_STRING) {
        // The length is passed along, so a NUL inside the string does not end the cell.
        Add({static_cast<const char*>(*value.m_pstring), static_cast<size_t>(value.m_pstring->GetLength())}, column);
    } else if ((m_libraryReals && (type == DBVT_SINGLE || type == DBVT_DOUBLE)) ||
               (m_libraryDates && type == DBVT_DATE)) {
        Add(static_cast<const char*>(value), column);
    } else {
        m_scratch.clear();
        AppendValue(m_scratch, value, sqlType);
        Add(m_scratch, column);
    }
}

void TableWriter::Row(const std::vector<Cell>& cells)
{
    for (size_t i = 0; i < cells.size(); ++i) {
        if (cells[i])
            Add(*cells[i], i);
        else
            AddNull(i);
    }
    EndRow();
}

void TableWriter::Add(std::string_view text, size_t column)
{
    Shown shown;
    // Before the layout a cell may grow up to kMaxColumnWidth; afterwards it is cut to the width
    // its column got. The cell is appended to m_row, so a row's cells must be added in column
    // order, one for each column.
    shown.width = AppendDisplayText(shown.text, text, m_laidOut ? m_widths[column] : kMaxColumnWidth);
    m_row.push_back(std::move(shown));
}

void TableWriter::AddNull(size_t column) { Add(m_null, column); }

void TableWriter::EndRow()
{
    ++m_rows;
    // With the header out, the widths can no longer change, so the row is written at once and not
    // kept.
    if (m_laidOut) {
        WriteLine(m_row.data(), false);
        m_row.clear();
        return;
    }
    for (size_t i = 0; i < m_row.size(); ++i)
        m_widths[i] = std::max(m_widths[i], m_row[i].width);
    for (Shown& cell : m_row)
        m_held.push_back(std::move(cell));
    m_row.clear();
    // Caps the number of rows held in memory; a wider value in a later row is cut instead of
    // widening its column.
    if (m_rows == kLayoutRows)
        Layout();
}

// The header, the rule under it and the rows held; the widths stay from here on.
void TableWriter::Layout()
{
    WriteLine(m_names.data(), true);
    WriteRule();
    // m_held is one flat list, so row k starts at k times the number of columns.
    for (size_t at = 0; at < m_held.size(); at += m_names.size())
        WriteLine(m_held.data() + at, false);
    m_held.clear();
    m_laidOut = true;
}

// " a | b " cells padded to their widths; a header centred, numbers to the right.
void TableWriter::WriteLine(const Shown* cells, bool header)
{
    std::string& buffer = m_out.Buffer();
    for (size_t i = 0; i < m_names.size(); ++i) {
        // Cannot go below zero: cells held have already widened their column in EndRow, and later
        // ones were cut to it in Add. In a column 5 wide the header "id" has pad 3, with 1 blank
        // before it and 2 after; the number 42 gets all 3 before it.
        const size_t pad = m_widths[i] - cells[i].width;
        const size_t before = header ? pad / 2 : m_right[i] ? pad : 0;
        const bool last = i + 1 == m_names.size();
        buffer += i ? "| " : " ";
        buffer.append(before, ' ');
        buffer += cells[i].text;
        // The last cell gets no blanks after it, so the lines carry no padding at their end.
        if (!last)
            buffer.append(pad - before + 1, ' ');
    }
    buffer += '\n';
    m_out.Spill();
}

void TableWriter::WriteRule()
{
    std::string& buffer = m_out.Buffer();
    for (size_t i = 0; i < m_widths.size(); ++i) {
        if (i)
            buffer += '+';
        // The 2 stands for the blank on either side of a cell, which puts each '+' right under a
        // '|'.
        buffer.append(m_widths[i] + 2, '-');
    }
    buffer += '\n';
}

void TableWriter::End()
{
    // A table with fewer than kLayoutRows rows is still held here. One without rows gets its
    // header and rule from this call too.
    if (!m_laidOut)
        Layout();
    m_out.Buffer() += m_rows == 1 ? "(1 row)\n" : "(" + std::to_string(m_rows) + " rows)\n";
    m_out.Flush();
}

}  // namespace cli
