/*
 * Holds one ODBC catalog call as data, a function code and an array of optional string arguments,
 * so that it can be run on a statement or written out as text. The static builders rearrange their
 * parameters into the order the ODBC function expects; Describe and Execute then read the array by
 * position. An argument that was not given reaches the driver as a null pointer, which differs
 * from an empty string. Escaping of exact names waits until Execute, because the escape character
 * comes from the connection's driver.
 */
#include "platform/CatalogQuery.h"

#include "platform/Database.h"

namespace {

// Describe indexes this by m_nFunction, so the entries must stay in the order of the Function
// values.
const char* const kFunctionNames[] = {"", "SQLTables", "SQLColumns", "SQLPrimaryKeys",
                                      "SQLForeignKeys", "SQLProcedures"};

// The driver's search-pattern escape, empty when it has none.
CString SearchEscape(CDatabase& db)
{
    char text[8] = {0};
    SQLSMALLINT cb = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(db.m_hdbc, SQL_SEARCH_PATTERN_ESCAPE, text, sizeof text, &cb)))
        return CString();
    return CString(text);
}

// name as a pattern that matches only itself: each '%', '_' and escape
// character preceded by the escape. Unchanged when the driver has none.
CString EscapePattern(const CString& name, const CString& escape)
{
    // An escape of any length but one counts as none, so a '%' or '_' in the name then still acts
    // as a wildcard.
    if (escape.GetLength() != 1)
        return name;
    const char chEscape = escape[0];
    CString out;
    for (int i = 0; i < name.GetLength(); ++i) {
        const char ch = name[i];
        // With the escape '\', A_B becomes A\_B, and a backslash within the name is doubled.
        if (ch == '%' || ch == '_' || ch == chEscape)
            out += chEscape;
        out += ch;
    }
    return out;
}

// Doubles each quote inside the value, as an SQL literal does: it's becomes 'it''s'.
void AppendQuoted(CString& text, const CString& value)
{
    text += '\'';
    for (int i = 0; i < value.GetLength(); ++i) {
        if (value[i] == '\'')
            text += '\'';
        text += value[i];
    }
    text += '\'';
}

}  // namespace

CCatalogQuery::CCatalogQuery() : m_nFunction(none) {}

// The place in the list becomes the argument's index. A NULL still uses up its place, so the
// values after it keep theirs; the list must fit m_args.
CCatalogQuery::CCatalogQuery(Function nFunction, std::initializer_list<LPCTSTR> values)
    : m_nFunction(nFunction)
{
    int i = 0;
    for (LPCTSTR lpsz : values) {
        m_args[i].bGiven = lpsz != NULL;
        if (lpsz)
            m_args[i].strValue = lpsz;
        ++i;
    }
}

CCatalogQuery& CCatalogQuery::Exact(int nArgument)
{
    m_args[nArgument].bExact = true;
    return *this;
}

CCatalogQuery CCatalogQuery::Tables(LPCTSTR lpszNamePattern, LPCTSTR lpszTypes,
                                    LPCTSTR lpszSchemaPattern, LPCTSTR lpszCatalog)
{
    return CCatalogQuery(tables, {lpszCatalog, lpszSchemaPattern, lpszNamePattern, lpszTypes});
}

// SQLColumns takes its schema and table as patterns.
CCatalogQuery CCatalogQuery::Columns(LPCTSTR lpszTable, LPCTSTR lpszColumnPattern,
                                     LPCTSTR lpszSchema, LPCTSTR lpszCatalog)
{
    // Indexes 1 and 2 are the schema and the table: asking for table A_B must not also return the
    // columns of AXB. Index 3 stays a pattern for the caller.
    return CCatalogQuery(columns, {lpszCatalog, lpszSchema, lpszTable, lpszColumnPattern}).Exact(1).Exact(2);
}

CCatalogQuery CCatalogQuery::PrimaryKeys(LPCTSTR lpszTable, LPCTSTR lpszSchema, LPCTSTR lpszCatalog)
{
    return CCatalogQuery(primaryKeys, {lpszCatalog, lpszSchema, lpszTable});
}

