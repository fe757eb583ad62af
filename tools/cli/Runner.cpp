/*
 * Runs the statements of a script one after another on one connection and writes what they return.
 * RunAll checks the parameter values against the markers, then hands each statement to
 * RunReported, which calls Run or Describe and turns database failures into messages. The free
 * functions read a statement's first words, and the count tags and the transaction bookkeeping
 * rest on them. RunAll sets m_dialect before anything else because the later steps read it. Under
 * --single-transaction, NoteTransactionEnd and RunReported leave in the m_committed group and
 * m_refusedUnread what RollBackScript needs to say which statements stay.
 */
#include "cli/Runner.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <unistd.h>

#include <platform/DescribeSQL.h>
#include <platform/DriverName.h>
#include <platform/RowCount.h>
#include <rowvane/Rowvane.h>

#include "cli/Errors.h"
#include "cli/Interrupt.h"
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

namespace {

// The index of the first character from i on that is no blank and starts no comment.
size_t SkipBlanksAndComments(const std::string& sql, size_t i, Rowvane::ESqlDialect dialect)
{
    // MayOpenComment is asked first because SkipQuotedOrComment also steps over quoted text, which
    // must count as code here. A '-' or '/' that opens no comment leaves past equal to i and ends
    // the loop.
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
    return i;
}

// The letters from i on, in upper case; i moves past them.
std::string WordAt(const std::string& sql, size_t& i)
{
    // Digits, '_' and punctuation end the word. When no letter stands at i, the word is empty and
    // i stays where it was.
    std::string word;
    for (; i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])); ++i)
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i])));
    return word;
}

}  // namespace

std::string FirstWord(const std::string& sql, Rowvane::ESqlDialect dialect)
{
    // Text that starts with neither a letter nor '{', such as "(SELECT 1)", gives an empty word.
    size_t i = SkipBlanksAndComments(sql, 0, dialect);
    return i < sql.size() && sql[i] == '{' ? "{" : WordAt(sql, i);
}

// Works from the first two words, compared in upper case. The rollback tests come before the
// dialect is looked at, so they hold for every engine; the implicit commits apply outside the
// common dialect.
TransactionEnd EndOfTransaction(const std::string& sql, Rowvane::ESqlDialect dialect)
{
    size_t i = SkipBlanksAndComments(sql, 0, dialect);
    const std::string first = WordAt(sql, i);
    i = SkipBlanksAndComments(sql, i, dialect);
    std::string second = WordAt(sql, i);
    if (first == "ROLLBACK" || first == "ABORT")
        return second == "TO" ? TransactionEnd::none : TransactionEnd::rollback;
    // END closes a transaction in the common dialect alone. In the other one it falls through to
    // the word list, which does not hold it, and gives none.
    if (first == "COMMIT" || (first == "END" && dialect == Rowvane::ESqlDialect::common))
        return TransactionEnd::commit;
    if (dialect == Rowvane::ESqlDialect::common)
        return TransactionEnd::none;
    // In "CREATE OR REPLACE TEMPORARY TABLE t" the second word is OR. The next word, REPLACE, is
    // read and dropped, so that second becomes TEMPORARY and the test below sees it.
    if (first == "CREATE" && second == "OR") {
        i = SkipBlanksAndComments(sql, i, dialect);
        WordAt(sql, i);
        i = SkipBlanksAndComments(sql, i, dialect);
        second = WordAt(sql, i);
    }
    // This test and the next must come before the word list, which looks at the first word alone
    // and holds CREATE, DROP and BEGIN.
    if ((first == "CREATE" || first == "DROP") && second == "TEMPORARY")
        return TransactionEnd::none;
    // BEGIN NOT ATOMIC opens a compound statement on MariaDB, not a transaction.
    if (first == "BEGIN" && second == "NOT")
        return TransactionEnd::none;
    static const char* const kImplicit[] = {"ALTER",   "CREATE", "DROP",    "RENAME", "TRUNCATE", "GRANT",
                                            "REVOKE",  "LOCK",   "UNLOCK",  "BEGIN",  "START",    "ANALYZE",
                                            "CHECK",   "OPTIMIZE", "REPAIR", "FLUSH", "CACHE"};
    for (const char* word : kImplicit) {
        if (first == word)
            return TransactionEnd::implicitCommit;
    }
    return TransactionEnd::none;
}

bool IsCall(const std::string& sql, Rowvane::ESqlDialect dialect)
{
    const std::string word = FirstWord(sql, dialect);
    return word == "{" || word == "CALL";
}

