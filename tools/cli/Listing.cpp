#include "cli/Listing.h"

#include "cli/RowWriter.h"

namespace cli {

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
