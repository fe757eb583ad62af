// Catalog queries on every engine, read through CRowvane and through a
// field exchange: tables and views by pattern and type, a table's columns
// with their types, primary and foreign keys in key order, procedures,
// names that would break SQL text, Requery and refusals.
#include <algorithm>
#include <string>
#include <vector>

#include <unistd.h>

#include <rowvane/Rowvane.h>
#include <tamsel/Recordset2.h>

#include "support/DbEngine.h"

using namespace dbtest;
using Rows = std::vector<std::vector<std::string>>;

namespace {

std::string Text(Rowvane::CQueryVar& v) { return v.IsNull() ? "<NULL>" : static_cast<const char*>(v); }

// The given columns of every row of the open recordset, sorted.
Rows ReadRows(Rowvane::CRowvane& rs, const std::vector<int>& columns)
{
    Rows rows;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        std::vector<std::string> row;
        for (int c : columns)
            row.push_back(Text(rs.Field(c)));
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The first three columns of a catalog result through the text exchange.
class NameSet : public CRecordset2 {
public:
    explicit NameSet(CDatabase* pdb) : CRecordset2(pdb) { m_nFields = 3; }
    CString m_catalog, m_schema, m_name;
    void DoFieldExchange(CFieldExchange* pFX) override
    {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        CTamsel::RFX_Text(pFX, "c", m_catalog, 255, SQL_VARCHAR, 0);
        CTamsel::RFX_Text(pFX, "s", m_schema, 255, SQL_VARCHAR, 0);
        CTamsel::RFX_Text(pFX, "n", m_name, 255, SQL_VARCHAR, 0);
    }
};

}  // namespace

class CatalogTest : public DbEngineTest {
protected:
    void SetUp() override
    {
        DbEngineTest::SetUp();
        if (IsSkipped())
            return;
        m_suffix = "_" + std::to_string(getpid());
        // Dropped in this order: the child refers to the parent.
        m_child = Table("cat_child");
        m_parent = Table("cat_parent");
        m_sibling = Table("catxparent");
        m_view = "cat_view" + m_suffix;
        DropView();
        // The key's order differs from the columns' so that KEY_SEQ shows.
        Exec("CREATE TABLE " + m_parent +
             " (id INTEGER NOT NULL, k2 VARCHAR(10) NOT NULL, born DATE, amount DECIMAL(10,2), "
             "PRIMARY KEY (k2, id))");
        Exec("CREATE TABLE " + m_sibling + " (zz INTEGER)");
        Exec("CREATE TABLE " + m_child + " (cid INTEGER PRIMARY KEY, pk2 VARCHAR(10), pid INTEGER, " +
             "FOREIGN KEY (pk2, pid) REFERENCES " + m_parent + " (k2, id))");
        Exec("CREATE VIEW " + m_view + " AS SELECT cid FROM " + m_child);
    }
    void TearDown() override
    {
        if (m_db.IsOpen()) {
            DropView();
            if (!m_oddTable.empty())
                ExecQuietly("DROP TABLE IF EXISTS " + m_oddTable);
        }
        DbEngineTest::TearDown();
    }
    void DropView() { ExecQuietly("DROP VIEW IF EXISTS " + m_view); }
    void ExecQuietly(const std::string& sql)
    {
        try {
            Exec(sql);
        } catch (CDBException* e) {
            e->Delete();
        }
    }

    bool IsSqlite() const { return GetParam() == Engine::Sqlite; }
    Rows Read(const CCatalogQuery& query, const std::vector<int>& columns)
    {
        Rowvane::CRowvane rs(&m_db);
        rs.OpenCatalog(query);
        return ReadRows(rs, columns);
    }
    // The catalog and schema each engine's driver reports for our tables.
    std::vector<std::string> Home() const
    {
        if (IsPg())
            return {"rowvane", "public"};
        if (IsMaria())
            return {"rowvane", "<NULL>"};
        return {"<NULL>", "<NULL>"};
    }