// Describe falls back on this when the driver names no type. An unlisted code gives "UNKNOWN", so
// the result is never null and can go straight into a listing.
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
    // With rows = 3 an insert gives "INSERT 3"; with rows = -1 it gives "INSERT" alone. Zero is a
    // real count and is shown.
    std::string word = FirstWord(sql, dialect);
    if (word.empty() || word == "{")
        word = "CALL";
    return rows < 0 ? word : word + " " + std::to_string(rows);
}

}  // namespace

void ReportCount(const std::string& sql, Rowvane::ESqlDialect dialect, long long rows)
{
    std::fprintf(stderr, "%s\n", CountTag(sql, dialect, rows).c_str());
}

bool ReportsWrites(const Options& opts) { return opts.verbose || isatty(STDERR_FILENO); }

// The parts are cut from the total with floor and fmod. For 62500 ms, minutes is 1 and seconds
// 2.5, giving "(01:02.500)". For 90061000 ms, minutes is 1501: 1 day, then 61 minutes left over,
// giving "(1 d 01:01:01.000)". The width 6 in %06.3f counts the point and the three decimals,
// which leaves two digits for the seconds.
std::string TimingText(double ms)
{
    char text[96];
    const double seconds = std::fmod(ms / 1000.0, 60.0);
    const double minutes = std::floor(ms / 60000.0);
    if (ms < 1000.0)
        std::snprintf(text, sizeof text, "Time: %.3f ms", ms);
    else if (minutes < 60.0)
        std::snprintf(text, sizeof text, "Time: %.3f ms (%02d:%06.3f)", ms, static_cast<int>(minutes), seconds);
    else if (minutes < 24.0 * 60.0)
        std::snprintf(text, sizeof text, "Time: %.3f ms (%02d:%02d:%06.3f)", ms, static_cast<int>(minutes / 60.0),
                      static_cast<int>(std::fmod(minutes, 60.0)), seconds);
    else
        std::snprintf(text, sizeof text, "Time: %.3f ms (%.0f d %02d:%02d:%06.3f)", ms, std::floor(minutes / 1440.0),
                      static_cast<int>(std::fmod(minutes, 1440.0) / 60.0), static_cast<int>(std::fmod(minutes, 60.0)),
                      seconds);
    return text;
}

void ReportTime(std::chrono::steady_clock::time_point start)
{
    // The steady clock does not jump when the system time is set, so the difference cannot turn
    // negative.
    const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - start;
    std::fprintf(stderr, "%s\n", TimingText(ms.count()).c_str());
}

// The options are kept by reference like the other two, so they must outlive the runner as well.
Runner::Runner(CDatabase& db, const Options& opts, Output& out) : m_db(db), m_opts(opts), m_out(out) {}

int Runner::RunAll(const std::vector<Statement>& statements, const std::string& source, Rowvane::ESqlDialect dialect)
{
    m_dialect = dialect;
    // One string per statement with one letter per marker, so the size of letters[i] is also the
    // number of values statement i takes.
    std::vector<std::string> letters;
    size_t markers = 0;
    for (const Statement& st : statements) {
        letters.push_back(MarkerLetters(st.text, m_dialect));
        markers += letters.back().size();
    }
    // Describe binds no values, so the count does not matter there. The check stands before
    // BeginTrans, so a wrong count leaves no transaction open.
    if (!m_opts.describe && markers != m_opts.params.size())
        throw UsageError("the SQL has " + std::to_string(markers) + " parameter marker(s) but " +
                         std::to_string(m_opts.params.size()) + " value(s) were given with -p");
    if (m_opts.singleTransaction && !m_db.BeginTrans())
        throw UsageError("--single-transaction: the connection cannot start a transaction");
    // The name is put in lower case because Find tells cases apart. NoteTransactionEnd reads the
    // result.
    CString driver = AfxGetDriverName(&m_db);
    driver.MakeLower();
    m_sqliteDriver = driver.Find("sqlite3odbc") >= 0;
    int status = 0;
    // Index of the current statement's first value. Statements with 2, 0 and 1 markers start at 0,
    // 2 and 2.
    size_t next = 0;
    for (size_t i = 0; i < statements.size(); ++i) {
        StopIfInterrupted();
        if (!RunReported(statements[i], i, source, letters[i], next)) {
            status = 1;
            // Tested before continueOnError, so a single-transaction script stops at its first
            // failure even when both options are set.
            if (m_opts.singleTransaction)
                return RollBackScript(statements, i, source);
            if (!m_opts.continueOnError)
                return 1;
        }
        // Reached after a success alone, since a failure under this option has already returned.
        if (m_opts.singleTransaction)
            NoteTransactionEnd(statements[i].text, i);
        // Also done after a failed statement under --continue-on-error; otherwise the statements
        // after it would be given its values.
        next += letters[i].size();
    }
    // A failed commit makes the exit status 1 although every statement ran.
    if (m_opts.singleTransaction && !m_db.CommitTrans()) {
        Report("the transaction could not be committed");
        return 1;
    }
    return status;
}

