// Results the tool makes itself (described columns, the catalog's tables
// and columns), written as rows of a query are.
#pragma once

#include <string>
#include <vector>

#include "cli/Options.h"
#include "cli/Output.h"
#include "cli/TableOutput.h"

namespace cli {

struct Listing {
    std::vector<std::string> names;    // the column names
    std::vector<bool> rightAligned;    // numbers, for the table format; empty for none
    std::vector<std::vector<Cell>> rows;
};

// The listing of columns that --describe, --columns and \d print: column,
// type (as the engine spells it), size, scale, nullable.
Listing ColumnListing();
// Adds a row to a ColumnListing(); `nullability` is SQL_NO_NULLS,
// SQL_NULLABLE or SQL_NULLABLE_UNKNOWN.
void AddColumn(Listing& listing, const std::string& name, const std::string& type, Cell size, Cell scale,
               int nullability);

// Writes `listing` in opts.format: a header line under -H (the table format
// always has one), the rows, and for the table format the row count.
void WriteListing(Output& out, const Options& opts, const Listing& listing);

}  // namespace cli