    std::string m_suffix, m_parent, m_sibling, m_child, m_view;
    std::string m_oddTable;  // quoted; dropped at the end
};

TEST_P(CatalogTest, TablesAreListedByPatternAndType)
{
    const std::string pattern = "cat%" + m_suffix;
    const std::vector<int> cols = {CCatalogQuery::tablesCatalog, CCatalogQuery::tablesSchema,
                                   CCatalogQuery::tablesName, CCatalogQuery::tablesType};
    const std::string cat = Home()[0], schema = Home()[1];
    const Rows tables = {{cat, schema, m_child, "TABLE"},
                         {cat, schema, m_parent, "TABLE"},
                         {cat, schema, m_sibling, "TABLE"}};
    const Rows views = {{cat, schema, m_view, "VIEW"}};
    Rows both = tables;
    both.push_back(views[0]);
    std::sort(both.begin(), both.end());

    EXPECT_EQ(Read(CCatalogQuery::Tables(pattern.c_str(), "TABLE"), cols), tables);
    EXPECT_EQ(Read(CCatalogQuery::Tables(pattern.c_str(), "VIEW"), cols), views);
    EXPECT_EQ(Read(CCatalogQuery::Tables(pattern.c_str(), "TABLE,VIEW"), cols), both);
    EXPECT_EQ(Read(CCatalogQuery::Tables(pattern.c_str(), "'TABLE','VIEW'"), cols), both);
    // '_' is a pattern's one character: the sibling answers too.
    EXPECT_EQ(Read(CCatalogQuery::Tables(m_parent.c_str()), {CCatalogQuery::tablesName}),
              (Rows{{m_parent}, {m_sibling}}));
    // The connection's own catalog narrows where there are several (MariaDB).
    // (SQLite's driver ignores it.)
    EXPECT_EQ(Read(CCatalogQuery::Tables(pattern.c_str(), "TABLE", NULL, m_db.GetDatabaseName()), cols), tables);
}

TEST_P(CatalogTest, AFieldExchangeRecordsetReadsCatalogRows)
{
    NameSet rs(&m_db);
    ASSERT_TRUE(rs.OpenCatalog(CCatalogQuery::Tables(m_child.c_str(), "TABLE")));
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(std::string(rs.m_name), m_child);
    EXPECT_EQ(std::string(rs.m_schema), IsPg() ? "public" : "");
    EXPECT_FALSE(rs.CanUpdate());
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
}

// The exact table name is escaped: the sibling's columns stay out.
TEST_P(CatalogTest, ColumnsOfATableComeInOrderWithTheirTypes)
{
    struct Expected {
        const char* name;
        int pg, maria, sqlite;  // DATA_TYPE
        const char *pgType, *mariaType, *sqliteType;
    };
    const Expected expected[] = {
        {"id", SQL_INTEGER, SQL_INTEGER, SQL_INTEGER, "int4", "INT", "INTEGER"},
        // MariaDB's Unicode driver reports its text columns as wide.
        {"k2", SQL_VARCHAR, SQL_WVARCHAR, SQL_VARCHAR, "varchar", "VARCHAR", "VARCHAR(10)"},
        {"born", SQL_DATE, SQL_DATE, SQL_DATE, "date", "DATE", "DATE"},
        // SQLite's driver takes DECIMAL for text.
        {"amount", SQL_NUMERIC, SQL_DECIMAL, SQL_VARCHAR, "numeric", "DECIMAL", "DECIMAL(10,2)"},
    };
    Rowvane::CRowvane rs(&m_db);
    rs.OpenCatalog(CCatalogQuery::Columns(m_parent.c_str()));
    EXPECT_EQ(std::string(rs.GetSQL()), "SQLColumns(NULL, NULL, '" + m_parent + "', NULL)");
    int n = 0;
    for (; !rs.IsEOF(); rs.MoveNext(), ++n) {
        ASSERT_LT(n, 4) << "an extra column: " << Text(rs.Field(CCatalogQuery::columnsName));
        const Expected& e = expected[n];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(Text(rs.Field(CCatalogQuery::columnsTable)), m_parent);
        EXPECT_EQ(Text(rs.Field(CCatalogQuery::columnsName)), e.name);
        EXPECT_EQ(static_cast<long>(rs.Field(CCatalogQuery::columnsDataType)),
                  IsPg() ? e.pg : IsMaria() ? e.maria : e.sqlite);
        EXPECT_EQ(Text(rs.Field(CCatalogQuery::columnsTypeName)),
                  IsPg() ? e.pgType : IsMaria() ? e.mariaType : e.sqliteType);
        EXPECT_EQ(static_cast<long>(rs.Field(CCatalogQuery::columnsOrdinal)), n + 1);
    }
    EXPECT_EQ(n, 4);

    EXPECT_EQ(Read(CCatalogQuery::Columns(m_parent.c_str(), "k%"),
                   {CCatalogQuery::columnsName, CCatalogQuery::columnsSize, CCatalogQuery::columnsNullable}),
              (Rows{{"k2", "10", "0"}}));
}

TEST_P(CatalogTest, KeysNameTheirColumnsInKeyOrder)
{
    // MariaDB's and SQLite's drivers number a primary key's columns in the
    // table's order (tests/probes/KeyOrderProbe.cpp); their foreign keys
    // keep the key's.
    const Rows primary = IsPg() ? Rows{{"1", m_parent, "k2"}, {"2", m_parent, "id"}}
                                : Rows{{"1", m_parent, "id"}, {"2", m_parent, "k2"}};
    EXPECT_EQ(Read(CCatalogQuery::PrimaryKeys(m_parent.c_str()),
                   {CCatalogQuery::pkKeySeq, CCatalogQuery::pkTable, CCatalogQuery::pkColumn}),
              primary);

    const std::vector<int> fk = {CCatalogQuery::fkKeySeq, CCatalogQuery::fkPKTable, CCatalogQuery::fkPKColumn,
                                 CCatalogQuery::fkFKTable, CCatalogQuery::fkFKColumn};
    const Rows keys = {{"1", m_parent, "k2", m_child, "pk2"}, {"2", m_parent, "id", m_child, "pid"}};
    EXPECT_EQ(Read(CCatalogQuery::ForeignKeys(m_child.c_str()), fk), keys);
    EXPECT_EQ(Read(CCatalogQuery::ForeignKeysTo(m_parent.c_str()), fk), keys);
    EXPECT_EQ(Read(CCatalogQuery::ForeignKeys(m_parent.c_str()), fk), Rows{});
    EXPECT_EQ(Read(CCatalogQuery::ForeignKeysTo(m_child.c_str()), fk), Rows{});
}

TEST_P(CatalogTest, ProceduresAreFoundByPattern)
{
    const std::string proc = Routine("cat_proc");
    if (IsPg())
        Exec("CREATE PROCEDURE " + proc + " (a INTEGER, INOUT b INTEGER) LANGUAGE plpgsql AS $$ BEGIN b := a + 1; END $$");
    else if (IsMaria())
        Exec("CREATE PROCEDURE " + proc + " (IN a INTEGER, OUT b INTEGER) SET b = a + 1");
    const std::vector<int> cols = {CCatalogQuery::procCatalog, CCatalogQuery::procSchema, CCatalogQuery::procName};
    // SQLite has no procedures: its driver answers with no rows. PostgreSQL's
    // gives a procedure an empty catalog.
    const Rows expected = IsSqlite() ? Rows{} : Rows{{IsPg() ? "" : Home()[0], Home()[1], proc}};
    EXPECT_EQ(Read(CCatalogQuery::Procedures(("cat%" + m_suffix).c_str()), cols), expected);
}

// Every column of every query, read in blocks where the open allows it
// (most catalog results qualify) and one row per call.
TEST_P(CatalogTest, BlockFetchReadsTheRowsOneRowCallsRead)
{
    const std::string pattern = "cat%" + m_suffix;
    const CCatalogQuery queries[] = {
        CCatalogQuery::Tables(pattern.c_str()),          CCatalogQuery::Columns(m_parent.c_str()),
        CCatalogQuery::PrimaryKeys(m_parent.c_str()),    CCatalogQuery::ForeignKeys(m_child.c_str()),
        CCatalogQuery::ForeignKeysTo(m_parent.c_str()),
    };
    int nBlocks = 0;
    for (const CCatalogQuery& query : queries) {
        SCOPED_TRACE(static_cast<LPCTSTR>(query.Describe()));
        Rows read[2];
        for (UINT nRows : {1u, 64u}) {
            Rowvane::CRowvane rs(&m_db);
            rs.SetBlockRows(nRows);
            rs.OpenCatalog(query);
            nBlocks += rs.IsBlockFetch();
            std::vector<int> all(static_cast<size_t>(rs.GetODBCFieldCount()));
            for (size_t i = 0; i < all.size(); ++i)
                all[i] = static_cast<int>(i);
            read[nRows > 1] = ReadRows(rs, all);
        }
        EXPECT_FALSE(read[0].empty());
        EXPECT_EQ(read[1], read[0]);
    }
    // SQLite reads a result with a text column one row per call.
    if (IsPg() || IsMaria()) {
        EXPECT_GT(nBlocks, 0);
    }
}

// A pattern or name holding quotes and SQL reaches the driver as an argument.
TEST_P(CatalogTest, NamesThatWouldBreakSqlTextAreOnlyNames)
{
    const std::string odd = "it's; x" + m_suffix;
    const char q = IsMaria() ? '`' : '"';
    const std::string quoted = q + odd + q;
    m_oddTable = quoted;
    Exec("CREATE TABLE " + quoted + (IsMaria() ? " (`a\"b` INTEGER)" : " (\"a\"\"b\" INTEGER)"));

    EXPECT_EQ(Read(CCatalogQuery::Tables(odd.c_str()), {CCatalogQuery::tablesName}), (Rows{{odd}}));
    EXPECT_EQ(Read(CCatalogQuery::Columns(odd.c_str()), {CCatalogQuery::columnsName}), (Rows{{"a\"b"}}));
    EXPECT_EQ(Read(CCatalogQuery::Tables("x' OR '1'='1"), {CCatalogQuery::tablesName}), Rows{});
}

TEST_P(CatalogTest, RequeryRunsAgainAndRefusalsLeaveItClosed)
{
    Rowvane::CRowvane rs(&m_db);
    const std::string pattern = "cat%" + m_suffix;
    rs.OpenCatalog(CCatalogQuery::Tables(pattern.c_str(), "TABLE"));
    EXPECT_EQ(ReadRows(rs, {CCatalogQuery::tablesName}).size(), 3u);
    Exec("CREATE TABLE " + Table("cat_late") + " (a INTEGER)");
    rs.Requery();
    EXPECT_EQ(ReadRows(rs, {CCatalogQuery::tablesName}).size(), 4u);

    EXPECT_DB_STATE(rs.OpenCatalog(CCatalogQuery()), "HY000");
    if (IsMaria()) {
        // MariaDB has no schemas, and its driver says so.
        EXPECT_DB_STATE(rs.OpenCatalog(CCatalogQuery::Tables("%", NULL, "public")), "S1C00");
        EXPECT_FALSE(rs.IsOpen());
    }
    rs.OpenCatalog(CCatalogQuery::PrimaryKeys(m_parent.c_str()));
    EXPECT_EQ(ReadRows(rs, {CCatalogQuery::pkColumn}), (Rows{{"id"}, {"k2"}}));

    CDatabase closed;
    Rowvane::CRowvane unconnected(&closed);
    EXPECT_DB_STATE(unconnected.OpenCatalog(CCatalogQuery::Tables("%")), "08003");
}

DBTEST_ENGINES(CatalogTest);
