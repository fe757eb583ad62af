#include "platform/BulkInsert.h"

#include <algorithm>
#include <cstring>

#include "Execute.h"
#include "Statement.h"
#include "platform/DBException.h"

namespace {

// Bytes the arrays of one batch may take before a batch goes out shorter.
const SQLLEN kBudget = 8 << 20;
// The first width of a long-value array element, and the widest one kept
// after its batch went out.
const SQLLEN kFirstWidth = 64;
const SQLLEN kKeptWidth = 64 << 10;

bool IsVariable(SQLSMALLINT nCType) { return nCType == SQL_C_CHAR || nCType == SQL_C_BINARY; }

SQLLEN FixedSize(SQLSMALLINT nCType)
{
    switch (nCType) {
    case SQL_C_BIT:
    case SQL_C_UTINYINT:
    case SQL_C_STINYINT: return 1;
    case SQL_C_SSHORT:
    case SQL_C_USHORT: return sizeof(SQLSMALLINT);
    case SQL_C_SLONG:
    case SQL_C_ULONG: return sizeof(SQLINTEGER);
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT: return sizeof(SQLBIGINT);
    case SQL_C_FLOAT: return sizeof(SQLREAL);
    case SQL_C_DOUBLE: return sizeof(SQLDOUBLE);
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE: return sizeof(DATE_STRUCT);
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME: return sizeof(TIME_STRUCT);
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP: return sizeof(TIMESTAMP_STRUCT);
    default: AfxThrowDBStateException("HY003", "Program type out of range.");
    }
}

// The column size SQLBindParameter gets for a value of the given width.
SQLULEN ColumnSize(const CBulkInsert::Param& p, SQLLEN width)
{
    if (IsVariable(p.nCType))
        return static_cast<SQLULEN>(std::max<SQLLEN>(width, 1));
    if (p.nSQLType == SQL_TIMESTAMP || p.nSQLType == SQL_TYPE_TIMESTAMP)
        return p.nScale > 0 ? 20 + static_cast<SQLULEN>(p.nScale) : 19;
    return 0;
}

// The element width that holds cb bytes: a power of two from kFirstWidth,
// or cb itself past kKeptWidth.
SQLLEN WidthFor(SQLLEN cb)
{
    if (cb > kKeptWidth)
        return cb;
    SQLLEN width = kFirstWidth;
    while (width < cb)
        width *= 2;
    return width;
}

// Asks for parameter arrays of nRows rows on hstmt; the rows the driver
// takes, 1 when it takes no arrays (and is left at 1).
UINT ArraySize(HSTMT hstmt, UINT nRows)
{
    if (nRows <= 1 ||
        !SQL_SUCCEEDED(SQLSetStmtAttr(hstmt, SQL_ATTR_PARAM_BIND_TYPE, (SQLPOINTER)SQL_PARAM_BIND_BY_COLUMN, 0)))
        return 1;
    const SQLRETURN rc = SQLSetStmtAttr(hstmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(SQLULEN)nRows, 0);
    if (rc == SQL_SUCCESS)
        return nRows;
    SQLULEN nGranted = 1;
    if (rc == SQL_SUCCESS_WITH_INFO &&
        SQL_SUCCEEDED(SQLGetStmtAttr(hstmt, SQL_ATTR_PARAMSET_SIZE, &nGranted, 0, NULL)) && nGranted > 1)
        return static_cast<UINT>(std::min<SQLULEN>(nGranted, nRows));
    if (SQL_SUCCEEDED(rc))
        SQLSetStmtAttr(hstmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0);
    return 1;
}

}  // namespace

// One parameter's arrays. A fixed-size value goes straight to its element;
// a long value is gathered into `gathered` and laid out into elements of
// one width when its batch goes out.
struct CBulkInsert::Column {
    Param param;
    bool variable = false;
    SQLLEN width = 0;
    std::vector<char> data;
    std::vector<SQLLEN> ind;
    std::vector<char> gathered;
    std::vector<size_t> starts;   // per pending row: where its bytes begin in `gathered`
    std::vector<SQLLEN> lengths;  // per pending row: their length, or SQL_NULL_DATA
};

struct CBulkInsert::Statement {
    HSTMT hstmt = SQL_NULL_HSTMT;
    CString sql;                // the text prepared
    UINT nRows = 0;             // rows of one execution: groups, or the array size set last
    unsigned nBoundLayout = 0;  // m_nLayout when bound; 0 when never bound
    ~Statement() { odbcsupport::FreeStatement(hstmt); }
};

