// The prompt: statements typed at a terminal, each run once it ends.
#pragma once

#include <string>

#include <platform/Database.h>
#include <rowvane/SqlLexer.h>

#include "cli/Options.h"
#include "cli/Output.h"

namespace cli {

// Reads lines at a prompt with editing and history (kept in
// $HOME/.rowvane_history) until \q or the end of the input, on `db` (open);
// rows go to `out` by the options as in the batch mode. Lines gather until
// one ends a statement as -f splits a script: a ';' that ends the line
// outside literals, quoted identifiers and comments, read in the
// connection's dialect at that moment. A failed statement is reported and
// the prompt goes on; every statement commits on its own unless the user
// opens a transaction in SQL. Ctrl-C drops the lines typed so far. Lines
// starting with a backslash are the tool's commands (\? lists them).
// Returns the exit status, 0. OutputError and OutputClosed pass through.
int RunInteractive(CDatabase& db, const Options& opts, Output& out);

// TRUE when the last line of `text` ends a statement: a ';' outside
// literals, quoted identifiers and comments, read in `dialect`, with only
// blanks and closed comments after it.
bool EndsStatement(const std::string& text, Rowvane::ESqlDialect dialect);

}  // namespace cli
