// The tables the benchmarks read and write.
//
//   bench(id INTEGER PRIMARY KEY, d DOUBLE, s VARCHAR(40), t TIMESTAMP, n SMALLINT, z INTEGER)
//     d = id * 0.5, s = "bench-row-<id>-<id * 7919 % 100003>", t = 2000-01-01 + id * 3613 s,
//     n = id % 1000, z NULL on every 7th row and id otherwise.
//   bench_ins(a INTEGER, b DOUBLE, c VARCHAR(40)): filled by the insert cases.
//   bench_edit(a INTEGER PRIMARY KEY, b DOUBLE, c VARCHAR(40)): refilled before each
//     pass of the update and delete cases (FillEditTable).
#pragma once

#include "Checksum.h"
#include "Config.h"
#include "Odbc.h"

#include <charconv>

namespace bench {

inline constexpr const char* kSelectSql = "SELECT id, d, s, t, n, z FROM bench";
// The same rows through one integer parameter, bound to kParamMinId.
inline constexpr const char* kParamSelectSql = "SELECT id, d, s, t, n, z FROM bench WHERE id > ?";
inline constexpr const char* kTypedParamSelectSql = "SELECT id, d, s, t, n, z FROM bench WHERE id > ?L";
inline constexpr long kParamMinId = 0;
inline constexpr const char* kInsertSql = "INSERT INTO bench_ins(a, b, c) VALUES (?, ?, ?)";
inline constexpr const char* kTypedInsertSql = "INSERT INTO bench_ins(a, b, c) VALUES (?L, ?D, ?C)";
inline constexpr int kTextSize = 41;  // VARCHAR(40) and its terminator

// Drops and fills the bench table with config.rows rows, and creates an empty bench_ins.
void MakeTables(const Config& config);

// Empties bench_edit and fills it with rows 1..rows: a = i, b = i * 0.5, c = InsertText(i).
void FillEditTable(const Config& config, Connection& connection, long rows);

// Checksum of every row of bench_edit, folded as InsertTableChecksum folds bench_ins.
Checksum EditTableChecksum(Connection& connection);

// Empties bench_ins.
void ClearInsertTable(Connection& connection);

// Checksum of every row of bench_ins: a, b and c folded as long, double, text.
Checksum InsertTableChecksum(Connection& connection);

// The text column of insert number i: "bench-ins-<i>", written into out (kTextSize bytes).
inline void InsertText(char* out, long i)
{
    static constexpr char prefix[] = "bench-ins-";
    char* p = out;
    for (const char* q = prefix; *q; ++q)
        *p++ = *q;
    p = std::to_chars(p, out + kTextSize - 1, i).ptr;
    *p = '\0';
}

}  // namespace bench
