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

// Writes `listing` in opts.format: a header line under -H (the table format
// always has one), the rows, and for the table format the row count.
void WriteListing(Output& out, const Options& opts, const Listing& listing);

}  // namespace cli
