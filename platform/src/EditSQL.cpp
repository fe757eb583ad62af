/*
 * Works out whether a recordset's SELECT reads one plain table, and builds and runs the
 * parameterised pieces of the statements that edit its rows. FindUpdatableTable tokenizes the
 * recordset's SQL and leaves the table names empty unless the whole statement fits a narrow
 * grammar. CFieldSQLBuilder is driven through the recordset's own field exchange: each Run is one
 * pass that adds names, markers or conditions to one shared text and parameter list. Passes must
 * therefore run in the order their markers stand in the statement. Execute comes last and hands
 * the driver addresses of the collected values, which must stay in place until then.
 */
#include "EditSQL.h"

#include <cctype>
#include <cstring>

#include <strings.h>

#include "Execute.h"
#include "FieldCache.h"
#include "platform/SqlDialect.h"
#include "platform/TimestampText.h"

namespace editsql {

namespace {

// Only word, quoted and punct carry text. The kind other stands for anything the grammar has no
// place for, so meeting one where a name or a separator is due makes the statement count as not
// updatable.
struct Token {
    enum Kind { end, word, quoted, punct, other } kind;
    CString text;  // the name without its quotes for quoted, else as written
};

// Bytes from 0x80 up count as letters, which keeps a multibyte UTF-8 name in one token.
bool IsWordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool IsWordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

// The tokens of a statement, read through the SQL lexer in the connection's
// dialect: comments are skipped, literals and markers are other tokens, a
// quoted identifier is its name, and code is cut into words, numbers,
// bracketed names ([x], in one code span) and single characters.
class Tokenizer {
public:
    // Keeps the pointer and not a copy: the SQL must outlive the tokenizer.
    Tokenizer(LPCTSTR sql, Rowvane::ESqlDialect nDialect) : m_sql(sql), m_lexer(sql, nDialect) {}

    Token Next()
    {
        // The current code span is used up before the lexer is asked for another, so one span
        // gives many tokens: "a, b" gives the word a, the character ',' and the word b.
        for (;;) {
            while (m_at < m_end && std::isspace(static_cast<unsigned char>(m_sql[m_at])))
                ++m_at;
            if (m_at < m_end)
                return CodeToken();
            Rowvane::SqlSpan span;
            if (!m_lexer.Next(span))
                return {Token::end, CString()};
            if (span.nKind == Rowvane::SqlSpan::code) {
                m_at = span.nBegin;
                m_end = span.nBegin + span.nLength;
            } else if (span.nKind == Rowvane::SqlSpan::identifier) {
                return Identifier(span);
            } else if (span.nKind != Rowvane::SqlSpan::comment) {
                return {Token::other, CString()};
            }
        }
    }

private:
    Token CodeToken()
    {
        const size_t begin = m_at;
        const unsigned char c = static_cast<unsigned char>(m_sql[m_at++]);
        if (IsWordStart(c)) {
            while (m_at < m_end && IsWordChar(static_cast<unsigned char>(m_sql[m_at])))
                ++m_at;
            return {Token::word, Text(begin, m_at)};
        }
        if (c == '[')
            return Bracketed();
        // A number takes its dots and letters with it, so the dot of 1.5 is never seen as the
        // separator of a qualified name.
        if (std::isdigit(c)) {
            while (m_at < m_end && (std::isalnum(static_cast<unsigned char>(m_sql[m_at])) || m_sql[m_at] == '.'))
                ++m_at;
            return {Token::other, CString()};
        }
        return {Token::punct, Text(begin, m_at)};
    }

    Token Bracketed()
    {
        // m_at already stands after the '['. For [a b] the text is "a b" and reading goes on after
        // the ']'. Without a closing bracket the rest of the span is dropped as one token of kind
        // other.
        const char* close = static_cast<const char*>(std::memchr(m_sql + m_at, ']', m_end - m_at));
        if (!close) {
            m_at = m_end;
            return {Token::other, CString()};
        }
        const size_t begin = m_at;
        m_at = static_cast<size_t>(close - m_sql) + 1;
        return {Token::quoted, Text(begin, m_at - 1)};
    }

