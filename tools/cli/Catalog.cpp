/*
 * Turns the driver's catalog results into printable listings and into the INSERT that an import
 * runs for its records. TableColumns is the shared core: it splits the table argument, runs the
 * column query and collects the rows, and both ColumnsListing and TableInsert build on its result.
 * TableInsert narrows that list through ChosenColumns, then writes names and markers side by side.
 * Errors detected here are thrown as database exceptions carrying a SQLSTATE, so RunCatalog has
 * only 0 to return.
 */
#include "cli/Catalog.h"

#include <strings.h>

#include <platform/CatalogQuery.h>
#include <platform/DBException.h>
#include <platform/QuoteName.h>
#include <rowvane/Rowvane.h>

namespace cli {

namespace {

// Keeps NULL apart from an empty string by testing the type before the conversion to text.
Cell TextOf(Rowvane::CQueryVar& value)
{
    if (value.m_dwType == DBVT_NULL)
        return std::nullopt;
    return std::string(static_cast<const char*>(value));
}

// The result points into `text`, so that string must outlive the call the pointer is passed to. An
// empty string becomes a null argument, which means "not given" rather than an empty name.
const char* OrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

// The catalog argument: the connection's database (MariaDB's driver lists
// every database's tables without one).
std::string CatalogOf(CDatabase& db) { return static_cast<const char*>(db.GetDatabaseName()); }

// The letter decides how the import parses the field: "?X" leads to ParseHex and "?B" to ParseBool
// in SetField.
const char* MarkerFor(short sqlType)
{
    switch (sqlType) {
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return "?X";
    case SQL_BIT: return "?B";
    default: return "?";
    }
}

// The column the header's `name` means: the one of that exact name, else the one equal regardless of case.
const TableColumn* HeaderColumn(const std::vector<TableColumn>& columns, const std::string& name)
{
    const TableColumn* found = nullptr;
    int folded = 0;
    for (const TableColumn& col : columns) {
        if (col.name == name)
            return &col;
        // A match by folded case is only remembered, because a later column may still match
        // exactly.
        if (strcasecmp(col.name.c_str(), name.c_str()) == 0) {
            found = &col;
            ++folded;
        }
    }
    // With columns ID and Id, the header name "id" folds to both and gives null instead of an
    // arbitrary pick, while "Id" has already returned through the exact match.
    return folded == 1 ? found : nullptr;
}

// The pointers returned lead into `columns`, which must stay alive and unchanged while they are
// used.
std::vector<const TableColumn*> ChosenColumns(const std::vector<TableColumn>& columns, const std::string& table,
                                              const std::vector<std::string>* header)
{
    std::vector<const TableColumn*> chosen;
    if (!header) {
        for (const TableColumn& col : columns)
            chosen.push_back(&col);
        return chosen;
    }
    for (const std::string& name : *header) {
        const TableColumn* col = HeaderColumn(columns, name);
        if (!col)
            AfxThrowDBStateException("42S22", ("the header names '" + name + "', which is no column of " + table).c_str());
        // Compares columns, not header texts, so "id" and "ID" that both resolve to one column
        // count as naming it twice.
        for (const TableColumn* taken : chosen)
            if (taken == col)
                AfxThrowDBStateException("HY000", ("the header names column " + col->name + " twice").c_str());
        chosen.push_back(col);
    }
    return chosen;
}

}  // namespace

TableName ParseTableName(const std::string& text)
{
    // Only the first dot splits: "a.b.c" gives schema "a" and name "b.c".
    const size_t dot = text.find('.');
    if (dot == std::string::npos)
        return {"", text};
    return {text.substr(0, dot), text.substr(dot + 1)};
}

std::vector<TableColumn> TableColumns(CDatabase& db, const std::string& table)
{
    const TableName t = ParseTableName(table);
    const std::string catalog = CatalogOf(db);
    Rowvane::CRowvane rs(&db);
    rs.OpenCatalog(CCatalogQuery::Columns(t.name.c_str(), nullptr, OrNull(t.schema), OrNull(catalog)));
    std::vector<TableColumn> columns;
    Cell schema;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const Cell rowSchema = TextOf(rs.Field(CCatalogQuery::columnsSchema));
        // Each row is compared with the schema of the row before it; the first row has none, hence
        // the test for empty.
        if (!columns.empty() && rowSchema != schema)
            AfxThrowDBStateException("HY000", ("tables named " + t.name + " in schemas " + schema.value_or("") +
                                               " and " + rowSchema.value_or("") + ": name one as SCHEMA.TABLE")
                                                  .c_str());
        schema = rowSchema;
        columns.push_back({static_cast<const char*>(rs.Field(CCatalogQuery::columnsName)),
                           static_cast<short>(static_cast<long>(rs.Field(CCatalogQuery::columnsDataType))),
                           static_cast<const char*>(rs.Field(CCatalogQuery::columnsTypeName)),
                           TextOf(rs.Field(CCatalogQuery::columnsSize)),
                           TextOf(rs.Field(CCatalogQuery::columnsDecimalDigits)),
                           static_cast<int>(static_cast<long>(rs.Field(CCatalogQuery::columnsNullable)))});
    }
    // The catalog query reports an unknown table as an empty result, not as an error.
    if (columns.empty())
        AfxThrowDBStateException("42S02", ("no table named " + table).c_str());
    return columns;
}

