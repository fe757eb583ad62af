/*
 * Loads the records of a file or of standard input by running one statement for each, sent in
 * groups of rows inside a transaction. Load::Run settles the statement, scans its markers into
 * type letters, begins the transaction and prepares the bulk writer; Add then converts each
 * record's fields through SetField and adds the row. The letters tie this together: their number
 * is the field count a record must have, and each one selects a parser. Because rows are sent
 * later than they are read, the origins of unsent rows are queued so that FailedRows can name the
 * input lines. Commit makes rows permanent, and Fail undoes what came after the last commit.
 */
#include "cli/Import.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <sys/stat.h>

#include <platform/DBException.h>
#include <platform/DescribeSQL.h>
#include <rowvane/Rowvane.h>

#include "cli/Catalog.h"
#include "cli/Errors.h"
#include "cli/Interrupt.h"
#include "cli/Progress.h"
#include "cli/RecordReader.h"
#include "cli/Runner.h"
#include "cli/TextParse.h"
#include "cli/ValuesGroup.h"

namespace cli {

namespace {

// Rows one call sends at most, and the markers one multi-row statement may
// hold (below the limits of SQLite and PostgreSQL).
const UINT kRowsPerCall = 1000;
const UINT kMaxGroupMarkers = 30000;

// Keep these texts in step with the parsers in SetField, since they are shown when one of those
// refuses a field. The default stands for X, the only other letter whose conversion can fail
// there.
const char* Expected(char letter)
{
    switch (letter) {
    case 'L': return "a 32-bit integer";
    case 'I': return "a 16-bit integer";
    case 'Y': return "a byte (0 to 255)";
    case 'B': return "a boolean (1, 0, true, false, t or f)";
    case 'F': return "a number within the range of a float";
    case 'D': return "a number within the range of a double";
    case 'T': return "a date (YYYY-MM-DD[ HH:MM[:SS[.fraction]]])";
    default: return "hexadecimal data (0x... or \\x...)";
    }
}

// Puts field f into parameter i of the row being filled; false when it does not convert.
bool SetField(Rowvane::CBulkWriter& bulk, int i, char letter, const Field& f, std::string& scratch)
{
    // NULL is accepted under every letter, before any parser sees the text.
    if (f.null) {
        bulk.SetNull(i);
        return true;
    }
    long n = 0;
    switch (letter) {
    case 'L': {
        // The bounds are those of SQLINTEGER, so the cast below cannot change the value:
        // 2147483647 passes and 2147483648 is refused.
        if (!ParseInteger(f.text, -2147483648L, 2147483647L, n))
            return false;
        // SetBytes receives an address and a size, so the value must first be held in a variable
        // of the exact C type; the bytes of `n` would have the width of a long.
        SQLINTEGER v = static_cast<SQLINTEGER>(n);
        bulk.SetBytes(i, &v, sizeof v);
        return true;
    }
    case 'I': {
        if (!ParseInteger(f.text, -32768, 32767, n))
            return false;
        SQLSMALLINT v = static_cast<SQLSMALLINT>(n);
        bulk.SetBytes(i, &v, sizeof v);
        return true;
    }
    case 'Y': {
        if (!ParseInteger(f.text, 0, 255, n))
            return false;
        SQLCHAR v = static_cast<SQLCHAR>(n);
        bulk.SetBytes(i, &v, sizeof v);
        return true;
    }
    case 'B': {
        bool b = false;
        if (!ParseBool(f.text, b))
            return false;
        SQLCHAR v = b ? 1 : 0;
        bulk.SetBytes(i, &v, sizeof v);
        return true;
    }
    case 'F': {
        float v = 0;
        if (!ParseFloat(f.text, v))
            return false;
        bulk.SetBytes(i, &v, sizeof v);
        return true;
    }
    case 'D': {
        double v = 0;
        if (!ParseDouble(f.text, v))
            return false;
        bulk.SetBytes(i, &v, sizeof v);
        return true;
    }
    case 'T': {
        TIMESTAMP_STRUCT v;
        if (!ParseTimestamp(f.text, true, v))
            return false;
        bulk.SetBytes(i, &v, sizeof v);
        return true;
    }
    case 'X':
        // The decoded bytes go into the caller's scratch string, and its size, not the length of
        // the hex text, is the length sent.
        if (!ParseHex(f.text, scratch))
            return false;
        bulk.SetBytes(i, scratch.data(), static_cast<SQLLEN>(scratch.size()));
        return true;
    // The remaining letters pass the text on unchanged, so this branch cannot refuse a field.
    default: bulk.SetBytes(i, f.text.data(), static_cast<SQLLEN>(f.text.size())); return true;
    }
}

// The input file, closed at the end unless it is standard input.
class InputFile {
public:
    explicit InputFile(const std::string& path) : m_file(path == "-" ? stdin : nullptr)
    {
        if (m_file)
            return;
        // Opening a folder for reading can succeed and fail only at the first read, so folders are
        // refused beforehand. When stat itself fails, fopen below fails too or settles the matter,
        // and its errno gives the reason.
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            throw UsageError("--import: " + path + " is a folder");
        m_file = std::fopen(path.c_str(), "rb");
        if (!m_file)
            throw UsageError("--import: cannot read " + path + ": " + std::strerror(errno));
    }
    ~InputFile()
    {
        if (m_file && m_file != stdin)
            std::fclose(m_file);
    }
    // A copy would close the same stream twice.
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    std::FILE* Get() const { return m_file; }

private:
    std::FILE* m_file;
};

// Where a row came from.
struct Origin {
    // Counts data records from 1; a header record is not counted.
    long record;
    long line;
};

// One load: the records read, the rows sent and where each pending row came from.
class Load {
public:
    Load(CDatabase& db, const Options& opts, Rowvane::ESqlDialect dialect)
        : m_db(db), m_opts(opts), m_bulk(&db), m_sql(opts.sql), m_dialect(dialect)
    {
        m_name = opts.import == "-" ? "stdin" : opts.import;
    }