    // The name inside the quotes, a doubled quote taken for one.
    Token Identifier(const Rowvane::SqlSpan& span) const
    {
        if (!span.bTerminated)
            return {Token::other, CString()};
        const char quote = m_sql[span.nBegin];
        CString name;
        // The bounds leave out both outer quotes. For "a""b" the loop adds a, adds the first inner
        // quote and skips its twin, then adds b.
        for (size_t i = span.nBegin + 1; i + 1 < span.nBegin + span.nLength; ++i) {
            name += m_sql[i];
            if (m_sql[i] == quote)
                ++i;
        }
        return {Token::quoted, name};
    }

    CString Text(size_t begin, size_t end) const { return CString(m_sql + begin, static_cast<int>(end - begin)); }

    const char* m_sql;
    Rowvane::CSqlLexer m_lexer;
    size_t m_at = 0;   // the next character of the current code span
    size_t m_end = 0;  // the end of the current code span
};

bool IsKeyword(const Token& t, LPCTSTR kw)
{
    return t.kind == Token::word && t.text.CompareNoCase(kw) == 0;
}

bool IsName(const Token& t) { return t.kind == Token::word || t.kind == Token::quoted; }

bool IsPunct(const Token& t, char c) { return t.kind == Token::punct && t.text[0] == c; }

// The words that may open the part after the table. FindUpdatableTable also uses them to avoid
// taking such a word for an alias.
bool IsClauseKeyword(const Token& t)
{
    static const char* const kClauses[] = {"WHERE", "ORDER", "LIMIT", "OFFSET", "FOR", "FETCH"};
    for (const char* kw : kClauses)
        if (IsKeyword(t, kw))
            return true;
    return false;
}

// With one of these at the outer level, a result row no longer stands for one row of one table, or
// the statement does more than read.
bool IsBlockingKeyword(const Token& t)
{
    static const char* const kBlocking[] = {"UNION", "INTERSECT", "EXCEPT", "GROUP", "HAVING",
                                            "JOIN",  "WINDOW",    "INTO"};
    for (const char* kw : kBlocking)
        if (IsKeyword(t, kw))
            return true;
    return false;
}

// A select list of *, name, name.name... and name.*, up to FROM.
bool ReadSelectList(Tokenizer& tz)
{
    // Expressions and column aliases fail here, since a name may be followed only by a dot, a
    // comma or FROM. DISTINCT needs no test of its own: it is read as a name, and the column after
    // it is then neither of those.
    for (;;) {
        Token t = tz.Next();
        if (!IsPunct(t, '*')) {
            if (!IsName(t))
                return false;
            t = tz.Next();
            while (IsPunct(t, '.')) {
                t = tz.Next();
                if (IsPunct(t, '*')) {
                    t = tz.Next();
                    break;
                }
                if (!IsName(t))
                    return false;
                t = tz.Next();
            }
        } else {
            t = tz.Next();
        }
        if (IsKeyword(t, "FROM"))
            return true;
        if (!IsPunct(t, ','))
            return false;
    }
}

// The rest after the table and its alias: clauses without joins, unions or grouping.
bool ReadTail(Tokenizer& tz, Token t)
{
    if (t.kind == Token::end || IsPunct(t, ';'))
        return true;
    // A comma lands here too, so a second table in the FROM list is refused.
    if (!IsClauseKeyword(t))
        return false;
    int depth = 0;
    // Only the outer level counts: WHERE id IN (SELECT x FROM a JOIN b ...) passes, while WHERE a
    // = 1 UNION SELECT ... does not.
    for (; t.kind != Token::end; t = tz.Next()) {
        if (IsPunct(t, '('))
            ++depth;
        else if (IsPunct(t, ')'))
            --depth;
        else if (depth == 0 && IsBlockingKeyword(t))
            return false;
    }
    return true;
}

CString FoldName(const CDatabase& db, LPCTSTR name)
{
    CString folded(name);
    if (db.m_nIdentifierCase == SQL_IC_UPPER)
        folded.MakeUpper();
    else if (db.m_nIdentifierCase == SQL_IC_LOWER)
        folded.MakeLower();
    return folded;
}

}  // namespace

// An unquoted name is folded first, because the engine stops folding once the name stands in
// quotes: where identifiers are stored in upper case, orders becomes "ORDERS". With bQuoted the
// spelling is kept. A quote character inside is doubled, and a connection without a quote
// character gets the bare name.
CString QuoteName(const CDatabase& db, LPCTSTR name, BOOL bQuoted)
{
    const CString exact = bQuoted ? CString(name) : FoldName(db, name);
    const char q = db.m_chIDQuoteChar;
    if (!q)
        return exact;
    CString out(q);
    for (const char* p = exact; *p; ++p) {
        if (*p == q)
            out += q;
        out += *p;
    }
    out += q;
    return out;
}

void FindUpdatableTable(CRecordset& rs)
{
    // Emptied first, so that every early return below leaves the recordset without a table.
    rs.m_strTableName.Empty();
    rs.m_strTableSchema.Empty();
    rs.m_strTableBare.Empty();
    if (rs.m_nResultCols <= 0)
        return;
    Tokenizer tz(rs.m_strSQL, AfxGetSqlDialect(rs.m_pDatabase, rs.m_strSQL));
    Token t = tz.Next();
    if (!IsKeyword(t, "SELECT"))
        return;
    // A copy of the tokenizer remembers the position: when the next token is not ALL, reading
    // resumes from the copy and that token is read again as part of the select list.
    Tokenizer afterAll = tz;
    if (!IsKeyword(tz.Next(), "ALL"))
        tz = afterAll;
    if (!ReadSelectList(tz))
        return;
    std::vector<Token> parts;
    for (;;) {
        t = tz.Next();
        // At most three parts: a.b.c is taken, and the fourth name of a.b.c.d ends the attempt.
        if (!IsName(t) || parts.size() == 3)
            return;
        parts.push_back(t);
        t = tz.Next();
        if (!IsPunct(t, '.'))
            break;
    }
    if (IsKeyword(t, "AS"))
        t = tz.Next();
    // Skips an alias. Without the keyword tests, the WHERE of FROM t WHERE a = 1 would be
    // swallowed as one and the tail refused. A quoted "where" is still an alias, as IsKeyword
    // matches unquoted words only.
    if (IsName(t) && !IsClauseKeyword(t) && !IsBlockingKeyword(t) && !IsKeyword(t, "NATURAL") &&
        !IsKeyword(t, "CROSS") && !IsKeyword(t, "INNER") && !IsKeyword(t, "LEFT") &&
        !IsKeyword(t, "RIGHT") && !IsKeyword(t, "FULL"))
        t = tz.Next();
    if (!ReadTail(tz, t))
        return;
    const CDatabase& db = *rs.m_pDatabase;
    CString quoted;
    for (const Token& part : parts) {
        if (!quoted.IsEmpty())
            quoted += '.';
        quoted += QuoteName(db, part.text, part.kind == Token::quoted);
    }
    // The bare and schema names are kept without quotes but folded alike. With lower-case folding
    // and double quotes, app.Orders gives the table name "app"."orders", the schema app and the
    // bare name orders.
    const Token& table = parts.back();
    rs.m_strTableBare = table.kind == Token::quoted ? table.text : FoldName(db, table.text);
    if (parts.size() >= 2) {
        const Token& schema = parts[parts.size() - 2];
        rs.m_strTableSchema = schema.kind == Token::quoted ? schema.text : FoldName(db, schema.text);
    }
    rs.m_strTableName = quoted;
}

}  // namespace editsql

