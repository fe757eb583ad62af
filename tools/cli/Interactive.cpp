#include "cli/Interactive.h"

#include <histedit.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <platform/DBException.h>
#include <rowvane/Rowvane.h>

#include "cli/Catalog.h"
#include "cli/Errors.h"
#include "cli/Runner.h"
#include "cli/Script.h"

namespace cli {

namespace {

const char kPrompt[] = "rowvane> ";
const char kMorePrompt[] = "    ...> ";
const int kHistorySize = 1000;

const char kHelp[] =
    "Statements end with a ';' at the end of a line; Ctrl-C drops what is typed.\n"
    "  \\dt [PATTERN]      the tables and views (PATTERN: % any text, _ one character)\n"
    "  \\d [TABLE]         the columns of TABLE (or SCHEMA.TABLE); the tables without one\n"
    "  \\timing [on|off]   show how long each statement takes\n"
    "  \\q                 quit (Ctrl-D too)\n"
    "  \\?                 this text\n";

volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) { g_interrupted = 1; }

// Ctrl-C while a line is read ends the read; the handling of SIGINT that
// was in place (while statements run) comes back after.
class InterruptCatcher {
public:
    InterruptCatcher()
    {
        struct sigaction action = {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        g_interrupted = 0;
        sigaction(SIGINT, &action, &m_previous);
    }
    ~InterruptCatcher() { sigaction(SIGINT, &m_previous, nullptr); }
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;

    bool Caught() const { return g_interrupted != 0; }

private:
    struct sigaction m_previous;
};

// Lines read with libedit's editing (emacs keys, ~/.editrc) and history.
class LineEditor {
public:
    enum Result { line, interrupted, end };

    // History from and to `historyFile`, none kept when it is empty; the
    // prompt and the line as it is edited go to `console`.
    LineEditor(std::string historyFile, std::FILE* console) : m_file(std::move(historyFile)), m_console(console)
    {
        m_history = history_init();
        history(m_history, &m_event, H_SETSIZE, kHistorySize);
        history(m_history, &m_event, H_SETUNIQUE, 1);
        if (!m_file.empty())
            history(m_history, &m_event, H_LOAD, m_file.c_str());
        m_el = el_init("rowvane", stdin, console, stderr);
        el_set(m_el, EL_CLIENTDATA, this);
        el_set(m_el, EL_PROMPT, &LineEditor::PromptOf);
        el_set(m_el, EL_EDITOR, "emacs");
        el_set(m_el, EL_SIGNAL, 1);
        el_set(m_el, EL_HIST, history, m_history);
        el_source(m_el, nullptr);
    }
    ~LineEditor()
    {
        el_end(m_el);
        history_end(m_history);
    }
    LineEditor(const LineEditor&) = delete;
    LineEditor& operator=(const LineEditor&) = delete;

    // Reads one line, without its line break, into `text`.
    Result Read(const char* prompt, std::string& text)
    {
        m_prompt = prompt;
        InterruptCatcher catcher;
        int count = 0;
        const char* got = el_gets(m_el, &count);
        if (catcher.Caught()) {
            std::fputc('\n', m_console);
            std::fflush(m_console);
            return interrupted;
        }
        if (!got || count <= 0)
            return end;
        text.assign(got, static_cast<size_t>(count));
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return line;
    }

    // Adds `entry` to the history and saves the history file.
    void Remember(const std::string& entry)
    {
        history(m_history, &m_event, H_ENTER, entry.c_str());
        if (!m_file.empty())
            history(m_history, &m_event, H_SAVE, m_file.c_str());
    }

private:
    static char* PromptOf(EditLine* el)
    {
        void* self = nullptr;
        el_get(el, EL_CLIENTDATA, &self);
        return const_cast<char*>(static_cast<LineEditor*>(self)->m_prompt);
    }

