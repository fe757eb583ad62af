#include "cli/Runner.h"

#include <cctype>
#include <cstdio>

#include <platform/DescribeSQL.h>
#include <platform/RowCount.h>
#include <rowvane/Rowvane.h>

#include "cli/Errors.h"
#include "cli/Listing.h"
#include "cli/ParamText.h"
#include "cli/Progress.h"
#include "cli/RowWriter.h"
#include "cli/TableOutput.h"

namespace cli {

using Rowvane::CRowvane;

std::string MarkerLetters(const std::string& sql, Rowvane::ESqlDialect dialect)
{
    return CRowvane::MarkerTypes(sql.c_str(), dialect);
}

std::string FirstWord(const std::string& sql, Rowvane::ESqlDialect dialect)
{
    size_t i = 0;
    while (i < sql.size()) {
        if (std::isspace(static_cast<unsigned char>(sql[i]))) {
            ++i;
            continue;
        }
        size_t past = MayOpenComment(sql[i]) ? SkipQuotedOrComment(sql, i, dialect) : i;
        if (past == i)
            break;
        i = past;
    }
    std::string word;
    for (; i < sql.size() && (std::isalpha(static_cast<unsigned char>(sql[i])) || (word.empty() && sql[i] == '{'));
         ++i) {
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i])));
        if (word == "{")
            break;
    }
    return word;
}

bool IsCall(const std::string& sql, Rowvane::ESqlDialect dialect)
{
    const std::string word = FirstWord(sql, dialect);
    return word == "{" || word == "CALL";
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

// "SELECT 3" or "INSERT 2", as psql tags a command; the word alone when
// the driver gives no count.
std::string CountTag(const std::string& sql, Rowvane::ESqlDialect dialect, long long rows)
{
    std::string word = FirstWord(sql, dialect);
    if (word.empty() || word == "{")
        word = "CALL";
    return rows < 0 ? word : word + " " + std::to_string(rows);
}

}  // namespace

Runner::Runner(CDatabase& db, const Options& opts, Output& out) : m_db(db), m_opts(opts), m_out(out) {}

int Runner::RunAll(const std::vector<Statement>& statements, const std::string& source, Rowvane::ESqlDialect dialect)
{
    m_dialect = dialect;
    std::vector<std::string> letters;
    size_t markers = 0;
    for (const Statement& st : statements) {
        letters.push_back(MarkerLetters(st.text, m_dialect));
        markers += letters.back().size();
    }
    if (!m_opts.describe && markers != m_opts.params.size())
        throw UsageError("the SQL has " + std::to_string(markers) + " parameter marker(s) but " +
                         std::to_string(m_opts.params.size()) + " value(s) were given with -p");
    if (m_opts.singleTransaction && !m_db.BeginTrans())
        throw UsageError("--single-transaction: the connection cannot start a transaction");
    int status = 0;
    size_t next = 0;
    for (size_t i = 0; i < statements.size(); ++i) {
        if (!RunReported(statements[i], i, source, letters[i], next)) {
            status = 1;
            if (m_opts.singleTransaction) {
                m_db.Rollback();
                Report("rolled back: nothing of the script was kept");
                return 1;
            }
            if (!m_opts.continueOnError)
                return 1;
        }
        next += letters[i].size();
    }
    if (m_opts.singleTransaction && !m_db.CommitTrans()) {
        Report("the transaction could not be committed");
        return 1;
    }
    return status;
}

// Runs one statement; reports its failure and returns false.
bool Runner::RunReported(const Statement& st, size_t index, const std::string& source, const std::string& letters,
                         size_t firstParam)
{
    std::string where;
    if (!source.empty())
        where = source + ":" + std::to_string(st.line) + ": statement " + std::to_string(index + 1) + ": ";
    std::string message;
    try {
        if (m_opts.describe)
            Describe(st.text);
        else
            Run(st.text, letters, firstParam);
        return true;
    } catch (CDBException* e) {
        message = DatabaseMessage(*e);
        if (CRowvane::IsBlockCut(*e))
            message += " Run with --block-rows 1.";
        e->Delete();
    } catch (CMemoryException* e) {
        e->Delete();
        message = "out of memory";
    } catch (Rowvane::CQueryVar::eException e) {
        message = e == Rowvane::CQueryVar::eTypeMismatch ? "a value of the wrong type" : "no such column";
    } catch (Rowvane::CQueryVariant::eException) {
        message = "no such field";
    }
    m_out.Flush();
    Report(where + message);
    return false;
}

void Runner::Describe(const std::string& sql)
{
    CString stripped;
    CRowvane::ScanMarkers(sql.c_str(), stripped, m_dialect);
    std::vector<CODBCFieldInfo> columns;
    std::vector<CString> typeNames;
    AfxDescribeSQL(&m_db, stripped, columns, &typeNames);
    if (columns.empty())
        return;
    Listing listing = ColumnListing();
    for (size_t i = 0; i < columns.size(); ++i) {
        const CODBCFieldInfo& col = columns[i];
        const char* type = typeNames[i].IsEmpty() ? SqlTypeName(col.m_nSQLType) : static_cast<const char*>(typeNames[i]);
        AddColumn(listing, static_cast<const char*>(col.m_strName), type, std::to_string(col.m_nPrecision),
                  std::to_string(col.m_nScale), col.m_nNullability);
    }
    WriteListing(m_out, m_opts, listing);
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
    rs.SetBlockRows(static_cast<UINT>(m_opts.blockRows));
    rs.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly | CRecordset::executeDirect);
    RowWriter writer(m_out, m_opts);
    if (rs.GetODBCFieldCount() == 0) {
        const SQLLEN changed = AfxGetRowCount(&rs);
        if (IsTable())
            m_out.Buffer() += CountTag(sql, m_dialect, changed) + '\n';
        else if (m_opts.verbose)
            std::fprintf(stderr, "%s\n", CountTag(sql, m_dialect, changed).c_str());
        if (!rs.FlushResultSet()) {
            if (IsCall(sql, m_dialect) && letters.find_first_not_of('\0') != std::string::npos) {
                if (IsTable())
                    TableWriter(m_out, m_opts).Params(rs);
                else
                    writer.Params(rs);
            }
            m_out.Flush();
            return;
        }
    }
    // Every result with columns in turn; an empty line between two.
    for (bool first = true; first || rs.FlushResultSet(); first = false) {
        if (!first)
            m_out.Buffer() += '\n';
        if (IsTable())
            WriteTable(rs);
        else
            WriteResult(rs, writer, sql);
    }
}

void Runner::WriteTable(CRowvane& rs)
{
    TableWriter table(m_out, m_opts);
    table.Begin(rs);
    for (; !rs.IsEOF(); rs.MoveNext())
        table.Row(rs);
    table.End();
}

void Runner::WriteResult(CRowvane& rs, RowWriter& writer, const std::string& sql)
{
    writer.Begin(rs);
    if (m_opts.header)
        writer.Header(rs);
    Progress progress(m_out.IsTerminal());
    for (; !rs.IsEOF(); rs.MoveNext()) {
        writer.Row(rs);
        progress.Row();
    }
    progress.Finish();
    m_out.Flush();
    if (m_opts.verbose)
        std::fprintf(stderr, "%s\n", CountTag(sql, m_dialect, static_cast<long long>(progress.Rows())).c_str());
}

}  // namespace cli