    int Run();

private:
    void RefuseRows(const CString& stripped);
    // --table: the INSERT built from the table and the header record, read here under -H.
    std::string TableStatement(RecordReader& reader);
    void Prepare();
    // Converts and adds one record; false (reported) when it is bad.
    bool Add(const std::vector<Field>& fields, long line);
    void Commit();
    void Forget();
    std::string Where(long line) const { return m_name + ":" + std::to_string(line) + ": "; }
    std::string FailedRows() const;
    int Fail(const std::string& message);
    // Reports on standard error, the progress line cleared first.
    void Say(const std::string& text);

    CDatabase& m_db;
    const Options& m_opts;
    Rowvane::CBulkWriter m_bulk;
    std::string m_name;
    // Starts as the statement from the options; under --table, Run replaces it with the generated
    // INSERT.
    std::string m_sql;               // the statement run per record
    Rowvane::ESqlDialect m_dialect;  // how the engine reads it
    // One letter for each marker of m_sql, in order.
    std::string m_letters;
    std::string m_scratch;
    std::deque<Origin> m_pending;  // rows added and not yet sent, first one at m_bulk row m_firstPending
    // Row r of the writer has its origin at m_pending[r - m_firstPending], so this must advance by
    // one with each origin dropped.
    SQLULEN m_firstPending = 0;
    // Includes the skipped records; the rows added are m_records - m_skipped.
    long m_records = 0;
    long m_skipped = 0;
    long m_committed = 0;
    Progress m_progress{false};
};

// Each record runs the statement and nothing reads what it returns: a
// statement with result columns is refused before anything runs.
void Load::RefuseRows(const CString& stripped)
{
    std::vector<CODBCFieldInfo> columns;
    AfxDescribeSQL(&m_db, stripped, columns);
    if (!columns.empty())
        throw UsageError("--import: the statement returns rows, which the import would drop; --import takes a "
                         "statement that stores each record (INSERT, UPDATE, ...)");
}

std::string Load::TableStatement(RecordReader& reader)
{
    std::vector<Field> fields;
    // Without -H the test stops before Next, so the first record stays in the input as data. With
    // -H and an empty input there are no names, and the INSERT takes all columns.
    if (!m_opts.header || !reader.Next(fields))
        return TableInsert(m_db, m_opts.table, nullptr);
    std::vector<std::string> names;
    for (const Field& f : fields)
        names.push_back(f.text);
    return TableInsert(m_db, m_opts.table, &names);
}

// The statement with its type letters: its VALUES group, when it has one,
// carries them once per row.
void Load::Prepare()
{
    // A batch smaller than the cap also limits the rows per call: 50 gives 50, while 5000 or no
    // batch gives 1000.
    UINT rows = m_opts.batch ? static_cast<UINT>(std::min<long>(m_opts.batch, kRowsPerCall)) : kRowsPerCall;
    ValuesGroup parts;
    if (!SplitValuesGroup(m_sql, parts, m_dialect)) {
        m_bulk.Prepare(m_sql.c_str(), rows, m_dialect);
        return;
    }
    // Run has refused a statement without markers, so the divisor is not zero. With 12 markers the
    // quotient is 2500 and the limit of 1000 rows stands; with 40 it is 750. Beyond 30000 markers
    // the quotient is 0, and the outer max keeps one row.
    rows = std::max<UINT>(1, std::min<UINT>(rows, kMaxGroupMarkers / static_cast<UINT>(m_letters.size())));
    m_bulk.PrepareGroups(parts.head.c_str(), parts.group.c_str(), parts.tail.c_str(), rows, m_dialect);
}

bool Load::Add(const std::vector<Field>& fields, long line)
{
    // Must come first, because the loop below indexes m_letters by field number.
    if (fields.size() != m_letters.size()) {
        Say(Where(line) + "record " + std::to_string(m_records) + " has " + std::to_string(fields.size()) +
               " field(s), the statement takes " + std::to_string(m_letters.size()));
        return false;
    }
    for (size_t i = 0; i < fields.size(); ++i) {
        if (!fields[i].null && fields[i].text.find('\0') != std::string::npos) {
            Say(Where(line) + "record " + std::to_string(m_records) + ", field " + std::to_string(i + 1) +
                ": holds a NUL byte, which no field may hold");
            return false;
        }
        if (SetField(m_bulk, static_cast<int>(i), m_letters[i], fields[i], m_scratch))
            continue;
        std::string text = fields[i].text.size() > 60 ? fields[i].text.substr(0, 60) + "..." : fields[i].text;
        Say(Where(line) + "record " + std::to_string(m_records) + ", field " + std::to_string(i + 1) + ": '" + text +
               "' is not " + Expected(m_letters[i]));
        return false;
    }
    // The origin is queued before AddRow because that call may send rows and throw, and FailedRows
    // then needs this row's origin too. A record refused above never gets here, so it leaves
    // neither a row nor an origin.
    m_pending.push_back({m_records, line});
    m_bulk.AddRow();
    Forget();
    return true;
}

// Drops the origins of the rows sent.
void Load::Forget()
{
    // Runs only after a send has returned. When sending throws, the origins stay queued for the
    // error message.
    while (!m_pending.empty() && m_firstPending < m_bulk.GetRowsSent()) {
        m_pending.pop_front();
        ++m_firstPending;
    }
}

void Load::Commit()
{
    // Rows still held by the writer must be sent before the commit, or they would fall outside
    // this transaction.
    m_bulk.Flush();
    Forget();
    if (!m_db.CommitTrans())
        AfxThrowDBStateException("HY000", "The records could not be committed.");
    // Set only once the commit has succeeded, since Fail tells the user this many records stay.
    // After 1000 records with 3 skipped it is 997.
    m_committed = m_records - m_skipped;
}

// "FILE:LINE: record R: " for the row the driver refused, else the range of the failed batch.
std::string Load::FailedRows() const
{
    const SQLULEN count = m_bulk.GetFailedRowCount();
    // The count is 0 when no row was at fault. The lower bound is tested before the subtraction
    // because the values are unsigned and would wrap. A range not wholly covered by the queue
    // yields only the file name.
    if (count == 0 || m_bulk.GetFailedFirstRow() < m_firstPending ||
        m_bulk.GetFailedFirstRow() + count - m_firstPending > m_pending.size())
        return m_name + ": ";
    auto origin = [this](SQLULEN row) { return m_pending[static_cast<size_t>(row - m_firstPending)]; };
    // A negative row means the driver did not single one out. With m_firstPending at 2000, failed
    // row 2004 is the queue's element 4.
    if (m_bulk.GetFailedRow() >= 0) {
        Origin o = origin(static_cast<SQLULEN>(m_bulk.GetFailedRow()));
        return Where(o.line) + "record " + std::to_string(o.record) + ": ";
    }
    Origin first = origin(m_bulk.GetFailedFirstRow());
    Origin last = origin(m_bulk.GetFailedFirstRow() + count - 1);
    return m_name + ":" + std::to_string(first.line) + "-" + std::to_string(last.line) + ": one of records " +
           std::to_string(first.record) + " to " + std::to_string(last.record) + ": ";
}

void Load::Say(const std::string& text)
{
    m_progress.Finish();
    Report(text);
}

int Load::Fail(const std::string& message)
{
    // An empty message means the cause has been reported already, as Add does, or that the load
    // was interrupted.
    if (!message.empty())
        Say(message);
    m_db.Rollback();
    if (m_committed)
        Say("rolled back to the last commit: the first " + std::to_string(m_committed) + " record(s) stay");
    else
        Say("rolled back: nothing of the load was kept");
    return 1;
}

int Load::Run()
{
    InputFile input(m_opts.import);
    RecordReader reader(input.Get(), m_opts.format, m_opts.null);
    bool header = m_opts.header;
    if (!m_opts.table.empty()) {
        // No transaction is open yet, so a malformed header is reported directly instead of
        // through Fail, which rolls back.
        try {
            m_sql = TableStatement(reader);
        } catch (const RecordError& e) {
            Report(m_name + ": " + e.what());
            return 1;
        }
        // TableStatement has already consumed the header record; leaving the flag set would drop
        // the first data record as well.
        header = false;
    }
    CString stripped;
    m_letters = Rowvane::CRowvane::ScanMarkers(m_sql.c_str(), stripped, m_dialect);
    if (m_letters.empty())
        throw UsageError("--import: the statement has no parameter markers for the fields");
    const auto start = std::chrono::steady_clock::now();
    if (!m_db.BeginTrans())
        throw UsageError("--import: the connection cannot start a transaction");
    try {
        // In the transaction, as the statement's preparation: behind a pooler
        // that shares server connections per transaction, PostgreSQL's driver
        // finds the statement it described only on that one.
        RefuseRows(stripped);
        Prepare();
        std::vector<Field> fields;
        while (reader.Next(fields)) {
            StopIfInterrupted();
            if (header) {
                header = false;
                continue;
            }
            ++m_records;
            m_progress.Row();
            if (!Add(fields, reader.Line())) {
                if (!m_opts.skipBad)
                    return Fail("");
                ++m_skipped;
                continue;
            }
            // Only added rows count towards a batch: with a batch of 100 and 3 records skipped,
            // the first commit comes at record 103. Skipped records have left through continue, so
            // they cannot trigger a second commit at the same count.
            if (m_opts.batch && (m_records - m_skipped) % m_opts.batch == 0) {
                Commit();
                if (!m_db.BeginTrans())
                    AfxThrowDBStateException("HY000", "The next transaction could not be started.");
            }
        }
        // Commits the rows since the last batch, or the whole load when no batch was given. If the
        // input ended exactly on a batch boundary, this closes the transaction just begun with
        // nothing in it.
        Commit();
    } catch (CDBException* e) {
        // The text is built before Delete because it reads from the exception.
        std::string message = FailedRows() + DatabaseMessage(*e);
        e->Delete();
        return Fail(message);
    } catch (const RecordError& e) {
        return Fail(m_name + ": " + e.what());
    } catch (const Interrupted&) {
        // Rolls back first, then passes the interruption on so that the caller can end the run;
        // the return value of Fail is not needed.
        Fail("");
        throw;
    }
    m_progress.Finish();
    if (m_skipped)
        Report("skipped " + std::to_string(m_skipped) + " record(s) whose fields did not convert");
    if (ReportsWrites(m_opts))
        ReportCount(m_sql, m_dialect, m_bulk.GetRowsAffected());
    if (m_opts.timing)
        ReportTime(start);
    return 0;
}

}  // namespace

int RunImport(CDatabase& db, const Options& opts, Rowvane::ESqlDialect dialect)
{
    return Load(db, opts, dialect).Run();
}

}  // namespace cli
