/*
 * Builds the one-line trace of an executed statement and the short form of its SQL for messages.
 * TraceStatement joins the time, the outcome, the parameters and the SQL text, in that order, by
 * handing one string through the Append helpers. Both entry points pass the SQL through AppendSQL,
 * so masking and cutting work alike in each. Parameter values are read straight from the bound
 * buffers, which must still be valid at the call.
 */
#include "StatementTrace.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "Secrets.h"
#include "platform/Trace.h"

namespace odbcsupport {

namespace {

const size_t kTracedSQL = 4000;   // bytes of SQL text in a trace line
const size_t kNamedSQL = 200;     // bytes of SQL text in a message
const size_t kTracedText = 200;   // bytes of a text parameter's value
const size_t kTracedBinary = 32;  // bytes of a binary parameter's value

// The older date and time codes share a name with their SQL_TYPE_ forms, so the trace doesn't show
// which was bound.
const char* TypeName(SQLSMALLINT nSQLType)
{
    switch (nSQLType) {
    case SQL_BIT: return "BIT";
    case SQL_TINYINT: return "TINYINT";
    case SQL_SMALLINT: return "SMALLINT";
    case SQL_INTEGER: return "INTEGER";
    case SQL_BIGINT: return "BIGINT";
    case SQL_REAL: return "REAL";
    case SQL_FLOAT: return "FLOAT";
    case SQL_DOUBLE: return "DOUBLE";
    case SQL_NUMERIC: return "NUMERIC";
    case SQL_DECIMAL: return "DECIMAL";
    case SQL_CHAR: return "CHAR";
    case SQL_VARCHAR: return "VARCHAR";
    case SQL_LONGVARCHAR: return "LONGVARCHAR";
    case SQL_WCHAR: return "WCHAR";
    case SQL_WVARCHAR: return "WVARCHAR";
    case SQL_WLONGVARCHAR: return "WLONGVARCHAR";
    case SQL_BINARY: return "BINARY";
    case SQL_VARBINARY: return "VARBINARY";
    case SQL_LONGVARBINARY: return "LONGVARBINARY";
    case SQL_DATE:
    case SQL_TYPE_DATE: return "DATE";
    case SQL_TIME:
    case SQL_TYPE_TIME: return "TIME";
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP: return "TIMESTAMP";
    default: return "OTHER";
    }
}

// Appends text on one line: CR and LF as \r and \n.
void AppendOneLine(std::string& out, const char* p, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (p[i] == '\n')
            out += "\\n";
        else if (p[i] == '\r')
            out += "\\r";
        else
            out += p[i];
    }
}

// Appends the SQL text on one line, passwords masked, cut after nMax bytes.
void AppendSQL(std::string& out, LPCTSTR lpszSQL, size_t nMax)
{
    // Masking comes before the cut: a cut inside a password literal would take away the closing
    // quote that the masking looks for. Both the limit and the count of bytes left out therefore
    // refer to the masked text.
    const CString masked = MaskSqlPasswords(lpszSQL);
    const size_t n = static_cast<size_t>(masked.GetLength());
    // The limit counts bytes before escaping, so line breaks written as two characters can make
    // the output longer than nMax.
    AppendOneLine(out, masked, n < nMax ? n : nMax);
    if (n > nMax)
        out += "... (" + std::to_string(n - nMax) + " bytes more)";
}

// Writes the value as an SQL literal with its quotes doubled: it's becomes 'it''s'. Unlike
// AppendSQL, the note after a cut gives the full size, not the rest: 250 bytes show 200, then "...
// (250 bytes)".
void AppendText(std::string& out, const char* p, size_t n)
{
    out += '\'';
    for (size_t i = 0; i < n && i < kTracedText; ++i) {
        if (p[i] == '\'')
            out += '\'';
        AppendOneLine(out, p + i, 1);
    }
    out += '\'';
    if (n > kTracedText)
        out += "... (" + std::to_string(n) + " bytes)";
}

void AppendBinary(std::string& out, const unsigned char* p, size_t n)
{
    // Two hex digits and the terminating null.
    char hex[3];
    out += "0x";
    for (size_t i = 0; i < n && i < kTracedBinary; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", p[i]);
        out += hex;
    }
    if (n > kTracedBinary)
        out += "... (" + std::to_string(n) + " bytes)";
}

// The value's length in bytes as the driver reads it from the indicator.
size_t ValueLength(const TracedParam& p)
{
    // A negative buffer size counts as zero, so the cast to size_t below can't turn it into a huge
    // length.
    const SQLLEN cbMax = p.cbBuffer > 0 ? p.cbBuffer : 0;
    const SQLLEN ind = p.plIndicator ? *p.plIndicator : cbMax;
    // The search for the null stops at the buffer's size, so an unterminated value isn't read past
    // its end.
    if (ind == SQL_NTS)
        return strnlen(static_cast<const char*>(p.pv), static_cast<size_t>(cbMax));
    // Any other negative indicator gives no length to read, so the value appears empty.
    return static_cast<size_t>(ind < 0 ? 0 : ind);
}

// Copies the bytes instead of dereferencing a cast pointer, since pv need not be aligned for T.
template <class T>
T Read(const void* pv)
{
    T value;
    std::memcpy(&value, pv, sizeof value);
    return value;
}

void AppendValue(std::string& out, const TracedParam& p)
{
    char text[64];
    // Must come before the switch: with a NULL indicator the buffer need not hold a value.
    if (p.plIndicator && *p.plIndicator == SQL_NULL_DATA) {
        out += "NULL";
        return;
    }
    switch (p.nCType) {
    // Text and binary values append themselves and return; the other cases fill text, which is
    // appended after the switch.
    case SQL_C_CHAR: return AppendText(out, static_cast<const char*>(p.pv), ValueLength(p));
    case SQL_C_BINARY: return AppendBinary(out, static_cast<const unsigned char*>(p.pv), ValueLength(p));
    case SQL_C_SLONG:
    case SQL_C_LONG: std::snprintf(text, sizeof text, "%" PRId32, Read<int32_t>(p.pv)); break;
    case SQL_C_SSHORT:
    case SQL_C_SHORT: std::snprintf(text, sizeof text, "%d", Read<int16_t>(p.pv)); break;
    case SQL_C_UTINYINT:
    case SQL_C_BIT: std::snprintf(text, sizeof text, "%u", Read<uint8_t>(p.pv)); break;
    case SQL_C_STINYINT: std::snprintf(text, sizeof text, "%d", Read<int8_t>(p.pv)); break;
    case SQL_C_SBIGINT: std::snprintf(text, sizeof text, "%" PRId64, Read<int64_t>(p.pv)); break;
    // Nine significant digits identify a float exactly, and 17 a double.
    case SQL_C_FLOAT: std::snprintf(text, sizeof text, "%.9g", Read<float>(p.pv)); break;
    case SQL_C_DOUBLE: std::snprintf(text, sizeof text, "%.17g", Read<double>(p.pv)); break;
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP: {
        const TIMESTAMP_STRUCT ts = Read<TIMESTAMP_STRUCT>(p.pv);
        std::snprintf(text, sizeof text, "'%04d-%02u-%02u %02u:%02u:%02u.%09u'", ts.year, ts.month, ts.day, ts.hour,
                      ts.minute, ts.second, static_cast<unsigned>(ts.fraction));
        break;
    }
    default: std::snprintf(text, sizeof text, "(C type %d)", p.nCType); break;
    }
    out += text;
}

void AppendParams(std::string& out, const TracedRun& run, bool bValues)
{
    const std::vector<TracedParam>& params = *run.pParams;
    if (params.empty()) {
        out += "no params";
        return;
    }
    out += "params ";
    for (size_t i = 0; i < params.size(); ++i) {
        const TracedParam& p = params[i];
        if (i)
            out += ", ";
        if (p.nIOType == SQL_PARAM_OUTPUT)
            out += "OUT ";
        else if (p.nIOType == SQL_PARAM_INPUT_OUTPUT)
            out += "INOUT ";
        out += TypeName(p.nSQLType);
        // The buffer of a pure output parameter holds no input, so only its type is shown.
        if (bValues && p.pv && p.nIOType != SQL_PARAM_OUTPUT) {
            out += ' ';
            AppendValue(out, p);
        }
    }
    if (run.nParamRows > 1)
        out += " x " + std::to_string(run.nParamRows) + " rows";
}

// "state S" for a failure; else "result", "rows N" or "rows ?", and the
// execution's warning.
void AppendOutcome(std::string& out, HSTMT hstmt, const TracedRun& run)
{
    // Returns before the calls below, so a failed statement is not asked for columns or rows.
    if (run.lpszFailedState) {
        out += "state ";
        out += run.lpszFailedState;
        return;
    }
    SQLSMALLINT nCols = 0;
    // Stays -1 if the driver sets nothing, which ends in "rows ?".
    SQLLEN nRows = -1;
    // Columns are asked for first because a row count for a query depends on the driver, and many
    // report -1.
    if (SQL_SUCCEEDED(SQLNumResultCols(hstmt, &nCols)) && nCols > 0)
        out += "result";
    else if (SQL_SUCCEEDED(SQLRowCount(hstmt, &nRows)) && nRows >= 0)
        out += "rows " + std::to_string(nRows);
    else
        out += "rows ?";
    if (*run.lpszWarning) {
        out += ", state ";
        out += run.lpszWarning;
    }
}

}  // namespace

// A run of 1.25 ms that changed one row gives, with values on, "SQL 1.250 ms; rows 1; params
// INTEGER 7: DELETE FROM t WHERE id = ?".
void TraceStatement(HSTMT hstmt, const TracedRun& run)
{
    char millis[32];
    std::snprintf(millis, sizeof millis, "SQL %.3f ms; ", run.dMillis);
    std::string line = millis;
    AppendOutcome(line, hstmt, run);
    line += "; ";
    AppendParams(line, run, (afxTraceFlags & traceSQLValues) != 0);
    line += ": ";
    AppendSQL(line, run.lpszSQL, kTracedSQL);
    line += '\n';
    // The line goes in as an argument because a percent sign in the SQL or in a value would
    // otherwise be taken for a format.
    AfxTrace("%s", line.c_str());
}

CString StatementName(LPCTSTR lpszSQL)
{
    std::string name;
    AppendSQL(name, lpszSQL, kNamedSQL);
    return CString(name.c_str());
}

}  // namespace odbcsupport