CBulkInsert::CBulkInsert(CDatabase* pdb) : m_pDatabase(pdb) {}

CBulkInsert::~CBulkInsert() = default;

void CBulkInsert::Reset(const std::vector<Param>& params, UINT nBatchRows)
{
    if (!m_pDatabase || !m_pDatabase->IsOpen())
        AfxThrowDBStateException("08003", "The connection is not open.");
    m_full.reset();
    m_partial.reset();
    m_nBatchRows = std::max<UINT>(nBatchRows, 1);
    m_nPending = 0;
    m_nSent = 0;
    m_nAffected = 0;
    m_nFailedFirst = 0;
    m_nFailedCount = 0;
    m_nFailedRow = -1;
    m_columns.assign(params.size(), Column());
    for (size_t i = 0; i < params.size(); ++i) {
        Column& c = m_columns[i];
        c.param = params[i];
        c.variable = IsVariable(params[i].nCType);
        c.width = c.variable ? kFirstWidth : FixedSize(params[i].nCType);
        c.ind.assign(m_nBatchRows, SQL_NULL_DATA);
        if (c.variable) {
            c.starts.assign(m_nBatchRows, 0);
            c.lengths.assign(m_nBatchRows, SQL_NULL_DATA);
        } else {
            c.data.assign(static_cast<size_t>(c.width) * m_nBatchRows, 0);
        }
    }
    m_bBinary = std::any_of(params.begin(), params.end(), [](const Param& p) { return p.nCType == SQL_C_BINARY; });
    m_rowStatus.assign(m_nBatchRows, SQL_PARAM_UNUSED);
    ++m_nLayout;
}

void CBulkInsert::Prepare(LPCTSTR lpszSQL, const std::vector<Param>& params, UINT nBatchRows)
{
    Reset(params, nBatchRows);
    m_strHead.Empty();
    m_strGroup.Empty();
    m_strTail.Empty();
    auto st = std::make_unique<Statement>();
    AfxCheckSQL(SQLAllocHandle(SQL_HANDLE_STMT, m_pDatabase->m_hdbc, &st->hstmt), m_pDatabase, SQL_NULL_HSTMT);
    AfxCheckSQL(SQLPrepare(st->hstmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(lpszSQL)), SQL_NTS), m_pDatabase, st->hstmt);
    st->sql = lpszSQL;
    st->nRows = ArraySize(st->hstmt, m_bBinary ? 1 : m_nBatchRows);
    if (st->nRows > 1) {
        SQLSetStmtAttr(st->hstmt, SQL_ATTR_PARAM_STATUS_PTR, m_rowStatus.data(), 0);
        SQLSetStmtAttr(st->hstmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &m_nProcessed, 0);
    }
    m_nBatchRows = st->nRows;
    m_full = std::move(st);
}

void CBulkInsert::PrepareGroups(LPCTSTR lpszHead, LPCTSTR lpszGroup, LPCTSTR lpszTail, const std::vector<Param>& params,
                                UINT nBatchRows)
{
    Reset(params, nBatchRows);
    m_strHead = lpszHead;
    m_strGroup = lpszGroup;
    m_strTail = lpszTail;
    StatementFor(m_nBatchRows);
}

// The statement that sends nRows rows in one execution, prepared on first use.
CBulkInsert::Statement& CBulkInsert::StatementFor(UINT nRows)
{
    if (!UsesGroups())
        return *m_full;
    std::unique_ptr<Statement>& slot = nRows == m_nBatchRows ? m_full : m_partial;
    if (slot && slot->nRows == nRows)
        return *slot;
    CString sql = m_strHead;
    for (UINT i = 0; i < nRows; ++i) {
        if (i)
            sql += ", ";
        sql += m_strGroup;
    }
    sql += m_strTail;
    auto st = std::make_unique<Statement>();
    AfxCheckSQL(SQLAllocHandle(SQL_HANDLE_STMT, m_pDatabase->m_hdbc, &st->hstmt), m_pDatabase, SQL_NULL_HSTMT);
    AfxCheckSQL(SQLPrepare(st->hstmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(static_cast<LPCTSTR>(sql))), SQL_NTS), m_pDatabase, st->hstmt);
    st->sql = sql;
    st->nRows = nRows;
    slot = std::move(st);
    return *slot;
}

