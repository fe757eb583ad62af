// A catalog function of ODBC with its arguments: the tables, a table's
// columns, primary and foreign keys, the procedures. A recordset runs it on
// its statement in place of an SQL text (CRecordset::OpenCatalog), so its
// rows are read as any result's, by CRowvane's accessors or by a derived
// class's field exchange.
//
// Names and patterns travel as the function's own arguments, never inside
// SQL text. An argument given as NULL is not given: the driver does not
// narrow by it. A pattern matches '%' to any text and '_' to one character;
// an exact name (a table whose columns are asked for) is escaped with the
// driver's search-pattern escape, so that "a_b" does not match "aXb".
//
// The drivers differ (each row below as each driver answers):
//   catalog: PostgreSQL the database; MariaDB the database, and a NULL
//     catalog lists every database's tables (information_schema too) while
//     the other functions take the current one; SQLite none (NULL).
//   schema: PostgreSQL the schema ("public"); MariaDB has none and refuses
//     a schema argument (S1C00); SQLite none, and ignores the argument.
//   procedures: PostgreSQL's functions and procedures, MariaDB's
//     procedures and functions; SQLite has none (an empty result).
//   names: PostgreSQL and SQLite match names case-sensitively, MariaDB
//     not; PostgreSQL stores unquoted names in lower case.
// The result columns come in ODBC's order, but their names vary (ODBC 2's
// TABLE_QUALIFIER against ODBC 3's TABLE_CAT, lower-case names): read them
// by position, with the enumerations below.
#pragma once

#include <initializer_list>

#include "platform/String.h"
#include "platform/Types.h"

class CDatabase;

class CCatalogQuery {
public:
    enum Function { none, tables, columns, primaryKeys, foreignKeys, procedures };

    // Result columns, 0-based, of each function.
    enum TablesColumn { tablesCatalog, tablesSchema, tablesName, tablesType, tablesRemarks };
    enum ColumnsColumn {
        columnsCatalog,
        columnsSchema,
        columnsTable,
        columnsName,
        columnsDataType,  // the SQL type code (dates 9, 10, 11)
        columnsTypeName,  // the engine's type name
        columnsSize,
        columnsBufferLength,
        columnsDecimalDigits,
        columnsRadix,
        columnsNullable,  // SQL_NO_NULLS, SQL_NULLABLE or SQL_NULLABLE_UNKNOWN
        columnsRemarks,
        columnsDefault,
        columnsSQLDataType,
        columnsDatetimeSub,
        columnsOctetLength,
        columnsOrdinal,  // 1-based position in the table
        columnsIsNullable
    };
    enum PrimaryKeysColumn { pkCatalog, pkSchema, pkTable, pkColumn, pkKeySeq, pkName };
    enum ForeignKeysColumn {
        fkPKCatalog,
        fkPKSchema,
        fkPKTable,
        fkPKColumn,
        fkFKCatalog,
        fkFKSchema,
        fkFKTable,
        fkFKColumn,
        fkKeySeq,  // 1-based position of the column in the key
        fkUpdateRule,
        fkDeleteRule,
        fkName,
        fkPKName,
        fkDeferrability
    };
    enum ProceduresColumn {
        procCatalog,
        procSchema,
        procName,
        procInputParams,
        procOutputParams,
        procResultSets,
        procRemarks,
        procType  // SQL_PT_PROCEDURE, SQL_PT_FUNCTION or SQL_PT_UNKNOWN
    };

    // The empty query, which runs nothing.
    CCatalogQuery();

    // Each factory copies its texts; NULL leaves an argument out.
    //
    // The tables and views whose names match lpszNamePattern, of the types
    // listed in lpszTypes ("TABLE", "VIEW", "TABLE,VIEW", ...; NULL for
    // every type, system tables included).
    static CCatalogQuery Tables(LPCTSTR lpszNamePattern, LPCTSTR lpszTypes = NULL,
                                LPCTSTR lpszSchemaPattern = NULL, LPCTSTR lpszCatalog = NULL);
    // The columns of the table named lpszTable (exactly) whose names match
    // lpszColumnPattern, in each table's order. Without a schema the
    // tables of that name in every schema answer.
    static CCatalogQuery Columns(LPCTSTR lpszTable, LPCTSTR lpszColumnPattern = NULL,
                                 LPCTSTR lpszSchema = NULL, LPCTSTR lpszCatalog = NULL);
    // The columns of the table's primary key, one row per column.
    static CCatalogQuery PrimaryKeys(LPCTSTR lpszTable, LPCTSTR lpszSchema = NULL,
                                     LPCTSTR lpszCatalog = NULL);
    // The foreign keys the table holds (it is the FK side), one row per column.
    static CCatalogQuery ForeignKeys(LPCTSTR lpszTable, LPCTSTR lpszSchema = NULL,
                                     LPCTSTR lpszCatalog = NULL);
    // The foreign keys of other tables that refer to this table's key.
    static CCatalogQuery ForeignKeysTo(LPCTSTR lpszTable, LPCTSTR lpszSchema = NULL,
                                       LPCTSTR lpszCatalog = NULL);
    // The procedures (and, as the driver has it, functions) whose names match.
    static CCatalogQuery Procedures(LPCTSTR lpszNamePattern = NULL, LPCTSTR lpszSchemaPattern = NULL,
                                    LPCTSTR lpszCatalog = NULL);

    BOOL IsEmpty() const { return m_nFunction == none; }
    Function GetFunction() const { return m_nFunction; }
    // The call as ODBC names it, its arguments quoted as given, NULL where
    // left out: "SQLColumns(NULL, NULL, 'orders', NULL)". A copy, for
    // messages and traces; never run as SQL.
    CString Describe() const;
    // Runs the function on hstmt, a statement of db; the driver's return
    // code. Nothing is run for the empty query (SQL_ERROR).
    SQLRETURN Execute(CDatabase& db, HSTMT hstmt) const;

private:
    enum { kMaxArguments = 6 };
    struct Argument {
        CString strValue;
        bool bGiven = false;
        bool bExact = false;  // a pattern argument given an exact name: escaped when run
    };

    CCatalogQuery(Function nFunction, std::initializer_list<LPCTSTR> values);
    CCatalogQuery& Exact(int nArgument);
    int ArgumentCount() const;
    bool HasExactName() const;

    Function m_nFunction;
    Argument m_args[kMaxArguments];  // in the order of the ODBC function's arguments
};