namespace {

// Binary types belong here as well: for all of these AddParam sends the length of the value as the
// size, not that of the column.
bool IsTextType(SQLSMALLINT t)
{
    switch (t) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return true;
    default:
        return false;
    }
}

bool IsDateTimeType(SQLSMALLINT t)
{
    switch (t) {
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
        return true;
    default:
        return false;
    }
}

// Used where the driver described no column for the field; AddParam otherwise takes the column's
// own type.
SQLSMALLINT DefaultSQLType(int nCType)
{
    switch (nCType) {
    case SQL_C_BIT:
        return SQL_BIT;
    case SQL_C_UTINYINT:
    case SQL_C_STINYINT:
        return SQL_TINYINT;
    case SQL_C_SSHORT:
        return SQL_SMALLINT;
    case SQL_C_SLONG:
        return SQL_INTEGER;
    case SQL_C_FLOAT:
        return SQL_REAL;
    case SQL_C_DOUBLE:
        return SQL_DOUBLE;
    case SQL_C_TIMESTAMP:
        return SQL_TIMESTAMP;
    case SQL_C_BINARY:
        return SQL_LONGVARBINARY;
    default:
        return SQL_LONGVARCHAR;
    }
}

}  // namespace

CFieldSQLBuilder::CFieldSQLBuilder(CRecordset& rs, Kind kind, bool bText, Storage* pStorage)
    : m_rs(rs),
      m_kind(kind),
      m_bText(bText),
      m_pStorage(pStorage),
      m_mode(insertNames),
      m_bAllFields(FALSE),
      m_nItems(0)
{
    // Swapping borrows the memory of an earlier builder and clear() keeps its capacity. The
    // destructor swaps it back, so the storage must outlive the builder.
    if (pStorage) {
        m_shape.swap(pStorage->shape);
        m_params.swap(pStorage->params);
        m_shape.clear();
        m_params.clear();
    }
    // Room for two passes over every field, made once.
    m_shape.reserve(2 * (rs.m_nFields + 1) + 1);
    // With 3 fields the reserve is 2 * 4 + 1 = 9: this kind, and for each of two passes a 0 and up
    // to 3 items.
    m_shape.push_back(kind);
    m_params.reserve(2 * rs.m_nFields);
}