Listing TablesListing(CDatabase& db, const std::string& pattern)
{
    const std::string catalog = CatalogOf(db);
    Rowvane::CRowvane rs(&db);
    rs.OpenCatalog(CCatalogQuery::Tables(OrNull(pattern), "TABLE,VIEW", nullptr, OrNull(catalog)));
    Listing listing{{"schema", "name", "type"}, {}, {}};
    for (; !rs.IsEOF(); rs.MoveNext())
        listing.rows.push_back({TextOf(rs.Field(CCatalogQuery::tablesSchema)),
                                TextOf(rs.Field(CCatalogQuery::tablesName)),
                                TextOf(rs.Field(CCatalogQuery::tablesType))});
    return listing;
}

Listing ColumnsListing(CDatabase& db, const std::string& table)
{
    Listing listing = ColumnListing();
    for (const TableColumn& col : TableColumns(db, table))
        AddColumn(listing, col.name, col.typeName, col.size, col.scale, col.nullability);
    return listing;
}

std::string TableInsert(CDatabase& db, const std::string& table, const std::vector<std::string>* header)
{
    const std::vector<TableColumn> columns = TableColumns(db, table);
    const std::vector<const TableColumn*> chosen = ChosenColumns(columns, table, header);
    const TableName t = ParseTableName(table);
    std::string sql = "INSERT INTO ";
    // Schema and name are quoted separately so that the dot between them stays outside the quotes.
    if (!t.schema.empty())
        sql += std::string(AfxQuoteName(db, t.schema.c_str())) + ".";
    sql += std::string(AfxQuoteName(db, t.name.c_str())) + " (";
    std::string markers;
    for (const TableColumn* col : chosen) {
        // Every pass adds at least one "?", so empty markers identify the first column. Both lists
        // grow in the same pass, which keeps the nth marker with the nth name: an integer, a bit
        // and a varbinary column give "?, ?B, ?X".
        const bool first = markers.empty();
        sql += (first ? "" : ", ") + std::string(AfxQuoteName(db, col->name.c_str()));
        markers += (first ? "" : ", ") + std::string(MarkerFor(col->sqlType));
    }
    return sql + ") VALUES (" + markers + ")";
}

int RunCatalog(CDatabase& db, const Options& opts, Output& out)
{
    WriteListing(out, opts,
                 opts.listTables ? TablesListing(db, opts.tablesPattern) : ColumnsListing(db, opts.columnsOf));
    return 0;
}

}  // namespace cli
