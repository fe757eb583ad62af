// Rows for people (--format table, the default on a terminal): columns
// aligned under a header, NULL as the marker, long values cut with a sign,
// the row count after.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <rowvane/Rowvane.h>

#include "cli/Options.h"
#include "cli/Output.h"

namespace cli {

// The widest a column grows, in terminal columns.
constexpr size_t kMaxColumnWidth = 40;

// Appends `text` as a terminal shows it safely: a tab, newline and CR as
// \t \n \r, other control characters and bytes that are not UTF-8 as
// \xNN, so that no value moves the cursor or sends the terminal a command.
// A text wider than `maxWidth` columns is cut to maxWidth - 1 of them and
// "…" added. Returns the width appended, at most maxWidth (maxWidth >= 1).
size_t AppendDisplayText(std::string& out, std::string_view text, size_t maxWidth);

// One cell of a listing: nullopt for NULL.
using Cell = std::optional<std::string>;

class TableWriter {
public:
    // Writes to `out`, which must outlive the writer; NULL shows as opts.null.
    TableWriter(Output& out, const Options& opts);

    // Takes the columns of rs's current result; numbers align right.
    void Begin(Rowvane::CRowvane& rs);
    // Takes the columns of a listing the tool makes; `rightAligned` as
    // many as `names`, or empty for all left.
    void Begin(const std::vector<std::string>& names, const std::vector<bool>& rightAligned = {});
    // The current row of rs.
    void Row(Rowvane::CRowvane& rs);
    // A row of the listing, a cell for each column.
    void Row(const std::vector<Cell>& cells);
    // The parameter values of rs: a table of one row, headed ?1, ?2, ...
    void Params(Rowvane::CRowvane& rs);
    // Writes the rows still held and "(N rows)".
    void End();

private:
    struct Shown {
        std::string text;  // as AppendDisplayText made it
        size_t width;
    };
    // The first rows are held until the widths are known; later ones are
    // cut to those widths and written at once.
    static constexpr size_t kLayoutRows = 1000;

    void AddValue(Rowvane::CQueryVar& value, short sqlType, size_t column);
    void Add(std::string_view text, size_t column);
    void AddNull(size_t column);
    void EndRow();
    void Layout();
    void WriteLine(const Shown* cells, bool header);
    void WriteRule();

    Output& m_out;
    std::string m_null;
    bool m_libraryReals;  // --digits: the values' own text
    bool m_libraryDates;  // --date-format
    std::vector<short> m_types;
    std::vector<Shown> m_names;
    std::vector<bool> m_right;
    std::vector<size_t> m_widths;
    std::vector<Shown> m_held;  // rows in order, m_names.size() cells each
    std::vector<Shown> m_row;   // the row being made once laid out
    bool m_laidOut = false;
    unsigned long long m_rows = 0;
    std::string m_scratch;
};

}  // namespace cli
