// The catalog from the command line and the prompt: the tables, a table's
// columns, and the INSERT that --import --table runs. Names go to the
// driver's catalog functions as arguments, never into SQL text.
#pragma once

#include <string>
#include <vector>

#include <platform/Database.h>

#include "cli/Listing.h"
#include "cli/Options.h"
#include "cli/Output.h"

namespace cli {

// A table as the user names it: TABLE or SCHEMA.TABLE, each part as stored
// (PostgreSQL stores unquoted names in lower case).
struct TableName {
    std::string schema;  // empty when not given
    std::string name;
};
TableName ParseTableName(const std::string& text);

struct TableColumn {
    std::string name;
    short sqlType;         // ODBC's SQL type code
    std::string typeName;  // as the engine spells it
    Cell size;
    Cell scale;
    int nullability;  // SQL_NO_NULLS, SQL_NULLABLE or SQL_NULLABLE_UNKNOWN
};

// The columns of `table` in their order (SQLColumns). Throws CDBException:
// 42S02 when no table has the name, HY000 when tables of that name answer
// from several schemas (SCHEMA.TABLE picks one), the driver's error when the
// call fails.
std::vector<TableColumn> TableColumns(CDatabase& db, const std::string& table);

// The tables and views whose names match `pattern` ('%' any text, '_' one
// character; empty for all), in the driver's order: schema, name, type.
Listing TablesListing(CDatabase& db, const std::string& pattern);

// The columns of `table` as ColumnListing() lists them.
Listing ColumnsListing(CDatabase& db, const std::string& table);

// "INSERT INTO t (a, b) VALUES (?, ?X)" for --import --table: the columns
// the header names, in its order (each matched exactly, else regardless of
// case when that finds one column), or without a header all the table's in
// order. Every name is quoted with the driver's quote character. Each
// marker is typed for its column: ?X for binary (the file's 0x hex), ?B
// for a bit, else untyped, so that the engine reads the text as it reads
// its own literals (integers of any size, decimals and doubles exactly,
// dates and times in its own forms). Throws CDBException as TableColumns,
// and 42S22 for a header name that is no column, HY000 for one named twice.
std::string TableInsert(CDatabase& db, const std::string& table, const std::vector<std::string>* header);

// --tables or --columns: writes the listing to `out`. Returns 0.
int RunCatalog(CDatabase& db, const Options& opts, Output& out);

}  // namespace cli
