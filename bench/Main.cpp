// bench_rowvane: the Rowvane benchmarks on Google Benchmark.
//
//   bench_rowvane --engine=sqlite|pg|mariadb [--db=FILE] [--step-api] --rows=N --make-table
//   bench_rowvane --engine=sqlite|pg|mariadb [--db=FILE] [--step-api] --rows=N [--case=NAME[,NAME...]]
//                 [--passes=P] [--callgrind] [--verify] [--benchmark_... flags]
//   bench_rowvane --engine=sqlite|pg|mariadb [--db=FILE] [--step-api] --rows=N --case=NAME --pairs=P
//   bench_rowvane --list
//
// --list prints "<case> <baseline> <kind>" per case, kind read, insert, update,
// delete, requery or edit-cost-<case>.
// Each case prints one line to standard output:
//   result <engine> <case> <rows> <seconds of the fastest pass> <peak RSS kB> <allocations per row> <checksum>
// --pairs runs the case and its baseline by turns instead (Pairs.h) and prints
//   pairs <engine> <case> <rows> <median ratio> <pairs>
// Peak RSS is the process's, so a run of one case per process gives that case's figure.
// Google Benchmark's own report goes to standard error. --callgrind switches
// callgrind's collection on for the passes only (run with --collect-atstart=no);
// --verify also checks the text of every CTabbedString (the check allocates,
// so allocation figures of a verified run are not the library's).
#include "Cases.h"
#include "Config.h"
#include "Odbc.h"
#include "Pairs.h"
#include "Table.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cinttypes>
#include <deque>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define BENCH_TOGGLE_COLLECT() CALLGRIND_TOGGLE_COLLECT
#else
#define BENCH_TOGGLE_COLLECT() ((void)0)
#endif

namespace {

using bench::Config;

struct Options {
    Config config;
    std::string cases;
    int pairs = 0;  // interleaved pairs of the one case and its baseline; 0: timed passes
    bool makeTable = false;
    bool list = false;
    bool callgrind = false;
};

bool Value(const char* arg, const char* name, std::string& out)
{
    std::size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0 || arg[n] != '=')
        return false;
    out = arg + n + 1;
    return true;
}

void Usage()
{
    std::fprintf(stderr,
                 "usage: bench_rowvane --engine=sqlite|pg|mariadb [--db=FILE] [--step-api] --rows=N\n"
                 "                     (--make-table | [--case=NAME,...] [--passes=P] [--callgrind] [--verify]\n"
                 "                      | --case=NAME --pairs=P)\n"
                 "       bench_rowvane --list\n");
}

bool Parse(int argc, char** argv, Options& o)
{
    o.config.sqlitePath = "/tmp/rowvane-bench.db";
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        std::string v;
        if (Value(a, "--engine", v)) {
            if (v != "sqlite" && v != "pg" && v != "mariadb")
                return false;
            o.config.engine = v == "pg"        ? bench::Engine::Postgres
                              : v == "mariadb" ? bench::Engine::MariaDB
                                               : bench::Engine::Sqlite;
        } else if (Value(a, "--db", v)) {
            o.config.sqlitePath = v;
        } else if (Value(a, "--rows", v)) {
            o.config.rows = std::stol(v);
        } else if (Value(a, "--passes", v)) {
            o.config.passes = std::stoi(v);
        } else if (Value(a, "--pairs", v)) {
            o.pairs = std::stoi(v);
            if (o.pairs < 1)
                return false;
        } else if (Value(a, "--case", v)) {
            o.cases = v;
        } else if (!std::strcmp(a, "--step-api")) {
            o.config.stepApi = true;
        } else if (!std::strcmp(a, "--make-table")) {
            o.makeTable = true;
        } else if (!std::strcmp(a, "--verify")) {
            o.config.verify = true;
        } else if (!std::strcmp(a, "--callgrind")) {
            o.callgrind = true;
        } else if (!std::strcmp(a, "--list")) {
            o.list = true;
        } else {
            std::fprintf(stderr, "bench_rowvane: unknown argument %s\n", a);
            return false;
        }
    }
    return o.list || o.config.rows > 0;
}

bool Selected(const std::string& list, const std::string& name)
{
    if (list.empty())
        return true;
    return ("," + list + ",").find("," + name + ",") != std::string::npos;
}

std::string Hex(std::uint64_t v)
{
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016" PRIx64, v);
    return buf;
}