CCatalogQuery CCatalogQuery::ForeignKeys(LPCTSTR lpszTable, LPCTSTR lpszSchema, LPCTSTR lpszCatalog)
{
    // SQLForeignKeys takes the referenced table in its first three arguments and the referencing
    // one in its last three. Filling the last three lists the keys that lpszTable itself holds.
    return CCatalogQuery(foreignKeys, {NULL, NULL, NULL, lpszCatalog, lpszSchema, lpszTable});
}

CCatalogQuery CCatalogQuery::ForeignKeysTo(LPCTSTR lpszTable, LPCTSTR lpszSchema, LPCTSTR lpszCatalog)
{
    // The reverse of ForeignKeys: lists the keys of other tables that refer to lpszTable.
    return CCatalogQuery(foreignKeys, {lpszCatalog, lpszSchema, lpszTable, NULL, NULL, NULL});
}

CCatalogQuery CCatalogQuery::Procedures(LPCTSTR lpszNamePattern, LPCTSTR lpszSchemaPattern,
                                        LPCTSTR lpszCatalog)
{
    return CCatalogQuery(procedures, {lpszCatalog, lpszSchemaPattern, lpszNamePattern});
}

bool CCatalogQuery::HasExactName() const
{
    for (int i = 0; i < ArgumentCount(); ++i) {
        if (m_args[i].bGiven && m_args[i].bExact)
            return true;
    }
    return false;
}

// These counts must match the builders' lists and the calls in Execute, since arguments beyond
// them are ignored.
int CCatalogQuery::ArgumentCount() const
{
    switch (m_nFunction) {
    case tables:
    case columns:
        return 4;
    case primaryKeys:
    case procedures:
        return 3;
    case foreignKeys:
        return 6;
    default:
        return 0;
    }
}

CString CCatalogQuery::Describe() const
{
    CString text(kFunctionNames[m_nFunction]);
    text += '(';
    for (int i = 0; i < ArgumentCount(); ++i) {
        if (i > 0)
            text += ", ";
        if (m_args[i].bGiven)
            AppendQuoted(text, m_args[i].strValue);
        else
            text += "NULL";
    }
    text += ')';
    return text;
}

// The one place the catalog functions are called.
SQLRETURN CCatalogQuery::Execute(CDatabase& db, HSTMT hstmt) const
{
    // The driver is asked for its escape only when a given argument needs it, which spares the
    // other calls a SQLGetInfo.
    const CString escape = HasExactName() ? SearchEscape(db) : CString();
    // The strings p points into live here, so they must outlast the switch below. Entries that are
    // skipped keep a null pointer and length 0.
    CString values[kMaxArguments];
    SQLCHAR* p[kMaxArguments] = {};
    SQLSMALLINT cb[kMaxArguments] = {};
    for (int i = 0; i < ArgumentCount(); ++i) {
        if (!m_args[i].bGiven)
            continue;
        values[i] = m_args[i].bExact ? EscapePattern(m_args[i].strValue, escape) : m_args[i].strValue;
        p[i] = reinterpret_cast<SQLCHAR*>(const_cast<char*>(static_cast<LPCTSTR>(values[i])));
        cb[i] = SQL_NTS;
    }
    switch (m_nFunction) {
    case tables:
        return SQLTables(hstmt, p[0], cb[0], p[1], cb[1], p[2], cb[2], p[3], cb[3]);
    case columns:
        return SQLColumns(hstmt, p[0], cb[0], p[1], cb[1], p[2], cb[2], p[3], cb[3]);
    case primaryKeys:
        return SQLPrimaryKeys(hstmt, p[0], cb[0], p[1], cb[1], p[2], cb[2]);
    case foreignKeys:
        return SQLForeignKeys(hstmt, p[0], cb[0], p[1], cb[1], p[2], cb[2], p[3], cb[3], p[4], cb[4],
                              p[5], cb[5]);
    case procedures:
        return SQLProcedures(hstmt, p[0], cb[0], p[1], cb[1], p[2], cb[2]);
    default:
        // No ODBC function ran, so hstmt holds no diagnostic record for this error.
        return SQL_ERROR;
    }
}
