// A block of fetched rows: column-wise arrays that one SQLFetch fills with
// up to N rows (SQL_ATTR_ROW_ARRAY_SIZE), with each row's status. The
// recordset that owns it binds it in place of its fields' own buffers and
// hands the rows out one per move (CRecordset::FetchNextBlockRow).
#pragma once
#include <vector>

#include "platform/String.h"
#include "platform/Types.h"

class CDatabase;

class CRowBlock {
public:
    CRowBlock() = default;
    ~CRowBlock();
    CRowBlock(const CRowBlock&) = delete;
    CRowBlock& operator=(const CRowBlock&) = delete;

    // Forgets the columns, the arrays and the rows.
    void Reset();
    // Adds the next result column (the first is column 1): its C type and
    // the bytes of one cell. Before Bind only.
    void AddColumn(SQLSMALLINT nCType, SQLLEN cbCell);
    // Bytes one row takes in the arrays, cells and indicators.
    size_t RowBytes() const;
    // Sizes the arrays for nRows rows, sets the statement's rowset size and
    // binds every column to its array. The driver may take fewer rows;
    // FALSE when it takes fewer than two: the statement is then left at one
    // row per fetch with nothing bound. Throws CDBException when a binding
    // is refused.
    BOOL Bind(CDatabase* pdb, HSTMT hstmt, SQLULEN nRows);

    // Moves to the next row of the block: FALSE when the block has no
    // further row (then Fetch comes next).
    BOOL Advance();
    // Fetches the next block into the arrays and stands on its first row.
    // Returns the driver's code; on SQL_SUCCESS_WITH_INFO the diagnostics
    // are kept for the rows the driver marked in error. The block is empty
    // after any code but success.
    SQLRETURN Fetch(CDatabase* pdb, HSTMT hstmt);
    // Empties the block, as after the last row of a result.
    void Discard();

    // The current row's place in the block, from 0.
    SQLULEN Row() const { return m_nRow; }
    // The cells and indicators of column nColumn (from 0), one per row of the
    // block; owned by the block, valid until Reset or Bind.
    const BYTE* Cells(int nColumn) const { return m_columns[nColumn].pCells; }
    const SQLLEN* Indicators(int nColumn) const { return m_columns[nColumn].pIndicators; }
    SQLLEN CellBytes(int nColumn) const { return m_columns[nColumn].cbCell; }
    // TRUE when the driver marked the current row in error.
    BOOL RowFailed() const { return m_pStatus[m_nRow] == SQL_ROW_ERROR; }
    // Throws the CDBException of the current row, marked in error, from the
    // diagnostics of the fetch that brought it.
    [[noreturn]] void ThrowRowError() const;
    // Reads column nColumn (from 0) of the current row whole into text, from
    // the driver's row rather than the cell: the statement is positioned on
    // the row (SQLSetPos) and the column read with SQLGetData. Only on a
    // connection whose driver rereads a block's rows so
    // (CDatabase::m_bRereadsBlockRows). Throws CDBException when the driver
    // fails, CMemoryException when the text cannot be stored.
    void ReadText(CDatabase* pdb, HSTMT hstmt, int nColumn, CString& text) const;

    // The most bytes a driver says a value of column nColumn (from 1) of
    // hstmt takes (SQL_DESC_OCTET_LENGTH); 0 when it does not say.
    static SQLLEN OctetLength(HSTMT hstmt, SQLUSMALLINT nColumn);

private:
    bool AnyRowFailed() const;
    void MapArrays(SQLULEN nRows);
    void UnmapArrays();

    struct Column {
        SQLSMALLINT nCType;
        SQLLEN cbCell;
        BYTE* pCells;
        SQLLEN* pIndicators;
    };
    std::vector<Column> m_columns;
    // The arrays of every column and the row status, in pages of their own:
    // taken from malloc, a block this large would make its free consolidate
    // the whole heap.
    void* m_pArrays = nullptr;
    size_t m_cbArrays = 0;
    SQLUSMALLINT* m_pStatus = nullptr;
    SQLULEN m_nFetched = 0;  // rows the last fetch brought
    SQLULEN m_nRow = 0;
    CString m_strError;  // the texts of the fetch's diagnostics, as CDBException holds them
    CString m_strStateNativeOrigin;
    CString m_strSQLState;
};
