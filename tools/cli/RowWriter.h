// Rows as lines of text in the format the options chose.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <rowvane/Rowvane.h>

#include "cli/Options.h"
#include "cli/Output.h"
#include "cli/ValueText.h"

namespace cli {

class RowWriter {
public:
    // Writes to `out`, which must outlive the writer.
    RowWriter(Output& out, const Options& opts);

    // Takes the columns of the open recordset rs; call before Header and Row.
    void Begin(Rowvane::CRowvane& rs);
    // A line of the column names.
    void Header(Rowvane::CRowvane& rs);
    // The current row of rs.
    void Row(Rowvane::CRowvane& rs);
    // The parameter values of rs, as one line.
    void Params(Rowvane::CRowvane& rs);
    // A line of texts the tool makes itself; nullopt for NULL.
    void Texts(const std::vector<std::optional<std::string>>& cells);

    // One field's text, escaped or quoted for the format; exposed for tests.
    void Field(std::string_view text);

private:
    void Value(Rowvane::CQueryVar& value, short sqlType);
    void Null();
    void Separator(bool first)
    {
        if (!first)
            m_out.Buffer() += m_separator;
    }
    void EndLine();
    void Escaped(std::string& buffer, std::string_view text);
    void EscapedRest(std::string& buffer, std::string_view text);
    bool IsNullMarker(const std::string& buffer, size_t start) const;
    void Quoted(std::string& buffer, std::string_view text);

    Output& m_out;
    Format m_format;
    char m_separator;
    std::string m_null;
    bool m_libraryReals;  // --digits: the values' own text
    bool m_libraryDates;  // --date-format
    std::vector<short> m_types;
    std::string m_scratch;
};

}  // namespace cli
