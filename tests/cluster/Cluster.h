// What the cluster tests share: the set-ups that tests/galera.sh and
// tests/pg-cluster.sh start (found through the variables their start
// exports), the scripts' commands, the tool, and the state of a failure.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <platform/AfxDb.h>

#include "support/Text.h"

namespace cluster {

// The value of an environment variable, "" when unset.
std::string Var(const char* name);
// The first of the names that is unset or empty, "" when all are set.
std::string FirstUnset(std::initializer_list<const char*> names);

// Runs the set-up script named by the variable scriptVar with args; TRUE
// when it exits 0. What it prints goes to the test's output.
bool RunScript(const char* scriptVar, const std::vector<std::string>& args);

using testdb::ToolResult;

// Runs build/release's rowvane tool as a user runs it: the connection in
// ROWVANE_CONNECT and its password in ROWVANE_PASSWORD (never on the
// command line), args as given, input on standard input.
ToolResult RunTool(const std::string& connect, const std::vector<std::string>& args,
                   const std::string& input = "");

// How a call ended: the five-character state of the CDBException it threw
// ("" when it threw none) and the exception's message.
struct Outcome {
    std::string state;
    std::string message;
    bool Failed() const { return !state.empty(); }
};
Outcome Try(const std::function<void()>& call);

// The first column of the first row of sql as text ("<NULL>" for NULL).
std::string Scalar(CDatabase& db, const std::string& sql);
long Count(CDatabase& db, const std::string& table);

}  // namespace cluster

// Skips the test when a variable of its set-up is unset.
#define REQUIRE_CLUSTER(...)                                                              \
    do {                                                                                  \
        const std::string unset_ = cluster::FirstUnset({__VA_ARGS__});                    \
        if (!unset_.empty())                                                              \
            GTEST_SKIP() << unset_ << " not set: no cluster set-up (tests/galera.sh, "    \
                                      "tests/pg-cluster.sh)";                             \
    } while (0)
