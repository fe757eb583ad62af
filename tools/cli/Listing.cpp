/*
 * Builds the listing of described columns and writes a listing either as an aligned table or as
 * delimited rows. ColumnListing makes the empty frame, AddColumn fills it, and WriteListing picks
 * the writer by opts.format.
 */
#include "cli/Listing.h"

#include <sql.h>

#include "cli/RowWriter.h"

namespace cli {

namespace {

const char* NullabilityName(int code)
{
    switch (code) {
    case SQL_NO_NULLS: return "NOT NULL";
    case SQL_NULLABLE: return "NULL";
    // Takes SQL_NULLABLE_UNKNOWN and every other code.
    default: return "UNKNOWN";
    }
}

}  // namespace

Listing ColumnListing() { return {{"column", "type", "size", "scale", "nullable"}, {false, false, true, true, false}, {}}; }

void AddColumn(Listing& listing, const std::string& name, const std::string& type, Cell size, Cell scale,
               int nullability)
{
    // The cells follow the order of the names in ColumnListing; change both together.
    listing.rows.push_back({name, type, std::move(size), std::move(scale), std::string(NullabilityName(nullability))});
}

void WriteListing(Output& out, const Options& opts, const Listing& listing)
{
    if (opts.format == Format::Table) {
        TableWriter table(out, opts);
        table.Begin(listing.names, listing.rightAligned);
        for (const std::vector<Cell>& row : listing.rows)
            table.Row(row);
        table.End();
        return;
    }
    RowWriter writer(out, opts);
    if (opts.header)
        writer.Texts(std::vector<Cell>(listing.names.begin(), listing.names.end()));
    for (const std::vector<Cell>& row : listing.rows)
        writer.Texts(row);
    out.Flush();
}

}  // namespace cli
