// Scripts: reading them and splitting them into statements.
#pragma once

#include <string>
#include <vector>

#include <rowvane/SqlLexer.h>

namespace cli {

struct Statement {
    std::string text;
    int line;  // the line of the file its code (past leading comments) starts on, from 1
};

// The statements of `text`, split at each ';' that ends a line (only blanks,
// perhaps then a comment, may follow it on that line) outside literals,
// quoted identifiers and comments as the library's lexer reads them in
// `dialect`. The ';' itself is dropped; statements of nothing but blanks and
// comments are skipped. Linear in the length of the text.
std::vector<Statement> SplitStatements(const std::string& text,
                                       Rowvane::ESqlDialect dialect = Rowvane::ESqlDialect::common);

// Index just past the literal, quoted identifier or comment that starts at
// text[i] (the library's lexer decides, in `dialect`), or i itself when none
// starts there.
size_t SkipQuotedOrComment(const std::string& text, size_t i,
                           Rowvane::ESqlDialect dialect = Rowvane::ESqlDialect::common);

// True for a character of a word as the lexer reads words: a letter, a
// digit, '_', '$' or a byte from 0x80.
bool IsWordChar(char c);

// True when a comment may start at text[i] ('-', '/' or '#'): the
// characters at which SkipQuotedOrComment finds leading comments.
bool MayOpenComment(char c);

// The text of script `file` ("-" reads standard input). Throws UsageError
// for a folder, a file that cannot be read, and a text holding a NUL byte
// (which would cut a statement short).
std::string ReadScript(const std::string& file);

}  // namespace cli
