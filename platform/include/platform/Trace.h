// Debug trace output: printf-style lines sent to a replaceable sink.
//
// By default nothing is printed. When the environment variable ROWVANE_TRACE
// is set, the default sink writes to standard error and the variable's value
// (decimal, or hexadecimal with 0x) becomes afxTraceFlags. The variable is read
// once, on first use or when the library loads, whichever comes first.
//
// With traceSQL (ROWVANE_TRACE=0x80, or the flag set in afxTraceFlags and a
// sink installed), every statement the database classes execute (a
// recordset's Open and Requery, ExecuteSQL, the edit statements, each
// batch of CBulkInsert) writes one line once it has run (a recordset's, up
// to its first row):
//   SQL 0.412 ms; rows 1; params INTEGER, VARCHAR: UPDATE "t" SET "s" = ? WHERE "k" = ?
//   SQL 1000.160 ms; state 57014; no params: SELECT pg_sleep(30)
// the time that took; then "rows N" (the count the driver gives
// for a statement without a result, "rows ?" when it gives none),
// "result" (its rows are read afterwards and not counted) or "state S"
// with the SQLSTATE of a failure or warning; the parameters' types and
// directions; the SQL text on one line (CR and LF written as \r and \n,
// cut after 4,000 bytes), with the string literal of a PASSWORD or
// IDENTIFIED BY clause written as '***'. Parameter values appear only
// with traceSQLValues as well, which ROWVANE_TRACE=0xff leaves out.
#pragma once

#include "platform/Types.h"

// Trace categories tested against afxTraceFlags.
enum AfxTraceFlags {
    traceMultiApp = 0x01,
    traceAppMsg = 0x02,
    traceWinMsg = 0x04,
    traceCmdRouting = 0x08,
    traceOle = 0x10,
    traceDatabase = 0x20,
    traceInternet = 0x40,
    // A line per statement executed (described above).
    traceSQL = 0x80,
    // With traceSQL: each statement's parameter values too (a batch of
    // CBulkInsert still lists only the types).
    traceSQLValues = 0x100
};

// The categories in force; callers test bits before writing category lines.
// A plain int that callers read and write directly: set it before other
// threads that use the libraries start, or while none of them runs.
extern int afxTraceFlags;

// Receives one formatted piece of trace text, NUL-terminated. The text is
// owned by the caller and valid only during the call.
typedef void (*AfxTraceSink)(const char* text);

// Installs a sink and returns the one in force before (the default sink at
// first). NULL restores the default sink. Safe while other threads trace;
// a thread already tracing may still hand its text to the sink returned,
// which therefore stays callable. A sink is called from every thread that
// traces, at the same time when they do.
AfxTraceSink AfxSetTraceSink(AfxTraceSink pfnSink);

// Formats printf-style and hands the text to the sink. No line break is added.
void AfxTrace(LPCTSTR lpszFormat, ...) __attribute__((format(printf, 1, 2)));

// Reads ROWVANE_TRACE again: sets afxTraceFlags from it (0 when unset) and
// turns the default sink's output to standard error on or off. Like
// afxTraceFlags, call it while no other thread uses the libraries.
void AfxTraceReadEnvironment();

#define TRACE(...) AfxTrace(__VA_ARGS__)
#define TRACE0(sz) AfxTrace("%s", sz)
#define TRACE1(sz, p1) AfxTrace(sz, p1)
#define TRACE2(sz, p1, p2) AfxTrace(sz, p1, p2)
#define TRACE3(sz, p1, p2, p3) AfxTrace(sz, p1, p2, p3)