CFieldSQLBuilder::~CFieldSQLBuilder()
{
    if (!m_pStorage)
        return;
    m_pStorage->shape.swap(m_shape);
    m_pStorage->params.swap(m_params);
}

// The item count starts again with each pass, so separators do too, but the parameters pile up: a
// SET pass of two fields and a WHERE pass of one give parameters 1, 2 and 3.
int CFieldSQLBuilder::Run(UINT nOperation, Mode mode, BOOL bAllFields)
{
    // Marks the start of a pass. No item can be mistaken for it, as an item is at least 1 * 4 + 1
    // = 5.
    m_shape.push_back(0);
    m_mode = mode;
    m_bAllFields = bAllFields;
    m_nItems = 0;
    CFieldExchange fx(nOperation, &m_rs);
    fx.m_hstmt = m_rs.m_hstmt;
    fx.m_pSQLBuilder = this;
    m_rs.DoFieldExchange(&fx);
    return m_nItems;
}

// Names and new values come from dirty fields only. A WHERE also takes the key fields, and the old
// values of dirty ones, so a row whose column has changed meanwhile is not matched. Field numbers
// are 1-based here and 0-based in the status calls.
bool CFieldSQLBuilder::Selected(UINT nField) const
{
    if (m_mode != whereOriginal)
        return m_rs.IsFieldStatusDirty(nField - 1);
    if (m_bAllFields)
        return true;
    // The key list may be shorter than the field list: a field beyond it is no key.
    const bool bKey = nField - 1 < m_rs.m_bKeyField.size() && m_rs.m_bKeyField[nField - 1];
    return bKey || m_rs.IsFieldStatusDirty(nField - 1);
}

