// bench_lexer: the SQL lexer's time against the length of its text, on
// Google Benchmark, with no database. Each text is built to a length in
// bytes; the report gives bytes per second and the fitted complexity of
// each kind of text (O(N) when the time grows in proportion).
//
//   bench_lexer [--benchmark_... flags]
//
// Texts: plain SQL; dollar quotes opened and never closed, each with a tag
// of its own ($a1$ $a2$ ...), the worst case of a search for closing tags;
// the same as a script of one-line statements; MariaDB literals full of
// backslash escapes.
#include <rowvane/Rowvane.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

using Rowvane::CRowvane;
using Rowvane::CSqlLexer;
using Rowvane::ESqlDialect;

// Repeats piece(i) for i = 0, 1, ... up to nLength bytes.
template <class Piece>
std::string Build(size_t nLength, Piece piece)
{
    std::string text;
    for (int i = 0; text.size() < nLength; ++i)
        text += piece(i);
    text.resize(nLength);
    return text;
}

std::string Plain(size_t n)
{
    return Build(n, [](int i) { return "SELECT a, 'it''s' FROM t WHERE id = ?L -- row " + std::to_string(i) + "\n"; });
}

std::string UnclosedTags(size_t n)
{
    return Build(n, [](int i) { return "$a" + std::to_string(i) + "$ "; });
}

std::string UnclosedTagStatements(size_t n)
{
    return Build(n, [](int i) { return "SELECT $a" + std::to_string(i) + "$;\n"; });
}

std::string Backslashes(size_t n)
{
    return Build(n, [](int) { return std::string("INSERT INTO t VALUES (?L, 'a\\'b\\\\c?L');\n"); });
}

void Report(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    state.SetComplexityN(state.range(0));
}

void ScanMarkers(benchmark::State& state, std::string (*make)(size_t), ESqlDialect dialect)
{
    const std::string text = make(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        CString stripped;
        benchmark::DoNotOptimize(CRowvane::ScanMarkers(text.c_str(), stripped, dialect));
    }
    Report(state);
}

void StatementEnds(benchmark::State& state, std::string (*make)(size_t), ESqlDialect dialect)
{
    const std::string text = make(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        CSqlLexer lexer(text.data(), text.size(), dialect);
        size_t ends = 0;
        while (lexer.NextStatementEnd() < text.size())
            ++ends;
        benchmark::DoNotOptimize(ends);
    }
    Report(state);
}

#define LEXER_BENCH(func, name, make, dialect)                                                   \
    BENCHMARK_CAPTURE(func, name, make, dialect)->RangeMultiplier(4)->Range(64 << 10, 4 << 20) \
        ->Unit(benchmark::kMillisecond)                                                        \
        ->Complexity(benchmark::oN)

LEXER_BENCH(ScanMarkers, Plain, Plain, ESqlDialect::common);
LEXER_BENCH(ScanMarkers, UnclosedTags, UnclosedTags, ESqlDialect::common);
LEXER_BENCH(ScanMarkers, MariaBackslashes, Backslashes, ESqlDialect::mariadb);
LEXER_BENCH(StatementEnds, Plain, Plain, ESqlDialect::common);
LEXER_BENCH(StatementEnds, UnclosedTags, UnclosedTagStatements, ESqlDialect::common);
LEXER_BENCH(StatementEnds, MariaBackslashes, Backslashes, ESqlDialect::mariadb);

}  // namespace

BENCHMARK_MAIN();