void CBulkInsert::SetValue(int nParam, const void* pv, SQLLEN cb)
{
    Column& c = m_columns.at(static_cast<size_t>(nParam));
    if (!c.variable) {
        std::memcpy(&c.data[static_cast<size_t>(c.width) * m_nPending], pv, static_cast<size_t>(c.width));
        c.ind[m_nPending] = 0;
        return;
    }
    c.starts[m_nPending] = c.gathered.size();
    c.lengths[m_nPending] = cb;
    const char* p = static_cast<const char*>(pv);
    c.gathered.insert(c.gathered.end(), p, p + cb);
}

void CBulkInsert::SetNull(int nParam)
{
    Column& c = m_columns.at(static_cast<size_t>(nParam));
    if (c.variable)
        c.lengths[m_nPending] = SQL_NULL_DATA;
    else
        c.ind[m_nPending] = SQL_NULL_DATA;
}

// The pending rows, from the first, that one call sends: as many as fit
// the budget once laid out, at least 1.
UINT CBulkInsert::FittingRows() const
{
    std::vector<SQLLEN> widest(m_columns.size(), 0);
    for (UINT r = 0; r < m_nPending; ++r) {
        SQLLEN rowBytes = 0;
        for (size_t i = 0; i < m_columns.size(); ++i) {
            const Column& c = m_columns[i];
            if (c.variable) {
                widest[i] = std::max(widest[i], c.lengths[r]);
                rowBytes += std::max(c.width, WidthFor(widest[i]));
            } else {
                rowBytes += c.width;
            }
        }
        if (r > 0 && rowBytes * static_cast<SQLLEN>(r + 1) > kBudget)
            return r;
    }
    return m_nPending;
}

void CBulkInsert::AddRow()
{
    ++m_nPending;
    const bool longValue = std::any_of(m_columns.begin(), m_columns.end(), [this](const Column& c) {
        return c.variable && c.lengths[m_nPending - 1] > c.width;
    });
    if (m_nPending == m_nBatchRows || (longValue && FittingRows() < m_nPending))
        Send();
    for (Column& c : m_columns)
        (c.variable ? c.lengths : c.ind)[m_nPending] = SQL_NULL_DATA;
}

void CBulkInsert::Flush()
{
    while (m_nPending)
        Send();
}

// Makes a variable column's elements hold cbNeeded bytes for nRows rows.
void CBulkInsert::Widen(Column& c, SQLLEN cbNeeded, UINT nRows)
{
    const SQLLEN width = std::max(c.width, WidthFor(cbNeeded));
    const size_t size = static_cast<size_t>(width) * (width > kKeptWidth ? nRows : m_nBatchRows);
    if (width == c.width && c.data.size() >= size)
        return;
    c.width = width;
    c.data.assign(size, 0);
    ++m_nLayout;
}

// Sends as many of the pending rows as fit one call; the rest move to the front.
void CBulkInsert::Send()
{
    const UINT nRows = FittingRows();
    for (Column& c : m_columns) {
        if (!c.variable)
            continue;
        SQLLEN widest = 0;
        for (UINT r = 0; r < nRows; ++r)
            widest = std::max(widest, c.lengths[r]);
        Widen(c, widest, nRows);
        for (UINT r = 0; r < nRows; ++r) {
            c.ind[r] = c.lengths[r];
            if (c.lengths[r] > 0)
                std::memcpy(&c.data[static_cast<size_t>(c.width) * r], &c.gathered[c.starts[r]],
                            static_cast<size_t>(c.lengths[r]));
        }
    }
    Execute(StatementFor(nRows), nRows);
    const UINT nLeft = m_nPending - nRows;
    for (Column& c : m_columns) {
        if (!c.variable) {
            std::memmove(c.data.data(), &c.data[static_cast<size_t>(c.width) * nRows],
                         static_cast<size_t>(c.width) * nLeft);
            std::memmove(c.ind.data(), &c.ind[nRows], sizeof(SQLLEN) * nLeft);
            continue;
        }
        const size_t from = nLeft ? c.starts[nRows] : c.gathered.size();
        c.gathered.erase(c.gathered.begin(), c.gathered.begin() + static_cast<std::ptrdiff_t>(from));
        for (UINT r = 0; r < nLeft; ++r) {
            c.starts[r] = c.starts[nRows + r] - from;
            c.lengths[r] = c.lengths[nRows + r];
        }
        if (c.width > kKeptWidth) {
            c.width = kFirstWidth;
            std::vector<char>().swap(c.data);
            ++m_nLayout;
        }
    }
    m_nPending = nLeft;
}