// The column as the driver described it, quoted whole: the exchange's
// name may carry quotes or brackets of its own, or be the name of another
// column once they are stripped.
CString CFieldSQLBuilder::FieldName(UINT nField, LPCTSTR szName) const
{
    if (nField <= static_cast<UINT>(m_rs.m_nResultCols))
        return editsql::QuoteName(*m_rs.m_pDatabase, m_rs.m_rgODBCFieldInfos[nField - 1].m_strName, TRUE);
    return editsql::QuoteName(*m_rs.m_pDatabase, szName, FALSE);
}

void CFieldSQLBuilder::AddField(UINT nField, LPCTSTR szName, const void* pv, int nCType,
                                SQLLEN cbValue)
{
    if (!Selected(nField))
        return;
    if (m_nItems > 0)
        Append(m_mode == whereOriginal ? " AND " : ", ");
    ++m_nItems;
    if (m_mode != insertValues && m_bText)
        m_strSQL += FieldName(nField, szName);
    // Per item: its field, and 1 for a name or marker, 2 for IS NULL.
    m_shape.push_back(nField * 4 + 1);
    switch (m_mode) {
    case insertNames:
        return;
    case insertValues:
        Append("?");
        AddParam(nField, nCType, pv, cbValue, m_rs.IsFieldStatusNull(nField - 1));
        return;
    case setValues:
        Append(" = ?");
        AddParam(nField, nCType, pv, cbValue, m_rs.IsFieldStatusNull(nField - 1));
        return;
    case whereOriginal: {
        const CFieldInfo& fi = m_rs.m_rgFieldInfos[nField - 1];
        // In SQL "= NULL" matches no row, so an original that was NULL, or has no cached value,
        // needs IS NULL and adds no parameter.
        if ((fi.m_bStatus & AFX_SQL_FIELD_FLAG_NULL) || !fi.m_pvDataCache) {
            Append(" IS NULL");
            // Field 3 goes from 3 * 4 + 1 = 13 to 14, which tells this text from one with a
            // marker.
            ++m_shape.back();
            return;
        }
        Append(" = ?");
        // The cached original is compared, not pv, which the caller passes for the field's new
        // value.
        const fieldcache::ParamData data = fieldcache::AsParam(fi);
        AddParam(nField, data.nCType, data.pv, data.cb, FALSE);
        return;
    }
    }
}

// Stores the address of the value, not its contents, except for a timestamp, whose text is kept in
// the Param itself.
void CFieldSQLBuilder::AddParam(UINT nField, int nCType, const void* pv, SQLLEN cb, BOOL bNull)
{
    Param p = {};
    p.nCType = static_cast<SQLSMALLINT>(nCType);
    p.nSQLType = DefaultSQLType(nCType);
    p.nColSize = 0;
    p.nScale = 0;
    if (nField <= static_cast<UINT>(m_rs.m_nResultCols)) {
        const CODBCFieldInfo& info = m_rs.m_rgODBCFieldInfos[nField - 1];
        p.nSQLType = info.m_nSQLType;
        p.nColSize = info.m_nPrecision;
        p.nScale = info.m_nScale;
    }
    p.pv = pv;
    p.cb = cb;
    p.ind = bNull ? SQL_NULL_DATA : cb;
    // A date goes as its text in the form of its column, so that a data
    // source storing dates as text compares them as stored.
    if (nCType == SQL_C_TIMESTAMP && !bNull) {
        p.nCType = SQL_C_CHAR;
        // A null pointer means that the value is szText. Its address is taken only in Bind,
        // because a Param moves when the vector grows or is copied.
        p.pv = NULL;
        p.cb = p.ind = AfxFormatTimestamp(*static_cast<const TIMESTAMP_STRUCT*>(pv), p.nSQLType, p.szText);
    }
    // A date's text is read by the database, not by the driver: a driver
    // that parses it (PostgreSQL's) loses what its own structure cannot
    // hold (infinity, an era, a year past 9999).
    if (p.nCType == SQL_C_CHAR && IsDateTimeType(p.nSQLType))
        p.nSQLType = SQL_VARCHAR;
    // Runs after the change to SQL_VARCHAR, so a date text of 10 characters gets size 10. An empty
    // value gets 1, never 0.
    if (IsTextType(p.nSQLType) || p.nColSize == 0)
        p.nColSize = p.cb > 0 ? static_cast<SQLULEN>(p.cb) : 1;
    if (p.nSQLType != SQL_NUMERIC && p.nSQLType != SQL_DECIMAL && p.nSQLType != SQL_TIMESTAMP &&
        p.nSQLType != SQL_TYPE_TIMESTAMP)
        p.nScale = 0;
    m_params.push_back(p);
}

