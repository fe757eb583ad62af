#include "cli/Runner.h"

#include <rowvane/Rowvane.h>

#include "cli/ParamText.h"
#include "cli/Progress.h"

namespace cli {

using Rowvane::CRowvane;
using Rowvane::CTabbedString;

std::string MarkerLetters(const std::string& sql)
{
    return CRowvane::MarkerTypes(sql.c_str());
}

const char* SqlTypeName(int code)
{
    switch (code) {
    case SQL_BIT: return "BIT";
    case SQL_TINYINT: return "TINYINT";
    case SQL_BIGINT: return "BIGINT";
    case SQL_LONGVARBINARY: return "LONGVARBINARY";
    case SQL_VARBINARY: return "VARBINARY";
    case SQL_BINARY: return "BINARY";
    case SQL_LONGVARCHAR: return "LONGVARCHAR";
    case SQL_CHAR: return "CHAR";
    case SQL_NUMERIC: return "NUMERIC";
    case SQL_DECIMAL: return "DECIMAL";
    case SQL_INTEGER: return "INTEGER";
    case SQL_SMALLINT: return "SMALLINT";
    case SQL_FLOAT: return "FLOAT";
    case SQL_REAL: return "REAL";
    case SQL_DOUBLE: return "DOUBLE";
    case SQL_DATE: return "DATE";
    case SQL_TIME: return "TIME";
    case SQL_TIMESTAMP: return "TIMESTAMP";
    case SQL_VARCHAR: return "VARCHAR";
    case SQL_TYPE_DATE: return "TYPE_DATE";
    case SQL_TYPE_TIME: return "TYPE_TIME";
    case SQL_TYPE_TIMESTAMP: return "TYPE_TIMESTAMP";
    case SQL_WCHAR: return "WCHAR";
    case SQL_WVARCHAR: return "WVARCHAR";
    case SQL_WLONGVARCHAR: return "WLONGVARCHAR";
    case SQL_GUID: return "GUID";
    default: return "UNKNOWN";
    }
}

namespace {

const char* NullabilityName(short code)
{
    switch (code) {
    case SQL_NO_NULLS: return "NOT NULL";
    case SQL_NULLABLE: return "NULL";
    default: return "UNKNOWN";
    }
}

void PrintHeader(CRowvane& rs, std::FILE* out)
{
    int n = rs.GetODBCFieldCount();
    for (int i = 0; i < n; ++i)
        std::fprintf(out, "%s%s", i ? "\t" : "", rs.Column(i).Name());
    std::fputc('\n', out);
}

void PrintDescription(CRowvane& rs, std::FILE* out)
{
    int n = rs.GetODBCFieldCount();
    for (int i = 0; i < n; ++i) {
        Rowvane::CQueryCol& col = rs.Column(i);
        std::fprintf(out, "%s\t%s(%d)\t%lu\t%d\t%s\n", col.Name(), SqlTypeName(col.SQLType()), col.SQLType(),
                     col.Precision(), col.Scale(), NullabilityName(col.IsNullable()));
    }
}

void PrintRows(CRowvane& rs, std::FILE* out)
{
    Progress progress;
    CTabbedString line;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        line = rs;
        std::fputs(line, out);
        std::fputc('\n', out);
        progress.Row();
    }
}

}  // namespace

Runner::Runner(CDatabase& db, const Options& opts, std::FILE* out) : m_db(db), m_opts(opts), m_out(out) {}

void Runner::RunAll(const std::vector<std::string>& statements)
{
    std::vector<std::string> letters;
    size_t markers = 0;
    for (const std::string& sql : statements) {
        letters.push_back(MarkerLetters(sql));
        markers += letters.back().size();
    }
    if (markers != m_opts.params.size())
        throw UsageError("the SQL has " + std::to_string(markers) + " parameter marker(s) but " +
                         std::to_string(m_opts.params.size()) + " value(s) were given with -p");
    size_t next = 0;
    for (size_t i = 0; i < statements.size(); ++i) {
        Run(statements[i], letters[i], next);
        next += letters[i].size();
    }
}

void Runner::Run(const std::string& sql, const std::string& letters, size_t firstParam)
{
    CRowvane rs(&m_db);
    for (size_t i = 0; i < letters.size(); ++i)
        SetParam(rs.Param(static_cast<int>(i)), letters[i], m_opts.params[firstParam + i],
                 static_cast<int>(firstParam + i + 1));
    if (m_opts.digits >= 0)
        rs.SetDecimalDigits(static_cast<short>(m_opts.digits));
    if (!m_opts.dateFormat.empty())
        rs.SetDateFormat(m_opts.dateFormat.c_str());
    rs.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly | CRecordset::executeDirect);
    if (rs.GetODBCFieldCount() == 0) {
        if (letters.find_first_not_of('\0') != std::string::npos) {
            CTabbedString line;
            line = rs.Params();
            std::fprintf(m_out, "%s\n", static_cast<const char*>(line));
        }
        return;
    }
    if (m_opts.describe) {
        PrintDescription(rs, m_out);
        return;
    }
    if (m_opts.header)
        PrintHeader(rs, m_out);
    PrintRows(rs, m_out);
}

}  // namespace cli
