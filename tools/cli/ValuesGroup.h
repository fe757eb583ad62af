// Finding the row group of an INSERT ... VALUES (...), so that one
// execution can carry many rows.
#pragma once

#include <string>

#include <rowvane/SqlLexer.h>

namespace cli {

struct ValuesGroup {
    std::string head;   // up to the group: "INSERT INTO t VALUES "
    std::string group;  // "(?, ?, ?)"
    std::string tail;   // after it: "", or " ON CONFLICT DO NOTHING"
};

// Splits `sql` (markers as plain '?') when it is an INSERT (or REPLACE)
// whose markers all stand in one VALUES group at the top level, followed
// by no further group; `head + group + ", " + group + tail` is then the
// same insert of two rows. False when the statement has another shape.
// Quotes and comments are read in `dialect`.
bool SplitValuesGroup(const std::string& sql, ValuesGroup& parts,
                      Rowvane::ESqlDialect dialect = Rowvane::ESqlDialect::common);

}  // namespace cli
