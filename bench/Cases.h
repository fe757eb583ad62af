// The benchmark cases. Each case is made once per process (connecting,
// preparing its table), then runs timed passes; a pass reads the whole bench
// table, or runs the insert config.rows times inside one transaction (the
// writes likewise: config.rows rows changed, or column values set).
#pragma once

#include "Checksum.h"
#include "Config.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bench {

struct PassResult {
    Checksum checksum;            // of the values read (fetch) or of bench_ins afterwards (insert)
    std::uint64_t rows = 0;       // rows fetched or statements executed
    std::uint64_t steadyAllocations = 0;  // heap allocations after the first row or execution
    std::uint64_t steadyRows = 0;         // rows or executions those allocations cover
};

class Case {
public:
    virtual ~Case() = default;
    // Untimed work before each pass (emptying the insert table).
    virtual void Prepare() {}
    // One timed pass.
    virtual PassResult Run() = 0;
    // Untimed work after the last pass: fills in the checksum of an insert case.
    virtual void Finish(PassResult&) {}
};

// What a case does: its checksum agrees with every other case of its kind.
// Requery: a parameterised query run again and again with new values.
// Each EditCost case is a kind of its own.
enum class Kind { Read, Insert, Update, Delete, EditCost, Requery };

struct CaseInfo {
    std::string name;
    std::string baseline;  // case whose speed this one is compared with
    Kind kind;
    std::function<std::unique_ptr<Case>(const Config&)> make;
};

std::vector<CaseInfo> PlainCases();
std::vector<CaseInfo> FloorCases();
std::vector<CaseInfo> RowvaneCases();
std::vector<CaseInfo> RequeryCases();
std::vector<CaseInfo> WriteCases();

// Counts steady-state heap allocations: Start() after the first row, Stop() after the last.
class SteadyAllocations {
public:
    void Start();
    void Stop(PassResult& result, std::uint64_t rowsCovered) const;

private:
    std::uint64_t m_start = 0;
};

}  // namespace bench