    EditLine* m_el;
    History* m_history;
    HistEvent m_event;
    std::string m_file;
    std::FILE* m_console;
    const char* m_prompt = kPrompt;
};

std::string HistoryFile()
{
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/.rowvane_history" : std::string();
}

class Session {
public:
    Session(CDatabase& db, const Options& opts, Output& out)
        : m_db(db), m_opts(opts), m_out(out), m_runner(db, opts, out),
          m_console(isatty(STDOUT_FILENO) ? stdout : stderr)
    {
    }

    int Run();

private:
    // Takes one line typed; false when the session ends.
    bool Take(LineEditor& editor, const std::string& line);
    bool Meta(LineEditor& editor, const std::string& line);
    // Runs a backslash command other than \q; `argument` is the rest of its line, trimmed.
    void Command(const std::string& name, const std::string& argument);
    void Describe(const std::string& name, const std::string& argument);
    void SetTiming(const std::string& argument);
    void RunStatements(const std::string& text, Rowvane::ESqlDialect dialect);
    void RunOne(const Statement& statement, Rowvane::ESqlDialect dialect);

    CDatabase& m_db;
    const Options& m_opts;
    Output& m_out;
    Runner m_runner;
    std::string m_pending;  // lines of a statement not ended yet, each with its line break
    bool m_timing = false;
    // What the session says of itself: standard output when it is a
    // terminal, else standard error, so that it stays out of the rows.
    std::FILE* m_console;
};

int Session::Run()
{
    std::fprintf(m_console, "rowvane %s: \\? for help, \\q to quit.\n", Rowvane::RowvaneProductVersion);
    LineEditor editor(HistoryFile(), m_console);
    std::string line;
    for (;;) {
        const LineEditor::Result got = editor.Read(m_pending.empty() ? kPrompt : kMorePrompt, line);
        if (got == LineEditor::end)
            break;
        if (got == LineEditor::interrupted) {
            m_pending.clear();
            continue;
        }
        if (!Take(editor, line))
            return 0;
    }
    std::fputc('\n', m_console);
    return 0;
}

bool Session::Take(LineEditor& editor, const std::string& line)
{
    const size_t start = line.find_first_not_of(" \t\r\f\v");
    if (m_pending.empty()) {
        if (start == std::string::npos)
            return true;
        if (line[start] == '\\' || line[start] == '.')
            return Meta(editor, line.substr(start));
    }
    m_pending += line;
    m_pending += '\n';
    try {
        // The mode of the moment: a SET at the prompt may have changed it.
        const Rowvane::ESqlDialect dialect = Rowvane::CRowvane::DialectOf(&m_db, m_pending.c_str());
        if (!EndsStatement(m_pending, dialect))
            return true;
        editor.Remember(m_pending.substr(0, m_pending.size() - 1));
        RunStatements(m_pending, dialect);
    } catch (CDBException* e) {
        Report(DatabaseMessage(*e));
        e->Delete();
    }
    m_pending.clear();
    return true;
}

// A line of the tool's own, from its backslash on (a dot, as the sqlite3
// shell starts its commands, gets a hint).
bool Session::Meta(LineEditor& editor, const std::string& line)
{
    const size_t nameEnd = std::min(line.find_first_of(" \t"), line.size());
    const std::string name = line.substr(0, nameEnd);
    if (name == "\\q")
        return false;
    editor.Remember(line);
    if (name[0] != '\\') {
        Report("the tool's commands start with a backslash: \\? lists them");
        return true;
    }
    const size_t argStart = line.find_first_not_of(" \t", nameEnd);
    const std::string argument =
        argStart == std::string::npos ? "" : line.substr(argStart, line.find_last_not_of(" \t\r") + 1 - argStart);
    Command(name, argument);
    std::fflush(m_console);
    return true;
}

void Session::Command(const std::string& name, const std::string& argument)
{
    if (name == "\\?")
        std::fputs(kHelp, m_console);
    else if (name == "\\timing")
        SetTiming(argument);
    else if (name == "\\dt" || name == "\\d")
        Describe(name, argument);
    else
        Report("unknown command " + name + (argument.empty() ? "" : " " + argument) + ": \\? lists the commands");
}

// \dt and \d: the catalog's answer as rows are written.
void Session::Describe(const std::string& name, const std::string& argument)
{
    try {
        const bool tables = name == "\\dt" || argument.empty();
        WriteListing(m_out, m_opts, tables ? TablesListing(m_db, argument) : ColumnsListing(m_db, argument));
    } catch (CDBException* e) {
        Report(DatabaseMessage(*e));
        e->Delete();
    }
}

void Session::SetTiming(const std::string& argument)
{
    if (!argument.empty() && argument != "on" && argument != "off") {
        Report("\\timing takes on, off or nothing (to switch)");
        return;
    }
    m_timing = argument.empty() ? !m_timing : argument == "on";
    std::fprintf(m_console, "Timing is %s.\n", m_timing ? "on" : "off");
}

void Session::RunStatements(const std::string& text, Rowvane::ESqlDialect dialect)
{
    for (const Statement& statement : SplitStatements(text, dialect))
        RunOne(statement, dialect);
}

// Runs a statement, reporting its failure; the session goes on either way.
void Session::RunOne(const Statement& statement, Rowvane::ESqlDialect dialect)
{
    if (!m_opts.describe && !MarkerLetters(statement.text, dialect).empty()) {
        Report("parameter markers take values from -p, which the prompt has not: write the values in the SQL");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    m_runner.RunAll({statement}, "", dialect);
    if (!m_timing)
        return;
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::fprintf(stderr, "Time: %.3f ms\n", took.count());
}

// The length of the dollar-quote tag ($$, $tag$) at text[i], 0 when none starts there.
size_t DollarTagAt(const std::string& text, size_t i)
{
    if (text[i] != '$' || (i > 0 && IsWordChar(text[i - 1])))
        return 0;
    size_t j = i + 1;
    if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
        return 0;
    while (j < text.size() && IsWordChar(text[j]) && text[j] != '$')
        ++j;
    return j < text.size() && text[j] == '$' ? j + 1 - i : 0;
}

// TRUE when a dollar quote is open at the end of the text. The lexer reads
// a $tag$ as code until its closing tag follows, as it does in a whole
// script; at the prompt the closing tag may be on a line still to come.
bool OpensDollarQuote(const std::string& text, Rowvane::ESqlDialect dialect)
{
    if (dialect != Rowvane::ESqlDialect::common)
        return false;
    Rowvane::CSqlLexer lexer(text.data(), text.size(), dialect);
    Rowvane::SqlSpan span;
    while (lexer.Next(span)) {
        if (span.nKind != Rowvane::SqlSpan::code)
            continue;
        for (size_t i = span.nBegin; i < span.nBegin + span.nLength; ++i)
            if (DollarTagAt(text, i))
                return true;
    }
    return false;
}

}  // namespace

bool EndsStatement(const std::string& text, Rowvane::ESqlDialect dialect)
{
    Rowvane::CSqlLexer lexer(text.data(), text.size(), dialect);
    size_t last = text.size();
    for (size_t end = lexer.NextStatementEnd(); end < text.size(); end = lexer.NextStatementEnd())
        last = end;
    if (last == text.size() || OpensDollarQuote(text, dialect))
        return false;
    Rowvane::CSqlLexer rest(text.data() + last + 1, text.size() - last - 1, dialect);
    Rowvane::SqlSpan span;
    while (rest.Next(span)) {
        if (span.nKind == Rowvane::SqlSpan::comment && span.bTerminated)
            continue;
        const std::string code = text.substr(last + 1 + span.nBegin, span.nLength);
        if (span.nKind != Rowvane::SqlSpan::code || code.find_first_not_of(" \t\r\n\f\v") != std::string::npos)
            return false;
    }
    return true;
}

int RunInteractive(CDatabase& db, const Options& opts, Output& out) { return Session(db, opts, out).Run(); }

}  // namespace cli
