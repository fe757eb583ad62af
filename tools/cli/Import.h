// --import: one statement run for every record of a CSV or TSV file.
#pragma once

#include <platform/Database.h>
#include <rowvane/SqlLexer.h>

#include "cli/Options.h"

namespace cli {

// Runs opts.sql once per record of opts.import, the record's fields going
// to the statement's markers in order, converted by their type letters;
// the statement reads in `dialect`.
// The rows go through one prepared statement in batches (a multi-row
// VALUES list for a plain INSERT ... VALUES, else parameter arrays), all in
// one transaction, or one per --batch records. A record that does not
// convert stops the load and rolls back the transaction (--skip-bad skips
// and counts it instead); so does a record the database refuses. Errors are
// reported on standard error with the line, the record and the field; a
// field holding a NUL byte is such a record. Under -v or with standard
// error on a terminal, the rows affected are reported at the end.
// Returns the exit status, 0 or 1. Throws UsageError, before anything
// runs, for a statement without markers or one that returns rows, and for
// an input that cannot be opened.
int RunImport(CDatabase& db, const Options& opts, Rowvane::ESqlDialect dialect);

}  // namespace cli
