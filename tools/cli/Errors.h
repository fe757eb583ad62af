// The texts of the errors the tool reports.
#pragma once

#include <string>

#include <platform/DBException.h>

namespace cli {

// "SQLSTATE: message" for a database exception: the state of its first
// record that is not a warning, the driver's message lines without their
// trailing ';', lines after the first indented on lines of their own. The
// platform has already removed any password from the texts.
std::string DatabaseMessage(const CDBException& e);

// The SQLSTATE of the first record that is not a warning (01xxx), from
// lines "State:XXXXX,Native:n,Origin:..."; else the first state; else HY000.
std::string ErrorState(const std::string& stateNativeOrigin);

// Prints "rowvane: TEXT" on standard error.
void Report(const std::string& text);

}  // namespace cli
