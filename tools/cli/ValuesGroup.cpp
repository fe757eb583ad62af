/*
 * Cuts an INSERT or REPLACE into the text before, inside and after its VALUES group.
 * SplitValuesGroup checks the verb, finds the group's two parentheses, then counts the markers
 * inside and on both sides. The scans step over quotes and comments through SkipQuotedOrComment,
 * so a parenthesis or marker in a literal doesn't count. `parts` is written only once the checks
 * have passed.
 */
#include "cli/ValuesGroup.h"

#include <cctype>
#include <strings.h>

#include "cli/Runner.h"
#include "cli/Script.h"

namespace cli {

namespace {

// Bounds the keyword match, so my_values and values2 aren't taken for VALUES.
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// The index past the ')' that closes the '(' at `open`, or npos.
size_t Closing(const std::string& sql, size_t open, Rowvane::ESqlDialect dialect)
{
    int depth = 0;
    for (size_t i = open; i < sql.size();) {
        size_t past = SkipQuotedOrComment(sql, i, dialect);
        if (past != i) {
            i = past;
            continue;
        }
        if (sql[i] == '(')
            ++depth;
        else if (sql[i] == ')' && --depth == 0)
            return i + 1;
        ++i;
    }
    return std::string::npos;
}

// Markers outside quotes and comments in sql[from, to).
size_t Markers(const std::string& sql, size_t from, size_t to, Rowvane::ESqlDialect dialect)
{
    size_t n = 0;
    for (size_t i = from; i < to;) {
        size_t past = SkipQuotedOrComment(sql, i, dialect);
        if (past != i) {
            i = past;
            continue;
        }
        n += sql[i] == '?';
        ++i;
    }
    return n;
}

// The index of the '(' after the first top-level VALUES keyword, or npos.
size_t GroupStart(const std::string& sql, Rowvane::ESqlDialect dialect)
{
    int depth = 0;
    for (size_t i = 0; i < sql.size();) {
        size_t past = SkipQuotedOrComment(sql, i, dialect);
        if (past != i) {
            i = past;
            continue;
        }
        char c = sql[i];
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        // Depth 0 passes over a column called values in the column list, as in t (values).
        bool keyword = depth == 0 && (i == 0 || !IsWordChar(sql[i - 1])) && strncasecmp(&sql[i], "values", 6) == 0 &&
                       (i + 6 == sql.size() || !IsWordChar(sql[i + 6]));
        if (!keyword) {
            ++i;
            continue;
        }
        size_t j = i + 6;
        while (j < sql.size() && std::isspace(static_cast<unsigned char>(sql[j])))
            ++j;
        // The first VALUES decides: if anything but blanks stands before its parenthesis, the
        // search ends and a later one isn't tried.
        return j < sql.size() && sql[j] == '(' ? j : std::string::npos;
    }
    return std::string::npos;
}

}  // namespace

bool SplitValuesGroup(const std::string& sql, ValuesGroup& parts, Rowvane::ESqlDialect dialect)
{
    const std::string verb = FirstWord(sql, dialect);
    if (verb != "INSERT" && verb != "REPLACE")
        return false;
    const size_t open = GroupStart(sql, dialect);
    if (open == std::string::npos)
        return false;
    const size_t close = Closing(sql, open, dialect);
    // A marker outside the group would not be repeated with it, and a group without markers takes
    // no values from a row.
    if (close == std::string::npos || Markers(sql, 0, open, dialect) || Markers(sql, close, sql.size(), dialect) ||
        !Markers(sql, open, close, dialect))
        return false;
    // The marker counts let a second group of constants through, as in VALUES (?), (1), so a comma
    // here is refused.
    size_t next = sql.find_first_not_of(" \t\r\n", close);
    if (next != std::string::npos && sql[next] == ',')
        return false;
    parts.head = sql.substr(0, open);
    parts.group = sql.substr(open, close - open);
    parts.tail = sql.substr(close);
    return true;
}

}  // namespace cli