// After statement i of a --single-transaction script ran: what it ended
// of the transaction. The SQLite driver loses track of its transaction once
// a statement ends it and would run the rest in autocommit: the tool
// begins the next one itself, as the other engines do, under the name of
// the savepoint that CommitTrans releases there.
void Runner::NoteTransactionEnd(const std::string& sql, size_t i)
{
    const TransactionEnd end = EndOfTransaction(sql, m_dialect);
    if (end == TransactionEnd::none)
        return;
    // A rollback leaves the m_committed group alone: what an earlier commit kept still stays, and
    // what ran since is gone.
    if (end != TransactionEnd::rollback) {
        // i counts from 0, so i + 1 is the number of statements kept, the committing one included.
        m_committed = i + 1;
        m_committer = i;
        m_committedBefore = false;
    }
    if (m_sqliteDriver)
        m_db.ExecuteSQL("SAVEPOINT " + m_db.m_strTransSavepoint);
}

// Rolls back a --single-transaction script after statement `failed`
// failed and says what of it stays: the statements up to the last one the
// engine committed (a COMMIT of the script's own, or on MariaDB a statement
// it commits implicitly, before it too, unless it refused it unread).
int Runner::RollBackScript(const std::vector<Statement>& statements, size_t failed, const std::string& source)
{
    // MariaDB commits the open transaction before it runs such a statement, so the earlier ones
    // stay even though this one failed. That does not hold after a syntax error, and with failed
    // == 0 there is nothing earlier to keep. If an ALTER fails as the fourth statement, failed is
    // 3: m_committed becomes 3, and the message says that statements 1 to 3 stay, committed before
    // the ALTER of statement 4.
    if (failed > 0 && !m_refusedUnread &&
        EndOfTransaction(statements[failed].text, m_dialect) == TransactionEnd::implicitCommit) {
        m_committed = failed;
        m_committer = failed;
        m_committedBefore = true;
    }
    m_db.Rollback();
    // Nothing was committed on the way, so m_committer names no statement and must not be used.
    if (m_committed == 0) {
        Report("rolled back: nothing of the script was kept");
        return 1;
    }
    const Statement& by = statements[m_committer];
    // n is already a count, while m_committer is an index and needs the 1 added to be shown.
    const std::string n = std::to_string(m_committed), k = std::to_string(m_committer + 1);
    const bool implicit = EndOfTransaction(by.text, m_dialect) == TransactionEnd::implicitCommit;
    const char* committer = m_committedBefore ? "committed by MariaDB before the "
                            : implicit        ? "committed by MariaDB with the "
                                              : "committed by the ";
    std::string how = committer + FirstWord(by.text, m_dialect) + " of statement " + k;
    if (!source.empty())
        how += " (" + source + ":" + std::to_string(by.line) + ")";
    Report("rolled back what ran after statement " + n + "; " +
           (m_committed == 1 ? "statement 1 stays" : "statements 1 to " + n + " stay") + ", " + how);
    return 1;
}

