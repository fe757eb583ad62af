// Splitting a script into statements.
#pragma once

#include <string>
#include <vector>

namespace cli {

// The statements of `text`, split at each ';' that ends a line (only blanks
// may follow it on that line) outside quotes and comments. The ';' itself is
// dropped; statements that are empty after trimming are skipped.
std::vector<std::string> SplitStatements(const std::string& text);

}  // namespace cli