// lpszKept, when given, is run in place of the text built here. pBound is the caller's record of
// what the statement has bound: with as many entries as there are parameters, only bindings that
// differ are renewed, otherwise it is resized and all are bound.
void CFieldSQLBuilder::Execute(HSTMT hstmt, LPCTSTR lpszKept, std::vector<Param>* pBound, bool bPrepared)
{
    CDatabase& db = *m_rs.m_pDatabase;
    std::vector<Param>& bound = pBound ? *pBound : m_params;
    const bool bChangedOnly = pBound && pBound->size() == m_params.size();
    if (pBound && !bChangedOnly)
        pBound->assign(m_params.size(), Param{});
    // Set before the statement runs, since ListParams reads the parameters through it.
    m_pBound = &bound;
    try {
        Bind(hstmt, bound, bChangedOnly);
    } catch (CException*) {
        // What the statement holds is no longer known: all are bound next time.
        if (pBound)
            pBound->clear();
        throw;
    }
    odbcsupport::Execute({db, &m_rs, hstmt, lpszKept ? lpszKept : static_cast<LPCTSTR>(m_strSQL), bPrepared,
                          &ListParams, this});
}

// The value and its indicator are not compared: the driver reads both through their addresses at
// execution, so new contents at the same place need no new binding.
bool CFieldSQLBuilder::SameBinding(const Param& a, const Param& b)
{
    return a.nCType == b.nCType && a.nSQLType == b.nSQLType && a.nColSize == b.nColSize && a.nScale == b.nScale &&
           a.pvBound == b.pvBound && a.cb == b.cb;
}

// The driver keeps the addresses of the elements of bound, so the vector must not be resized
// between this and the execution.
void CFieldSQLBuilder::Bind(HSTMT hstmt, std::vector<Param>& bound, bool bChangedOnly)
{
    static const char kEmpty[1] = {0};
    CDatabase& db = *m_rs.m_pDatabase;
    for (size_t i = 0; i < m_params.size(); ++i) {
        Param& p = bound[i];
        // Copied before the slot is overwritten, for the comparison below.
        const Param before = p;
        if (&bound != &m_params)
            p = m_params[i];
        // A date text is bound from the slot in bound, not from m_params, so its address stays the
        // same from one execution to the next.
        const void* pv = p.pv ? p.pv : p.szText;
        // A NULL or empty value without a pointer gets a static empty string, which outlives the
        // statement's use of it.
        if (p.ind == SQL_NULL_DATA || p.cb == 0)
            pv = p.pv ? p.pv : kEmpty;
        p.pvBound = pv;
        if (bChangedOnly && SameBinding(before, p))
            continue;
        AfxCheckSQL(SQLBindParameter(hstmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, p.nCType, p.nSQLType,
                                     p.nColSize, p.nScale, const_cast<void*>(pv), p.cb, &p.ind),
                    &db, hstmt);
    }
}

// Passed to the execution together with this builder as pSource. It lists what was really bound,
// which is the caller's list when Execute was given one.
void CFieldSQLBuilder::ListParams(const void* pSource, std::vector<odbcsupport::TracedParam>& params)
{
    for (const Param& p : *static_cast<const CFieldSQLBuilder*>(pSource)->m_pBound)
        params.push_back({SQL_PARAM_INPUT, p.nCType, p.nSQLType, p.pvBound, p.cb, &p.ind});
}