// Runs one statement; reports its failure and returns false.
bool Runner::RunReported(const Statement& st, size_t index, const std::string& source, const std::string& letters,
                         size_t firstParam)
{
    // Stays empty for SQL from the command line, where a file and line would mean nothing.
    std::string where;
    if (!source.empty())
        where = source + ":" + std::to_string(st.line) + ": statement " + std::to_string(index + 1) + ": ";
    std::string message;
    // Cleared for each statement, so that RollBackScript sees the state of the one that just
    // failed and not of an earlier one.
    m_refusedUnread = false;
    const auto start = std::chrono::steady_clock::now();
    try {
        if (m_opts.describe)
            Describe(st.text);
        else
            Run(st.text, letters, firstParam);
        // The time is reported on success alone; it includes writing the rows, not just the work
        // of the engine.
        if (m_opts.timing)
            ReportTime(start);
        return true;
    } catch (CDBException* e) {
        // The text and the state must be read before e->Delete() below, which frees the exception.
        message = DatabaseMessage(*e);
        // 1064 is MariaDB's parse error, raised before the statement takes effect. The "Native:"
        // in front and the comma behind keep a longer number such as 10641 from matching.
        m_refusedUnread = m_dialect != Rowvane::ESqlDialect::common &&
                          CString(e->m_strStateNativeOrigin).Find("Native:1064,") >= 0;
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
    // The rows written so far go out first, so that on a shared terminal the message stands after
    // them.
    m_out.Flush();
    Report(where + message);
    return false;
}

void Runner::Describe(const std::string& sql)
{
    CString stripped;
    // The text that ScanMarkers leaves in stripped is the one described, not sql itself.
    CRowvane::ScanMarkers(sql.c_str(), stripped, m_dialect);
    std::vector<CODBCFieldInfo> columns;
    std::vector<CString> typeNames;
    AfxDescribeSQL(&m_db, stripped, columns, &typeNames);
    // A statement without result columns prints nothing and still counts as a success.
    if (columns.empty())
        return;
    Listing listing = ColumnListing();
    for (size_t i = 0; i < columns.size(); ++i) {
        const CODBCFieldInfo& col = columns[i];
        // typeNames runs parallel to columns; an empty entry means that the name is made from the
        // type code.
        const char* type = typeNames[i].IsEmpty() ? SqlTypeName(col.m_nSQLType) : static_cast<const char*>(typeNames[i]);
        AddColumn(listing, static_cast<const char*>(col.m_strName), type, std::to_string(col.m_nPrecision),
                  std::to_string(col.m_nScale), col.m_nNullability);
    }
    WriteListing(m_out, m_opts, listing);
}

void Runner::Run(const std::string& sql, const std::string& letters, size_t firstParam)
{
    CRowvane rs(&m_db);
    // Values are taken from firstParam on, while their numbers count from 1 across the whole
    // script: with firstParam = 2, the first marker here gets m_opts.params[2] and is called
    // number 3.
    for (size_t i = 0; i < letters.size(); ++i)
        SetParam(rs.Param(static_cast<int>(i)), letters[i], m_opts.params[firstParam + i],
                 static_cast<int>(firstParam + i + 1));
    // A negative number means that --digits was not given, and the recordset keeps its own
    // setting. Zero is a valid choice.
    if (m_opts.digits >= 0)
        rs.SetDecimalDigits(static_cast<short>(m_opts.digits));
    if (!m_opts.dateFormat.empty())
        rs.SetDateFormat(m_opts.dateFormat.c_str());
    rs.SetBlockRows(static_cast<UINT>(m_opts.blockRows));
    rs.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly | CRecordset::executeDirect);
    RowWriter writer(m_out, m_opts);
    // No columns means that the statement returned no rows to write, so its count is reported
    // instead. A procedure may still have further results after this one.
    if (rs.GetODBCFieldCount() == 0) {
        // Read before FlushResultSet below moves the recordset on to the next result. A negative
        // count leaves the word alone in the tag.
        const SQLLEN changed = AfxGetRowCount(&rs);
        if (IsTable())
            m_out.Buffer() += CountTag(sql, m_dialect, changed) + '\n';
        else if (ReportsWrites(m_opts))
            ReportCount(sql, m_dialect, changed);
        // When another result follows, control falls through to the loop below. Its first round
        // does not call FlushResultSet, so this result is written and not skipped.
        if (!rs.FlushResultSet()) {
            // ODBC makes output parameters sure to be filled only once all results are used up,
            // hence the place after FlushResultSet. A call whose markers are all bare ? has just
            // '\0' letters and writes no parameter line.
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
    // A new writer for every result, so each table finds its own column widths.
    TableWriter table(m_out, m_opts);
    table.Begin(rs);
    for (; !rs.IsEOF(); rs.MoveNext())
        table.Row(rs);
    table.End();
}

void Runner::WriteResult(CRowvane& rs, RowWriter& writer, const std::string& sql)
{
    // Begin takes the column types, which Header and Row rely on, so it comes first for each
    // result even though the writer is shared.
    writer.Begin(rs);
    if (m_opts.header)
        writer.Header(rs);
    Progress progress(m_out.IsTerminal());
    for (; !rs.IsEOF(); rs.MoveNext()) {
        StopIfInterrupted();
        writer.Row(rs);
        progress.Row();
    }
    // The progress display is closed before the last rows are flushed and before the count line
    // goes to standard error.
    progress.Finish();
    m_out.Flush();
    // The count is that of the rows written here, as Progress counted them, and does not come from
    // the driver.
    if (m_opts.verbose)
        ReportCount(sql, m_dialect, static_cast<long long>(progress.Rows()));
}

}  // namespace cli
