/*
** Tabbed strings: CTabbedString made from a row or a recordset, and read
** field by field.
*/
#include "rowvane/TabbedString.h"

#include <algorithm>
#include <cstring>

#include "Shared.h"
#include "rowvane/Recordset.h"
#include "rowvane/Row.h"

namespace {

bool IsNullMarker(const CString& text)
{
    return text.GetLength() == Rowvane::kNullMarkerLength &&
           std::memcmp(static_cast<const char*>(text), Rowvane::kNullMarker, Rowvane::kNullMarkerLength) == 0;
}

}  /* namespace */

namespace Rowvane {

CTabbedString::CTabbedString()
{
}

CTabbedString::CTabbedString(const CString& text) : CString(text)
{
}

CTabbedString::CTabbedString(char ch, int repeat) : CString(ch, repeat)
{
}

CTabbedString::CTabbedString(const char* text, int length) : CString(text, length)
{
}

CTabbedString::CTabbedString(const unsigned char* text) : CString(text)
{
}

CTabbedString::CTabbedString(const unsigned short* text) : CString(text)
{
}

CTabbedString::CTabbedString(const char* text) : CString(text)
{
}

CTabbedString::CTabbedString(const CTabbedString& other) : CString(other)
{
}

CTabbedString::~CTabbedString()
{
}

CTabbedString& CTabbedString::operator=(const CTabbedString& other)
{
    CString::operator=(other);
    return *this;
}

/* The row's values are only read: their own text buffers are not touched. */
CTabbedString& CTabbedString::operator=(CQueryVariant& row)
{
    Join(row, static_cast<unsigned short>(row.m_values.GetSize()));
    return *this;
}

/*
** Texts go in as they are; other values are formatted with their own
** digits and pattern into one buffer per thread that serves every line, so
** that the values' own text buffers stay as they were and nothing is
** allocated once the buffers have grown.
*/
void CTabbedString::Join(CQueryVariant& row, unsigned short n)
{
    thread_local CString s_strText;
    CString& text = s_strText;  /* one look-up of the thread's buffer per line */
    Empty();
    for (unsigned short i = 0; i < n; ++i) {
        AppendField(row[i], text);
        if (i + 1 < n)
            *this += '\t';
    }
}

void CTabbedString::AppendField(CQueryVar& value, CString& text)
{
    if (value.IsNull()) {
        *this += kNullMarker;
        return;
    }
    if (value.m_dwType == DBVT_STRING) {
        *this += *value.m_pstring;
        return;
    }
    value.TextInto(text);
    *this += text;
}

CTabbedString CTabbedString::operator[](int n) const
{
    if (n < 0)
        return CTabbedString();
    const char* text = *this;
    const char* end = text + GetLength();
    const char* start = text;
    for (int k = 0; k < n; ++k) {
        const void* tab = std::memchr(start, '\t', static_cast<size_t>(end - start));
        if (tab == nullptr)
            throw CQueryVariant::eOutOfRange;
        start = static_cast<const char*>(tab) + 1;
    }
    const void* tab = std::memchr(start, '\t', static_cast<size_t>(end - start));
    const char* stop = tab ? static_cast<const char*>(tab) : end;
    return CTabbedString(start, static_cast<int>(stop - start));
}

int CTabbedString::IsNull(int n) const
{
    if (n < 0)
        return 0;
    return IsNullMarker((*this)[n]) ? 1 : 0;
}

int CTabbedString::operator==(CSQLNull&) const
{
    return IsNullMarker(*this) ? 1 : 0;
}

int CTabbedString::operator!=(CSQLNull&) const
{
    return IsNullMarker(*this) ? 0 : 1;
}

/*
** The line of the current record: one field per result column of the open
** result set, written as for a row.
*/
CTabbedString& CTabbedString::operator=(CRowvane& recordset)
{
    const int nColumns = recordset.IsOpen() ? recordset.GetODBCFieldCount() : 0;
    CQueryVariant& row = recordset.Fields();
    Join(row, static_cast<unsigned short>(std::max(0, std::min(nColumns, row.m_values.GetSize()))));
    return *this;
}


}  /* namespace Rowvane */