void CBulkInsert::Bind(Statement& st, UINT nRows)
{
    const SQLUSMALLINT nColumns = static_cast<SQLUSMALLINT>(m_columns.size());
    const UINT nGroups = UsesGroups() ? nRows : 1;
    for (UINT g = 0; g < nGroups; ++g) {
        for (SQLUSMALLINT i = 0; i < nColumns; ++i) {
            Column& c = m_columns[i];
            const SQLUSMALLINT nParam = static_cast<SQLUSMALLINT>(g * nColumns + i + 1);
            AfxCheckSQL(SQLBindParameter(st.hstmt, nParam, SQL_PARAM_INPUT, c.param.nCType, c.param.nSQLType,
                                                ColumnSize(c.param, c.width), c.param.nScale,
                                                &c.data[static_cast<size_t>(c.width) * g], c.width, &c.ind[g]), m_pDatabase, st.hstmt);
        }
    }
    st.nBoundLayout = m_nLayout;
}

// The row of a failed parameter array that the driver marks in error, or
// -1. A driver that marks every row in error (PostgreSQL's, as the whole
// transaction failed) does not say which one was refused.
SQLLEN CBulkInsert::FailedArrayRow(UINT nRows) const
{
    if (UsesGroups())
        return -1;
    const auto begin = m_rowStatus.begin(), end = begin + nRows;
    const auto error = std::find(begin, end, static_cast<SQLUSMALLINT>(SQL_PARAM_ERROR));
    const bool anyGood = std::any_of(
        begin, end, [](SQLUSMALLINT s) { return s == SQL_PARAM_SUCCESS || s == SQL_PARAM_SUCCESS_WITH_INFO; });
    return error != end && anyGood ? static_cast<SQLLEN>(m_nSent) + (error - begin) : -1;
}

// Adds the rows an execution affected: its row count and, from a driver
// that counts each row of a parameter array apart (PostgreSQL's), the
// counts that follow through SQLMoreResults.
void CBulkInsert::CountAffected(HSTMT hstmt)
{
    for (SQLRETURN rc = SQL_SUCCESS; SQL_SUCCEEDED(rc); rc = SQLMoreResults(hstmt)) {
        SQLLEN n = -1;
        if (!SQL_SUCCEEDED(SQLRowCount(hstmt, &n)) || n < 0)
            m_nAffected = -1;
        else if (m_nAffected >= 0)
            m_nAffected += n;
    }
}

void CBulkInsert::Execute(Statement& st, UINT nRows)
{
    if (st.nBoundLayout != m_nLayout || m_bBinary)
        Bind(st, nRows);
    if (!UsesGroups() && m_nBatchRows > 1 && st.nRows != nRows) {
        AfxCheckSQL(SQLSetStmtAttr(st.hstmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(SQLULEN)nRows, 0), m_pDatabase, st.hstmt);
        st.nRows = nRows;
    }
    std::fill(m_rowStatus.begin(), m_rowStatus.end(), static_cast<SQLUSMALLINT>(SQL_PARAM_UNUSED));
    // A traced batch lists the types of one row, not the values.
    const odbcsupport::ParamLister listTypes = [](const void* pSource, std::vector<odbcsupport::TracedParam>& params) {
        for (const Column& c : static_cast<const CBulkInsert*>(pSource)->m_columns)
            params.push_back({SQL_PARAM_INPUT, c.param.nCType, c.param.nSQLType, NULL, 0, NULL});
    };
    try {
        odbcsupport::Execute({*m_pDatabase, this, st.hstmt, st.sql, true, listTypes, this, nRows});
    } catch (CDBException*) {
        DropFailedBatch(nRows);
        throw;
    }
    CountAffected(st.hstmt);
    SQLFreeStmt(st.hstmt, SQL_CLOSE);
    m_nSent += nRows;
}

void CBulkInsert::DropFailedBatch(UINT nRows)
{
    m_nFailedFirst = m_nSent;
    m_nFailedCount = nRows;
    m_nFailedRow = nRows == 1 ? static_cast<SQLLEN>(m_nSent) : FailedArrayRow(nRows);
    m_nPending = 0;
    for (Column& c : m_columns)
        c.gathered.clear();
}