// One timed pass of a case. The case (its connection) is made at the first
// pass and kept for the others, so that what a driver learns once per
// connection is not paid again in every pass.
void RunCase(benchmark::State& state, const Options& options, const bench::CaseInfo& info,
             std::unique_ptr<bench::Case>& c)
{
    const Config& config = options.config;
    try {
        if (!c)
            c = info.make(config);
        bench::PassResult result;
        for (auto _ : state) {
            state.PauseTiming();
            c->Prepare();
            state.ResumeTiming();
            if (options.callgrind)
                BENCH_TOGGLE_COLLECT();
            result = c->Run();
            if (options.callgrind)
                BENCH_TOGGLE_COLLECT();
        }
        c->Finish(result);
        if (result.rows != static_cast<std::uint64_t>(config.rows)) {
            state.SkipWithError(("ran " + std::to_string(result.rows) + " rows, expected " +
                                 std::to_string(config.rows)).c_str());
            return;
        }
        state.SetItemsProcessed(static_cast<std::int64_t>(result.rows) * state.iterations());
        state.counters["allocs_per_row"] =
            result.steadyRows ? double(result.steadyAllocations) / double(result.steadyRows) : 0.0;
        state.SetLabel("checksum=" + Hex(result.checksum.sum));
    } catch (const bench::OdbcError& e) {
        state.SkipWithError(e.what());
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// Keeps, per case, the fastest repetition with its counters; prints Google
// Benchmark's report to standard error.
class Collector : public benchmark::ConsoleReporter {
public:
    Collector() : ConsoleReporter(OO_Tabular) {}

    struct Outcome {
        double seconds = 0;
        double allocsPerRow = 0;
        std::string checksum;
        std::string error;
        bool seen = false;
    };

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            Outcome& o = m_outcomes[run.run_name.function_name];
            if (run.error_occurred) {
                o.error = run.error_message;
                continue;
            }
            double seconds = run.real_accumulated_time / double(run.iterations);
            if (o.seen && seconds >= o.seconds)
                continue;
            o.seen = true;
            o.seconds = seconds;
            auto a = run.counters.find("allocs_per_row");
            o.allocsPerRow = a == run.counters.end() ? 0 : a->second.value;
            o.checksum = run.report_label.substr(run.report_label.find('=') + 1);
        }
    }

    const std::map<std::string, Outcome>& Outcomes() const { return m_outcomes; }

private:
    std::map<std::string, Outcome> m_outcomes;
};

// The kind --list prints: cases of one kind have one checksum.
std::string KindName(const bench::CaseInfo& c)
{
    switch (c.kind) {
    case bench::Kind::Read:
        return "read";
    case bench::Kind::Insert:
        return "insert";
    case bench::Kind::Update:
        return "update";
    case bench::Kind::Delete:
        return "delete";
    case bench::Kind::EditCost:
        return "edit-cost-" + c.name;
    case bench::Kind::Requery:
        return "requery";
    }
    return "";
}

const bench::CaseInfo* Find(const std::vector<bench::CaseInfo>& cases, const std::string& name)
{
    for (const bench::CaseInfo& c : cases)
        if (c.name == name)
            return &c;
    return nullptr;
}

int Pairs(const Options& options, const std::vector<bench::CaseInfo>& cases)
{
    const bench::CaseInfo* c = Find(cases, options.cases);
    if (!c) {
        std::fprintf(stderr, "bench_rowvane: --pairs needs one case; no case is named %s\n", options.cases.c_str());
        return 2;
    }
    return bench::RunPairs(options.config, *c, *Find(cases, c->baseline), options.pairs);
}

long PeakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv)
{
    // Keep freed heap in the process: otherwise a case whose driver frees a
    // whole result between passes pays page faults for it on the next pass,
    // and the cases are no longer timed alike.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    Options options;
    if (!Parse(argc, argv, options)) {
        Usage();
        return 2;
    }
    std::vector<bench::CaseInfo> cases = bench::PlainCases();
    for (auto more : {bench::FloorCases, bench::RowvaneCases, bench::RequeryCases, bench::WriteCases})
        for (bench::CaseInfo& c : more())
            cases.push_back(std::move(c));
    if (options.list) {
        for (const bench::CaseInfo& c : cases)
            std::printf("%s %s %s\n", c.name.c_str(), c.baseline.c_str(), KindName(c).c_str());
        return 0;
    }
    const char* engine = options.config.IsPostgres() ? "pg" : options.config.IsMariaDB() ? "mariadb" : "sqlite";
    try {
        if (options.makeTable) {
            bench::MakeTables(options.config);
            return 0;
        }
        if (options.pairs)
            return Pairs(options, cases);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_rowvane: %s\n", e.what());
        return 1;
    }
    std::deque<std::unique_ptr<bench::Case>> made;  // one per registered case; grows without moving
    for (const bench::CaseInfo& c : cases) {
        if (!Selected(options.cases, c.name))
            continue;
        std::unique_ptr<bench::Case>& slot = made.emplace_back();
        benchmark::RegisterBenchmark(c.name.c_str(),
                                     [&options, c, &slot](benchmark::State& state) {
                                         RunCase(state, options, c, slot);
                                     })
            ->Iterations(1)
            ->Repetitions(options.callgrind ? 1 : options.config.passes)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    if (made.empty()) {
        std::fprintf(stderr, "bench_rowvane: no case matches %s\n", options.cases.c_str());
        return 2;
    }
    Collector collector;
    collector.SetOutputStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&collector);
    made.clear();  // closes each case's connection before the libraries unload
    benchmark::Shutdown();

    int failed = 0;
    long rss = PeakRssKb();
    for (const auto& [name, o] : collector.Outcomes()) {
        if (!o.error.empty() || !o.seen) {
            std::fprintf(stderr, "bench_rowvane: %s/%s failed: %s\n", engine, name.c_str(), o.error.c_str());
            ++failed;
            continue;
        }
        std::printf("result %s %s %ld %.6f %ld %.4f %s\n", engine, name.c_str(), options.config.rows, o.seconds,
                    rss, o.allocsPerRow, o.checksum.c_str());
    }
    return failed ? 1 : 0;
}
