// Editing through SQL built by the exchange: with a primary key and
// without, optimistic concurrency, rows that are gone or not unique,
// cancelling, restoring, and the queries that cannot be edited.
#include <algorithm>
#include <functional>

#include "support/DbEngine.h"
#include "support/DbRecordsets.h"
#include "support/Values.h"

using namespace dbtest;

namespace {

// Columns id and s.
class IdTextSet : public CRecordset2 {
public:
    // The count has to match the output columns exchanged in DoFieldExchange, here two: id and s.
    explicit IdTextSet(CDatabase* pdb) : CRecordset2(pdb) { m_nFields = 2; }

    LONG m_id = 0;
    CString m_s;

    // The exchange runs in the order of the select list, so queries opened with this set name id
    // first and s second.
    void DoFieldExchange(CFieldExchange* pFX) override
    {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Long(pFX, "id", m_id);
        // The length 20 matches the VARCHAR(20) columns of the tables this set is opened on.
        CTamsel::RFX_Text(pFX, "s", m_s, 20, SQL_VARCHAR, 0);
    }
};

}  // namespace

// Fixture for the edit tests. The changes go through recordsets on m_db, while Cell and Scalar
// read the result back with separate queries, so a test compares what the server holds and not
// what the recordset's fields say. Select and Cell build their SQL from m_table, so a test sets
// it, by MakeTable or by hand, before calling them.
class EditTest : public DbEngineTest {
protected:
    // Creates the table of all types with or without a primary key and fills two rows: (1, 10,
    // 'one', 1.5) and (2, 20, 'two', 2.5). The columns b, y, f, t and x are left out of the
    // INSERTs, so a keyless edit also has to match fields that were given no value.
    void MakeTable(bool withKey)
    {
        m_table = Table(withKey ? "ekey" : "enokey");
        Exec(AllTypesDDL(m_table, GetParam(), withKey));
        Exec("INSERT INTO " + m_table + " (id, i, s, d) VALUES (1, 10, 'one', 1.5)");
        Exec("INSERT INTO " + m_table + " (id, i, s, d) VALUES (2, 20, 'two', 2.5)");
    }
    // ORDER BY id makes the row after Open the one with id 1 and the next one id 2; the tests
    // count on these positions.
    std::string Select() const
    {
        return "SELECT id, b, y, i, f, d, t, s, x FROM " + m_table + " ORDER BY id";
    }
    // Reads one column of one row as text, with a NULL coming back as "<NULL>". The id has to pick
    // a single row, which a keyless table does not enforce.
    std::string Cell(const std::string& column, int id)
    {
        return Scalar("SELECT " + column + " FROM " + m_table + " WHERE id = " + std::to_string(id));
    }
    // Runs SQL on a second connection, as another user would.
    void Other(const std::string& sql)
    {
        // The connection is in autocommit, so the change is committed by the time this returns and
        // m_db's next statement meets it.
        CDatabase other;
        other.OpenEx(Connect().c_str());
        other.ExecuteSQL(sql.c_str());
    }
    std::string m_table;
};


TEST_P(EditTest, EditWritesTheChangedFieldsAndKeepsThem)
{
    // With a key the UPDATE finds its row by the key; without one it has to find it by the cached
    // values, so both ways run through the same steps.
    for (bool withKey : {true, false}) {
        SCOPED_TRACE(withKey ? "key" : "no key");
        MakeTable(withKey);
        AllTypesSet rs(&m_db);
        rs.Open(CRecordset::snapshot, Select().c_str());
        rs.MoveNext();
        rs.Edit();
        rs.m_s = "TWO";
        rs.m_i = 22;
        // A field is named by the address of its member, which is how the recordset tells which
        // column becomes NULL.
        rs.SetFieldNull(&rs.m_d);
        rs.m_b = TRUE;
        EXPECT_TRUE(rs.Update());
        // The members keep the written values without a Requery.
        EXPECT_STREQ(rs.m_s, "TWO");
        EXPECT_EQ(rs.m_i, 22);
        EXPECT_EQ(Cell("s", 2), "TWO");
        EXPECT_EQ(Cell("i", 2), "22");
        EXPECT_EQ(Cell("d", 2), "<NULL>");
        // Row 1 must stay as it was: a WHERE clause that is too wide would show here.
        EXPECT_EQ(Cell("s", 1), "one");
        // A second edit of the same row starts from the values just written.
        rs.Edit();
        // d was written as NULL just above. In the keyless round the row is now found by i = 22, s
        // = 'TWO' and d IS NULL, so the cache must have taken over the first edit. 9.75 is exact
        // in binary, so its text compares exactly.
        rs.m_d = 9.75;
        EXPECT_TRUE(rs.Update());
        EXPECT_EQ(Cell("d", 2), "9.75");
        rs.Edit();
        // An edit that changes no field makes Update return FALSE without throwing.
        EXPECT_FALSE(rs.Update()) << "nothing changed";
        rs.Close();
        Exec("DROP TABLE " + m_table);
    }
}

// Without a key the row is found by the cached value of every field, so
// each type's cache must keep its value, send it back as a parameter and
// tell a change from none.
TEST_P(EditTest, EveryTypeOfFieldIsFoundByItsCachedValue)
{
    m_table = Table("etypes");
    Exec(AllTypesDDL(m_table, GetParam(), false));
    // There is no column list, so the values follow the table's column order. PostgreSQL takes no
    // integer for a boolean column, hence TRUE there and 1 elsewhere. 0.5 and 2.25 are exact in
    // binary, so a comparison by equality finds them again.
    Exec("INSERT INTO " + m_table + " VALUES (1, " + (IsPg() ? "TRUE" : "1") +
         ", 7, 70, 0.5, 2.25, '2024-01-02 03:04:05', 'seven', " + BinaryLiteral("0102") + ")");
    struct Case {
        const char* field;
        std::function<void(AllTypesSet&)> change;
    };
    // Each case changes one field of the same single row, and the changes add up: by the case "x"
    // the row is looked for with id 2, b FALSE, y 8 and so on up to s 'eight'. A cache that kept
    // one of the types wrongly would make a later case miss the row.
    const Case cases[] = {
        {"id", [](AllTypesSet& rs) { rs.m_id = 2; }},
        {"b", [](AllTypesSet& rs) { rs.m_b = FALSE; }},
        {"y", [](AllTypesSet& rs) { rs.m_y = 8; }},
        {"i", [](AllTypesSet& rs) { rs.m_i = 71; }},
        {"f", [](AllTypesSet& rs) { rs.m_f = 1.5f; }},
        {"d", [](AllTypesSet& rs) { rs.m_d = 3.5; }},
        {"t", [](AllTypesSet& rs) { rs.m_t.day = 3; }},
        {"s", [](AllTypesSet& rs) { rs.m_s = "eight"; }},
        {"x", [](AllTypesSet& rs) { testvalues::SetBytes(rs.m_x, {3}); }},
    };
    {
        // The block ends this recordset before the loop below opens its own ones on the same row.
        AllTypesSet rs(&m_db);
        rs.Open(CRecordset::snapshot, Select().c_str());
        rs.Edit();
        // 5 and the stored TRUE are both true, so this is no change; after the Update the member
        // is back at TRUE, that is 1.
        rs.m_b = 5;
        EXPECT_FALSE(rs.Update()) << "a boolean compares by its truth";
        EXPECT_EQ(rs.m_b, TRUE);
        rs.Edit();
        rs.m_i = 77;
        // i goes from 70 to 77 and the WHERE clause also compares b, so sending the raw 5 for b
        // would find no row.
        EXPECT_TRUE(rs.Update()) << "the row is found by the truth of b";
        // A value given outside an edit is cached by its truth too.
        rs.m_b = 5;
        rs.Edit();
        // Puts i back to 70, the value the row started with, before the cases below run.
        rs.m_i = 70;
        EXPECT_TRUE(rs.Update());
        EXPECT_EQ(Scalar("SELECT i FROM " + m_table), "70");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // A new recordset per case fills its cache from the server, so each type makes the whole
        // trip: read, cached, sent back as a parameter, compared.
        AllTypesSet rs(&m_db);
        rs.Open(CRecordset::snapshot, Select().c_str());
        rs.Edit();
        // A value just read has to compare equal to its own cache. A type whose comparison fails,
        // for instance on bytes or on a date, would return TRUE here.
        EXPECT_FALSE(rs.Update()) << "nothing changed";
        // The Update that returned FALSE finished the first edit, so the change needs an Edit of
        // its own.
        rs.Edit();
        c.change(rs);
        EXPECT_TRUE(rs.Update());
    }
    AllTypesSet rs(&m_db);
    // Reads the row afresh, so these checks see what the nine edits left in the table and not what
    // an earlier recordset kept.
    rs.Open(CRecordset::forwardOnly, Select().c_str());
    EXPECT_EQ(rs.m_id, 2);
    EXPECT_EQ(rs.m_b, FALSE);
    EXPECT_EQ(rs.m_y, 8);
    EXPECT_EQ(rs.m_i, 71);
    EXPECT_EQ(rs.m_f, 1.5f);
    EXPECT_EQ(rs.m_d, 3.5);
    EXPECT_EQ(rs.m_t.day, 3);
    EXPECT_STREQ(rs.m_s, "eight");
    EXPECT_EQ(testvalues::Bytes(rs.m_x), (std::vector<unsigned char>{3}));
}

// Optimistic concurrency: the WHERE clause carries the values read at Open, so a row changed since
// then matches nothing and the zero count becomes an exception.
TEST_P(EditTest, ChangeByAnotherConnectionIsNotOverwritten)
{
    for (bool withKey : {true, false}) {
        SCOPED_TRACE(withKey ? "key" : "no key");
        MakeTable(withKey);
        AllTypesSet rs(&m_db);
        rs.Open(CRecordset::snapshot, Select().c_str());
        // This comes after Open, so the recordset still caches i = 10 while the server holds 11.
        Other("UPDATE " + m_table + " SET i = 11 WHERE id = 1");
        rs.Edit();
        rs.m_i = 12;
        // The UPDATE looks for i = 10 and finds no row; the 11 of the other connection stays.
        EXPECT_DB_STATE(rs.Update(), "HY000");
        EXPECT_EQ(Cell("i", 1), "11");
        // Changing another column than the one changed meanwhile is safe with a key.
        rs.CancelUpdate();
        // The refused edit was cancelled first, which put the members back to the cached values,
        // so this edit changes s alone.
        rs.Edit();
        rs.m_s = "uno";
        // With a key the WHERE clause holds the key and the old value of the changed s, both still
        // true. Without a key it holds every cached value, among them the outdated i = 10, so the
        // edit is refused again.
        if (withKey) {
            EXPECT_TRUE(rs.Update());
            EXPECT_EQ(Cell("s", 1), "uno");
            EXPECT_EQ(Cell("i", 1), "11");
        } else {
            EXPECT_DB_STATE(rs.Update(), "HY000");
            EXPECT_EQ(Cell("s", 1), "one");
        }
        rs.Close();
        Exec("DROP TABLE " + m_table);
    }
}

TEST_P(EditTest, UpdateAndDeleteOfARowThatIsGoneThrow)
{
    MakeTable(true);
    AllTypesSet rs(&m_db);
    rs.Open(CRecordset::snapshot, Select().c_str());
    // The snapshot still shows row 1 after the other connection has deleted it, so the recordset
    // can start an edit on it.
    Other("DELETE FROM " + m_table + " WHERE id = 1");
    rs.Edit();
    rs.m_s = "lost";
    try {
        rs.Update();
        ADD_FAILURE() << "no exception";
    } catch (CDBException* e) {
        // The message is checked here besides the state, because it tells zero rows from too many.
        EXPECT_NE(std::string(e->m_strError).find("affected 0 rows"), std::string::npos)
            << static_cast<LPCTSTR>(e->m_strError);
        e->Delete();
    }
    rs.CancelUpdate();
    // Delete finds its row by the same kind of condition and is refused in the same way. Row 2 is
    // then the one left, hence the count of 1.
    EXPECT_DB_STATE(rs.Delete(), "HY000");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + m_table), "1");
}

// The refused statement is undone, also inside the caller's transaction,
// which goes on with what it held before.
TEST_P(EditTest, RowsThatAreNotUniqueAreLeftAlone)
{
    for (bool inTrans : {false, true}) {
        SCOPED_TRACE(inTrans ? "caller's transaction" : "autocommit");
        MakeTable(false);
        // Equals the first row in every column, so the cached values of either match both. The
        // table now holds three rows.
        Exec("INSERT INTO " + m_table + " (id, i, s, d) VALUES (1, 10, 'one', 1.5)");
        if (inTrans) {
            ASSERT_TRUE(m_db.BeginTrans());
        }
        AllTypesSet rs(&m_db);
        rs.Open(CRecordset::snapshot, Select().c_str());
        // The last row, id 2, is unique and can be written. In the transaction round this is the
        // earlier work that the refusals below must not undo.
        rs.MoveLast();
        rs.Edit();
        rs.m_s = "TWO";
        EXPECT_TRUE(rs.Update());
        rs.MoveFirst();
        rs.Edit();
        rs.m_s = "both";
        // Two rows match, so the UPDATE writes both before its count shows the mistake; the
        // refusal has to take that back, and the message has to say so.
        try {
            rs.Update();
            ADD_FAILURE() << "no exception";
        } catch (CDBException* e) {
            const std::string text = static_cast<LPCTSTR>(e->m_strError);
            EXPECT_NE(text.find("affected 2 rows"), std::string::npos) << text;
            EXPECT_NE(text.find("nothing was written"), std::string::npos) << text;
            e->Delete();
        }
        // Both twins still read 'one' on the same connection, where an uncommitted leftover would
        // be visible.
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + m_table + " WHERE s = 'one'"), "2");
        rs.CancelUpdate();
        EXPECT_DB_STATE(rs.Delete(), "HY000");
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + m_table), "3");
        if (inTrans) {
            EXPECT_TRUE(m_db.CommitTrans());
        }
        // Repeated after the commit: undoing the whole transaction in place of the one statement
        // would have lost 'TWO', and leaving the statement in would have lost the two 'one' rows.
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + m_table + " WHERE s = 'one'"), "2");
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + m_table + " WHERE s = 'TWO'"), "1");
        // Fetches the rows again, and the last one, unique, can be deleted although its twins
        // could not.
        rs.Requery();
        rs.MoveLast();
        rs.Delete();
        EXPECT_TRUE(rs.IsDeleted());
        // A deleted row stays current until the recordset moves, and it cannot be edited.
        EXPECT_DB_STATE(rs.Edit(), "HY109");
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + m_table), "2");
        rs.Close();
        Exec("DROP TABLE " + m_table);
    }
}

// MariaDB's engines without transactions keep what a statement wrote
// whatever the rollback: an update or delete that would hit two equal rows
// is refused before it writes, in autocommit and in a transaction, and a
// row that is one of a kind is still written.
TEST_P(EditTest, RefusedEditOfATableThatCannotRollBackWritesNothing)
{
    if (!IsMaria())
        GTEST_SKIP() << "every table of this engine rolls back";
    // None of these engines can roll back, so a check made only after the write would come too
    // late.
    for (const char* engine : {"MyISAM", "Aria", "MEMORY"}) {
        for (bool inTrans : {false, true}) {
            SCOPED_TRACE(std::string(engine) + (inTrans ? " in a transaction" : ""));
            const std::string t = Table("enotxn");
            Exec("CREATE TABLE " + t + " (id INTEGER, v INTEGER) ENGINE=" + engine);
            // Rows one and two are equal and the third is unique, so one table serves both the
            // refusal and the accepted edit.
            Exec("INSERT INTO " + t + " VALUES (1, 10), (1, 10), (2, 20)");
            if (inTrans) {
                ASSERT_TRUE(m_db.BeginTrans());
            }
            IdValueSet rs(&m_db);
            rs.Open(CRecordset::snapshot, ("SELECT id, v FROM " + t + " ORDER BY id").c_str());
            rs.Edit();
            rs.m_v = 11;
            try {
                rs.Update();
                ADD_FAILURE() << "no exception";
            } catch (CDBException* e) {
                const std::string text = static_cast<LPCTSTR>(e->m_strError);
                // Looser than the "affected 2 rows" looked for elsewhere, because here the rows
                // are counted before anything is written.
                EXPECT_NE(text.find(" 2 rows"), std::string::npos) << text;
                EXPECT_NE(text.find("nothing was written"), std::string::npos) << text;
                e->Delete();
            }
            rs.CancelUpdate();
            EXPECT_DB_STATE(rs.Delete(), "HY000");
            rs.MoveLast();
            rs.Edit();
            rs.m_v = 21;
            EXPECT_TRUE(rs.Update());
            if (inTrans) {
                EXPECT_TRUE(m_db.CommitTrans());
            }
            rs.Close();
            // Three rows and 10 + 10 + 21 give 3 * 1000 + 41 = 3041. Had the refused update gone
            // through, the sum would be 11 + 11 + 21 and the result 3043; a refused delete that
            // ran would lower the thousands.
            EXPECT_EQ(Scalar("SELECT COUNT(*) * 1000 + SUM(v) FROM " + t), "3041");
        }
    }
}

// A rollback to the savepoint that leaves the changes a trigger made to a
// table without transactions: the refusal says that the change stays.
TEST_P(EditTest, RefusalWhoseUndoLeftChangesSaysSo)
{
    if (!IsMaria())
        GTEST_SKIP() << "every table of this engine rolls back";
    const std::string t = Table("eundo");
    const std::string log = Table("eundolog");
    // The edited table can roll back while the log its trigger fills cannot, so the refused update
    // is undone only in part.
    Exec("CREATE TABLE " + t + " (id INTEGER, v INTEGER) ENGINE=InnoDB");
    Exec("CREATE TABLE " + log + " (id INTEGER) ENGINE=MyISAM");
    Exec("CREATE TRIGGER " + t + "_log AFTER UPDATE ON " + t + " FOR EACH ROW INSERT INTO " + log +
         " VALUES (NEW.id)");
    Exec("INSERT INTO " + t + " VALUES (1, 10), (1, 10)");
    IdValueSet rs(&m_db);
    rs.Open(CRecordset::snapshot, ("SELECT id, v FROM " + t).c_str());
    rs.Edit();
    rs.m_v = 11;
    try {
        rs.Update();
        ADD_FAILURE() << "no exception";
    } catch (CDBException* e) {
        const std::string text = static_cast<LPCTSTR>(e->m_strError);
        // The message must differ from "nothing was written", since the caller has to learn that
        // something remains.
        EXPECT_NE(text.find("written and could not be undone"), std::string::npos) << text;
        e->Delete();
    }
    // Back to 10 + 10 = 20 in the table itself, while the log keeps one row for each of the two
    // updated rows.
    EXPECT_EQ(Scalar("SELECT SUM(v) FROM " + t), "20");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + log), "2");
}

// Statements are kept prepared by the fields they write and the NULLs
// they look for: every mix of fields, more of them than are kept, and
// each again, writes its own row, and an edit finds its row whether the
// value it looks for was NULL or not.
TEST_P(EditTest, EveryMixOfFieldsWritesItsOwnRow)
{
    for (bool withKey : {true, false}) {
        SCOPED_TRACE(withKey ? "key" : "no key");
        m_table = Table(withKey ? "mixkey" : "mixnokey");
        Exec(AllTypesDDL(m_table, GetParam(), withKey));
        AllTypesSet rs(&m_db);
        // The table is still empty, so the recordset opens without a current row, and AddNew has
        // to work from there.
        rs.Open(CRecordset::snapshot, Select().c_str());
        // Bit k of the mix sets field k of i, s, d, y: 16 mixes, twice.
        for (int id = 1; id <= 32; ++id) {
            // id 1 gives mix 0, id 16 gives mix 15, and id 17 starts again at 0. For id 6 the mix
            // is 5, bits 1 and 4, so the row gets i = 6 and d = 6.5 and keeps NULL in s and y. The
            // second pass reuses field lists already seen, after more of them than are kept.
            const int mix = (id - 1) % 16;
            rs.AddNew();
            rs.m_id = id;
            if (mix & 1)
                rs.m_i = id;
            if (mix & 2)
                rs.m_s.Format("s%d", id);
            if (mix & 4)
                rs.m_d = id + 0.5;
            if (mix & 8)
                rs.m_y = static_cast<BYTE>(id);
            // Even mix 0 returns TRUE, because the id alone is set.
            EXPECT_TRUE(rs.Update()) << id;
        }
        // Gives the value if the mix has the bit and the text of a NULL if not. The ".5" built
        // below matches because id + 0.5 is exact in binary.
        auto expected = [](int mix, int bit, const std::string& value) {
            return mix & bit ? value : std::string("<NULL>");
        };
        for (int id = 1; id <= 32; ++id) {
            SCOPED_TRACE(id);
            const int mix = (id - 1) % 16;
            EXPECT_EQ(Cell("i", id), expected(mix, 1, std::to_string(id)));
            EXPECT_EQ(Cell("s", id), expected(mix, 2, "s" + std::to_string(id)));
            EXPECT_EQ(Cell("d", id), expected(mix, 4, std::to_string(id) + ".5"));
            EXPECT_EQ(Cell("y", id), expected(mix, 8, std::to_string(id)));
        }
        // i is NULL in the rows of even mixes: the edits look for NULL and
        // for a value by turns.
        rs.Requery();
        // The Requery brings in the rows inserted since Open, and ORDER BY id puts row n at id n.
        // The assertions stop the loop at the first row out of step, before the wrong row is
        // edited.
        for (int id = 1; id <= 32; ++id, rs.MoveNext()) {
            ASSERT_FALSE(rs.IsEOF());
            ASSERT_EQ(rs.m_id, id);
            rs.Edit();
            // The old i is NULL for odd ids and the id itself for even ones. A condition "i =
            // NULL" matches nothing, so the NULL rows need a different statement than the others.
            rs.m_i = 1000 + id;
            EXPECT_TRUE(rs.Update()) << id;
        }
        // Samples of the ends: 1 and 17 have mix 0 in the first and second pass, 2 had a value in
        // i, and 32 had every field set.
        for (int id : {1, 2, 17, 32})
            EXPECT_EQ(Cell("i", id), std::to_string(1000 + id)) << id;
        // The inserted values of i reach 32 at most and the edits write 1001 to 1032, so the count
        // is the number of edits that arrived.
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + m_table + " WHERE i > 1000"), "32");
        rs.Close();
        Exec("DROP TABLE " + m_table);
    }
}

// A trigger that writes and then refuses the change: what it wrote goes
// with the refusal (SQLite keeps a statement's earlier work when a trigger
// fails it with RAISE(FAIL)), in autocommit and in the caller's
// transaction, and the next change is written.
TEST_P(EditTest, ChangeRefusedByATriggerWritesNothing)
{
    if (IsPg())
        GTEST_SKIP() << "the trigger is written for SQLite and MariaDB";
    const std::string t = Table("guarded");
    const std::string log = Table("guardlog");
    Exec("CREATE TABLE " + t + " (id INTEGER PRIMARY KEY, s VARCHAR(20))");
    Exec("CREATE TABLE " + log + " (s VARCHAR(20))");
    Exec("INSERT INTO " + t + " VALUES (1, 'one')");
    // One trigger per kind of change. Each inserts into the log first and fails after it, so a
    // refusal has earlier work that must go too.
    for (const char* when : {"INSERT", "UPDATE", "DELETE"}) {
        // A delete is refused for a row holding 'kept'.
        const bool bDelete = std::string(when) == "DELETE";
        // A DELETE trigger has no NEW row, so the value is taken from OLD.
        const std::string row = bDelete ? "OLD" : "NEW";
        const std::string value = bDelete ? "'kept'" : "'bad'";
        const std::string trigger = t + "_" + when;
        if (IsMaria())
            Exec("CREATE TRIGGER " + trigger + " BEFORE " + when + " ON " + t + " FOR EACH ROW BEGIN INSERT INTO " +
                 log + " VALUES (" + row + ".s); IF " + row + ".s = " + value +
                 " THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF; END");
        else
            Exec("CREATE TRIGGER " + trigger + " BEFORE " + when + " ON " + t + " BEGIN INSERT INTO " + log +
                 " VALUES (" + row + ".s); SELECT RAISE(FAIL, 'refused') WHERE " + row + ".s = " + value + "; END");
    }
    // MariaDB hands on the SQLSTATE of the SIGNAL; SQLite's driver reports a failed statement as
    // S1000.
    const char* refused = IsMaria() ? "45000" : "S1000";
    for (bool inTrans : {false, true}) {
        SCOPED_TRACE(inTrans ? "caller's transaction" : "autocommit");
        // The second round needs this: setting s back to 'one' at the end of the first is itself
        // logged.
        Exec("DELETE FROM " + log);
        if (inTrans) {
            ASSERT_TRUE(m_db.BeginTrans());
        }
        IdTextSet rs(&m_db);
        rs.Open(CRecordset::dynaset, ("SELECT id, s FROM " + t + " WHERE id = 1").c_str());
        rs.Edit();
        rs.m_s = "bad";
        EXPECT_DB_STATE(rs.Update(), refused);
        rs.CancelUpdate();
        rs.AddNew();
        rs.m_id = 2;
        rs.m_s = "bad";
        EXPECT_DB_STATE(rs.Update(), refused);
        rs.CancelUpdate();
        // Read on m_db, inside the transaction where there is one, so an undo that is still
        // missing would be seen before any commit.
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + log), "0");
        // Cancelling the AddNew left row 1 current, so it can be edited directly.
        rs.Edit();
        rs.m_s = "good";
        EXPECT_TRUE(rs.Update());
        rs.Close();
        if (inTrans) {
            EXPECT_TRUE(m_db.CommitTrans());
        }
        // The accepted change is logged, which also shows that the trigger was at work and the
        // zero above was no accident.
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + log), "1");
        EXPECT_EQ(Scalar("SELECT s FROM " + t + " WHERE id = 1"), "good");
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + t), "1");
        // The UPDATE trigger refuses only 'bad', so this passes. It logs a row, which is cleared
        // before the delete is tried.
        Exec("UPDATE " + t + " SET s = 'kept' WHERE id = 1");
        Exec("DELETE FROM " + log);
        // The delete of the row whose value the trigger refuses.
        IdTextSet del(&m_db);
        del.Open(CRecordset::dynaset, ("SELECT id, s FROM " + t + " WHERE id = 1").c_str());
        EXPECT_DB_STATE(del.Delete(), refused);
        del.Close();
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + log), "0");
        // Puts the row back for the next round; the failed delete left it in place.
        Exec("UPDATE " + t + " SET s = 'one' WHERE id = 1");
    }
}

// PostgreSQL's edits refused in the caller's transaction, begun through
// the driver or by SQL, leave nothing, also not what their trigger wrote,
// and the transaction goes on: at the driver's default rollback level the
// driver undoes the statement, at Protocol=7.4-0 the edit's savepoint does.
TEST_P(EditTest, RefusedEditInATransactionWritesNothingAtEveryRollbackLevel)
{
    if (!IsPg())
        GTEST_SKIP() << "the rollback level is the PostgreSQL driver's";
    const std::string t = Table("levels");
    const std::string log = Table("levelslog");
    const std::string logged = Routine("levels_logged");
    // PostgreSQL checks the constraint after the BEFORE triggers have run, so an edit refused with
    // 23514 has already written its log row.
    Exec("CREATE TABLE " + t + " (id INTEGER PRIMARY KEY, s VARCHAR(20) CHECK (s <> 'bad'))");
    Exec("CREATE TABLE " + log + " (s VARCHAR(20))");
    // Logs every row change first; a delete of 'kept' is refused after.
    Exec("CREATE FUNCTION " + logged + "() RETURNS trigger AS 'BEGIN INSERT INTO " + log +
         " VALUES (CASE TG_OP WHEN ''DELETE'' THEN OLD.s ELSE NEW.s END); IF TG_OP = ''DELETE'' THEN "
         "IF OLD.s = ''kept'' THEN RAISE EXCEPTION ''refused''; END IF; RETURN OLD; END IF; RETURN NEW; END' "
         "LANGUAGE plpgsql");
    // The doubled quotes in the function above stand for single ones inside the quoted body. RAISE
    // EXCEPTION without a code reports P0001, and RETURN OLD lets every other delete go on.
    Exec("CREATE TRIGGER " + t + "_logged BEFORE INSERT OR UPDATE OR DELETE ON " + t + " FOR EACH ROW EXECUTE FUNCTION " +
         logged + "()");
    for (const char* level : {"", "Protocol=7.4-0;"}) {
        for (bool bBySql : {false, true}) {
            SCOPED_TRACE(std::string(level) + (bBySql ? " begun by SQL" : " BeginTrans"));
            // TRUNCATE fires no row trigger, whereas a DELETE would be refused at the row 'kept'
            // left by the previous round.
            Exec("TRUNCATE " + t + ", " + log);
            Exec("INSERT INTO " + t + " VALUES (1, 'one'), (2, 'kept')");
            // The two rows just inserted were logged by the trigger, so the log is emptied again.
            Exec("TRUNCATE " + log);
            CDatabase db;
            db.OpenEx(Connect(level).c_str());
            // With BEGIN sent as plain SQL, BeginTrans was not called on db; the edits must be
            // protected there just the same.
            if (bBySql)
                db.ExecuteSQL("BEGIN");
            else
                ASSERT_TRUE(db.BeginTrans());
            IdTextSet rs(&db);
            rs.Open(CRecordset::dynaset, ("SELECT id, s FROM " + t + " ORDER BY id").c_str());
            rs.AddNew();
            rs.m_id = 1;
            rs.m_s = "again";
            // id 1 exists, so this breaks the primary key; the following two edits break the
            // check, once by an insert and once by an update.
            EXPECT_DB_STATE(rs.Update(), "23505");
            rs.CancelUpdate();
            rs.AddNew();
            rs.m_id = 3;
            rs.m_s = "bad";
            EXPECT_DB_STATE(rs.Update(), "23514");
            rs.CancelUpdate();
            rs.Edit();
            rs.m_s = "bad";
            EXPECT_DB_STATE(rs.Update(), "23514");
            rs.CancelUpdate();
            rs.MoveNext();
            // The second row holds 'kept', which the trigger refuses to delete. A Delete has no
            // pending edit, so no CancelUpdate follows.
            EXPECT_DB_STATE(rs.Delete(), "P0001");
            rs.AddNew();
            rs.m_id = 4;
            rs.m_s = "four";
            // In a transaction that an error had aborted PostgreSQL would refuse this insert, so
            // its success shows that all four refusals were undone one by one.
            EXPECT_TRUE(rs.Update());
            rs.Close();
            if (bBySql)
                db.ExecuteSQL("COMMIT");
            else
                EXPECT_TRUE(db.CommitTrans());
            db.Close();
            // The checks run on m_db after the commit. Rows 1 and 2 are unchanged, 3 was refused
            // and 4 was added; the log holds only the one accepted change.
            EXPECT_EQ(Scalar("SELECT string_agg(id || s, ',' ORDER BY id) FROM " + t), "1one,2kept,4four");
            EXPECT_EQ(Scalar("SELECT string_agg(s, ',') FROM " + log), "four");
        }
    }
    // The trigger goes with its table, and after that nothing depends on the function any more.
    Exec("DROP TABLE " + t);
}

// A statement the data source refuses leaves the caller's transaction
// usable (PostgreSQL aborts a transaction at its first error).
TEST_P(EditTest, RefusedInsertLeavesTheCallersTransactionGoingOn)
{
    // The key is needed here: it is what makes the second row with id 1 fail.
    MakeTable(true);
    ASSERT_TRUE(m_db.BeginTrans());
    AllTypesSet rs(&m_db);
    rs.Open(CRecordset::snapshot, Select().c_str());
    rs.AddNew();
    rs.m_id = 1;
    rs.m_s = "duplicate";
    try {
        rs.Update();
        ADD_FAILURE() << "no exception";
    } catch (CDBException* e) {
        e->Delete();
    }
    rs.CancelUpdate();
    rs.AddNew();
    rs.m_id = 3;
    rs.m_s = "three";
    // Fails if the refused insert left the transaction aborted.
    EXPECT_TRUE(rs.Update());
    rs.Close();
    EXPECT_TRUE(m_db.CommitTrans());
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + m_table), "3");
    EXPECT_EQ(Cell("s", 3), "three");
}

// Changes made while reading a forward-only result, in autocommit and in
// the caller's transaction: every row still comes back, whatever the
// driver's way of reading, also after a change that is refused.
TEST_P(EditTest, EditingWhileReadingKeepsEveryRow)
{
    // update writes the row, remove deletes it, and conflict changes it behind the recordset's
    // back so that the Update is refused.
    enum Op { update, remove, conflict };
    for (const std::string& options : ReadingOptions()) {
        for (Op op : {update, remove, conflict}) {
            for (bool inTrans : {false, true}) {
                SCOPED_TRACE(options + (op == update ? " update" : op == remove ? " delete" : " conflict") +
                             (inTrans ? " in a transaction" : ""));
                CDatabase db;
                // Each round has a connection of its own, because the way of reading is chosen by
                // the connection string.
                db.OpenEx(Connect(options).c_str());
                const std::string t = Table("ewhile");
                db.ExecuteSQL(("CREATE TABLE " + t + " (id INTEGER PRIMARY KEY, v INTEGER)").c_str());
                for (int i = 1; i <= 50; ++i)
                    db.ExecuteSQL(("INSERT INTO " + t + " VALUES (" + std::to_string(i) + ", 0)").c_str());
                if (inTrans) {
                    ASSERT_TRUE(db.BeginTrans());
                }
                IdValueSet rs(&db);
                rs.Open(CRecordset::forwardOnly, ("SELECT id, v FROM " + t + " ORDER BY id").c_str());
                int seen = 0;
                for (; !rs.IsEOF(); rs.MoveNext()) {
                    ++seen;
                    // Edits ids 10, 20, 30, 40 and 50 only, five rows spread over the result, so
                    // that reading goes on after each change.
                    if (rs.m_id % 10 != 0)
                        continue;
                    if (op == remove) {
                        rs.Delete();
                        continue;
                    }
                    rs.Edit();
                    rs.m_v = 1;
                    if (op == update) {
                        EXPECT_TRUE(rs.Update());
                        continue;
                    }
                    // Sent over the same connection, so the recordset's UPDATE meets it in the
                    // transaction too. The Update then looks for v = 0, finds 7 and is refused.
                    db.ExecuteSQL(("UPDATE " + t + " SET v = 7 WHERE id = " + std::to_string(rs.m_id)).c_str());
                    // No CancelUpdate follows, so the MoveNext of the loop has to go on from the
                    // refused edit.
                    EXPECT_DB_STATE(rs.Update(), "HY000");
                }
                // Fewer rows would mean that a change, or the undoing of one, had ended the open
                // result early.
                EXPECT_EQ(seen, 50);
                if (inTrans) {
                    EXPECT_TRUE(db.CommitTrans());
                }
                rs.Close();
                // Closed before m_db counts and drops the table, so no lock of this connection
                // stands in the way.
                db.Close();
                EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + t), op == remove ? "45" : "50");
                // Five rows set to 1 give 5; with those rows deleted the rest are all 0; in the
                // conflict round the five keep the 7 of the direct UPDATE, which gives 35.
                EXPECT_EQ(Scalar("SELECT SUM(v) FROM " + t), op == update ? "5" : op == remove ? "0" : "35");
                Exec("DROP TABLE " + t);
            }
        }
    }
}

TEST_P(EditTest, DeleteRemovesTheCurrentRow)
{
    for (bool withKey : {true, false}) {
        MakeTable(withKey);
        AllTypesSet rs(&m_db);
        rs.Open(CRecordset::snapshot, Select().c_str());
        // Delete needs no Edit and works on the current row, here id 1.
        rs.Delete();
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + m_table), "1");
        EXPECT_EQ(Cell("s", 2), "two");
        rs.MoveNext();
        // The deleted mark belongs to the row left behind, so it is gone after the move.
        EXPECT_FALSE(rs.IsDeleted());
        EXPECT_EQ(rs.m_id, 2);
        rs.Close();
        Exec("DROP TABLE " + m_table);
    }
}

TEST_P(EditTest, AddNewRestoresTheCurrentRowAndCancelRestoresTheEdit)
{
    MakeTable(true);
    AllTypesSet rs(&m_db);
    rs.Open(CRecordset::snapshot, Select().c_str());
    rs.AddNew();
    // AddNew starts from empty fields: the text is cleared and the number is NULL, and nothing is
    // carried over from row 1.
    EXPECT_TRUE(rs.m_s.IsEmpty());
    EXPECT_TRUE(rs.IsFieldNull(&rs.m_i));
    rs.m_id = 3;
    rs.m_s = "three";
    EXPECT_TRUE(rs.Update());
    // After the insert the members show row 1 again and not the new row.
    EXPECT_EQ(rs.m_id, 1);
    EXPECT_STREQ(rs.m_s, "one");
    EXPECT_EQ(rs.m_i, 10);
    EXPECT_EQ(Cell("s", 3), "three");
    // i was not set, so it was not written and stays NULL.
    EXPECT_EQ(Cell("i", 3), "<NULL>");

    rs.Edit();
    rs.m_s = "changed";
    rs.m_i = 99;
    rs.CancelUpdate();
    EXPECT_STREQ(rs.m_s, "one");
    EXPECT_EQ(rs.m_i, 10);
    rs.AddNew();
    rs.m_id = 4;
    rs.CancelUpdate();
    EXPECT_EQ(rs.m_id, 1);
    // The NULL marks set by AddNew have to be taken back too, not only the values.
    EXPECT_FALSE(rs.IsFieldNull(&rs.m_i));
    // CancelUpdate ended the edit, so an Update without a new Edit or AddNew is a call out of
    // order.
    EXPECT_DB_STATE(rs.Update(), "HY010");
    rs.AddNew();
    // An AddNew with no field set inserts nothing and returns FALSE.
    EXPECT_FALSE(rs.Update()) << "nothing set";
    rs.MoveNext();
    EXPECT_EQ(rs.m_id, 2);
    // The two first rows and id 3; neither the cancelled id 4 nor the empty AddNew reached the
    // table.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + m_table), "3");
    // The snapshot was opened before id 3 was inserted, so it needs the Requery to reach it.
    rs.Requery();
    rs.MoveLast();
    EXPECT_EQ(rs.m_id, 3);
}

// Every field is written and guarded: a change made meanwhile to any
// column stops the update.
TEST_P(EditTest, NoDirtyFieldCheckWritesEveryField)
{
    MakeTable(true);
    AllTypesSet rs(&m_db);
    rs.Open(CRecordset::snapshot, Select().c_str(), CRecordset::noDirtyFieldCheck);
    Other("UPDATE " + m_table + " SET s = 'other' WHERE id = 1");
    rs.Edit();
    rs.m_i = 12;
    // Only i was changed here, yet the other connection's change to s stops the Update; with a key
    // and the dirty check on, the same edit would pass.
    EXPECT_DB_STATE(rs.Update(), "HY000");
    EXPECT_EQ(Cell("s", 1), "other");
    rs.CancelUpdate();
    // Loads 'other' into the cache, after which the guard on s holds again.
    rs.Requery();
    rs.Edit();
    // Returns TRUE with nothing changed, since every field counts as changed under this option.
    EXPECT_TRUE(rs.Update());
}

// Writing the values a row already has is no conflict: the row was found.
// The MariaDB driver counts such an update as 0 rows unless its connection
// asks for found rows, which the connection does when the string does not
// choose the driver's options itself.
TEST_P(EditTest, UpdateThatWritesTheValuesTheRowHasSucceeds)
{
    MakeTable(true);
    AllTypesSet rs(&m_db);
    rs.Open(CRecordset::snapshot, Select().c_str(), CRecordset::noDirtyFieldCheck);
    rs.Edit();
    // The row is found but no value in it differs, so a driver that counts changed rows reports 0
    // and the edit would look like a conflict.
    EXPECT_TRUE(rs.Update());
    EXPECT_EQ(Cell("i", 1), "10");
    rs.Close();
    if (!IsMaria())
        return;
    const std::string connect = static_cast<LPCTSTR>(m_db.GetConnect());
    EXPECT_NE(connect.find("OPTION=2"), std::string::npos) << connect;
    CDatabase own;
    // The string names OPTION itself, so the connection must leave it as given.
    own.OpenEx(Connect("OPTION=0").c_str());
    const std::string kept = static_cast<LPCTSTR>(own.GetConnect());
    EXPECT_EQ(kept.find("OPTION=2"), std::string::npos) << "an option of the caller's is kept: " << kept;
}

// Names in the engine's own quotes (a backtick on MariaDB), each holding
// that quote character, doubled inside the quotes.
TEST_P(EditTest, QuotedNamesOfTableAndColumns)
{
    const char q = IsMaria() ? '`' : '"';
    // Doubles each quote character inside the name: on PostgreSQL the column Val "x" becomes "Val
    // ""x""".
    auto quote = [q](const std::string& name) {
        std::string out(1, q);
        for (char c : name)
            out += c == q ? std::string(2, c) : std::string(1, c);
        return out + q;
    };
    // The process id keeps runs in parallel apart. The name does not come from Table, so the test
    // drops it itself, before and after.
    const std::string bare = "Odd Tab" + std::to_string(getpid());
    const std::string quoted = quote(bare);
    const std::string column = std::string("Val ") + q + "x" + q;
    Exec("DROP TABLE IF EXISTS " + quoted);
    Exec("CREATE TABLE " + quoted + " (" + quote("Key") + " INTEGER PRIMARY KEY, " + quote(column) +
         " VARCHAR(20))");
    Exec("INSERT INTO " + quoted + " VALUES (1, 'a')");
    class OddSet : public CRecordset {
    public:
        // The set keeps its own copy of the name, because each exchange reads it again through
        // c_str.
        OddSet(CDatabase* pdb, std::string column) : CRecordset(pdb), m_column(std::move(column)) {}
        LONG m_key = 0;
        CString m_val;
        void DoFieldExchange(CFieldExchange* pFX) override
        {
            pFX->SetFieldType(CFieldExchange::outputColumn);
            // The exchange gets the bare names; putting them in quotes for the statements is left
            // to the recordset.
            RFX_Long(pFX, "Key", m_key);
            CTamsel::RFX_Text(pFX, m_column.c_str(), m_val, 255, SQL_VARCHAR, 0);
        }

    private:
        std::string m_column;
    } rs(&m_db, column);
    rs.m_nFields = 2;
    // The alias and the WHERE clause follow the quoted name, so finding the table depends on
    // reading the doubled quotes to their proper end.
    rs.Open(CRecordset::snapshot,
            ("SELECT " + quote("Key") + ", " + quote(column) + " FROM " + quoted + " t WHERE 1 = 1").c_str());
    ASSERT_TRUE(rs.CanUpdate());
    rs.Edit();
    rs.m_val = "b";
    EXPECT_TRUE(rs.Update());
    rs.AddNew();
    rs.m_key = 2;
    rs.m_val = "c";
    EXPECT_TRUE(rs.Update());
    rs.Close();
    // Both the edited row, now 'b', and the added row 'c' are counted.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + quoted + " WHERE " + quote(column) + " IN ('b', 'c')"), "2");
    Exec("DROP TABLE " + quoted);
}

// Columns whose names hold quote characters or brackets, beside the
// column of the bare name: every statement names the column the driver
// described.
TEST_P(EditTest, ColumnNamesAreQuotedAsTheDriverDescribesThem)
{
    const char q = m_db.m_chIDQuoteChar;
    auto quote = [q](const std::string& name) {
        std::string out(1, q);
        for (char c : name)
            out += c == q ? std::string(2, c) : std::string(1, c);
        return out + q;
    };
    const std::string t = Table("equote");
    // Three columns that would become one if brackets or quotes were stripped from the names: x,
    // [x] and "x".
    Exec("CREATE TABLE " + t + " (id INTEGER PRIMARY KEY, x VARCHAR(20), " + quote("[x]") + " VARCHAR(20), " +
         quote("\"x\"") + " VARCHAR(20))");
    Exec("INSERT INTO " + t + " VALUES (1, 'x1', 'b1', 'q1')");
    class NamesSet : public CRecordset {
    public:
        using CRecordset::CRecordset;
        LONG m_id = 0;
        CString m_x, m_bracketed, m_quoted;
        void DoFieldExchange(CFieldExchange* pFX) override
        {
            pFX->SetFieldType(CFieldExchange::outputColumn);
            // The order follows the columns of SELECT *, that is, the order of the CREATE TABLE.
            RFX_Long(pFX, "id", m_id);
            CTamsel::RFX_Text(pFX, "x", m_x, 255, SQL_VARCHAR, 0);
            CTamsel::RFX_Text(pFX, "[x]", m_bracketed, 255, SQL_VARCHAR, 0);
            CTamsel::RFX_Text(pFX, "\"x\"", m_quoted, 255, SQL_VARCHAR, 0);
        }
    } rs(&m_db);
    rs.m_nFields = 4;
    rs.Open(CRecordset::snapshot, ("SELECT * FROM " + t + " ORDER BY id").c_str());
    ASSERT_TRUE(rs.CanUpdate());
    rs.AddNew();
    rs.m_id = 2;
    // x is left unset on purpose: a value written to the wrong column would appear where a NULL is
    // expected below.
    rs.m_bracketed = "b2";
    rs.m_quoted = "q2";
    EXPECT_TRUE(rs.Update());
    // The insert brought back row 1, so this edits row 1 and not the new one.
    rs.Edit();
    rs.m_bracketed = "B1";
    rs.m_quoted = "Q1";
    EXPECT_TRUE(rs.Update());
    rs.Close();
    auto cells = [&](int id) {
        const std::string where = " FROM " + t + " WHERE id = " + std::to_string(id);
        return Scalar("SELECT x" + where) + " " + Scalar("SELECT " + quote("[x]") + where) + " " +
               Scalar("SELECT " + quote("\"x\"") + where);
    };
    EXPECT_EQ(cells(1), "x1 B1 Q1");
    EXPECT_EQ(cells(2), "<NULL> b2 q2");
    rs.Open(CRecordset::snapshot, ("SELECT * FROM " + t + " WHERE id = 2").c_str());
    // x is NULL in this row.
    rs.Delete();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + t), "1");
}

TEST_P(EditTest, QueriesThatCannotBeEditedAreRefused)
{
    MakeTable(true);
    const std::string cols = "id, b, y, i, f, d, t, s, x";
    struct Case {
        std::string sql;
        DWORD options;
        const char* message;
    };
    // The read-only option comes first, then the shapes of a query whose rows or columns do not
    // lead back to one table: a join, a list of tables, an expression, a renamed column, a union,
    // DISTINCT and a grouping.
    const Case cases[] = {
        {"SELECT " + cols + " FROM " + m_table, CRecordset::readOnly, "read-only"},
        {"SELECT a.id, a.b, a.y, a.i, a.f, a.d, a.t, a.s, a.x FROM " + m_table + " a JOIN " + m_table +
             " b ON a.id = b.id",
         0, "not updatable"},
        {"SELECT a.id, a.b, a.y, a.i, a.f, a.d, a.t, a.s, a.x FROM " + m_table + " a, " + m_table + " b", 0,
         "not updatable"},
        {"SELECT id, b, y, i + 1, f, d, t, s, x FROM " + m_table, 0, "not updatable"},
        {"SELECT id, b, y, i, f, d, t, s AS label, x FROM " + m_table, 0, "not updatable"},
        {"SELECT " + cols + " FROM " + m_table + " UNION ALL SELECT " + cols + " FROM " + m_table, 0,
         "not updatable"},
        {"SELECT DISTINCT " + cols + " FROM " + m_table, 0, "not updatable"},
        {"SELECT MAX(id), b, y, i, f, d, t, s, x FROM " + m_table + " GROUP BY b, y, i, f, d, t, s, x", 0,
         "not updatable"},
    };
    for (const Case& c : cases) {
        AllTypesSet rs(&m_db);
        rs.Open(CRecordset::snapshot, c.sql.c_str(), c.options);
        // Open itself succeeds, because such a query can still be read; only the edits are
        // refused.
        EXPECT_FALSE(rs.CanUpdate()) << c.sql;
        // 0 is AddNew, 1 is Edit and 2 is Delete; each has to throw at the call itself, before a
        // field is set.
        for (int op = 0; op < 3; ++op) {
            try {
                if (op == 0)
                    rs.AddNew();
                else if (op == 1)
                    rs.Edit();
                else
                    rs.Delete();
                ADD_FAILURE() << "editing allowed: " << c.sql;
            } catch (CDBException* e) {
                EXPECT_NE(std::string(e->m_strError).find(c.message), std::string::npos)
                    << c.sql << ": " << static_cast<LPCTSTR>(e->m_strError);
                e->Delete();
            }
        }
    }
    AllTypesSet append(&m_db);
    append.Open(CRecordset::snapshot, ("SELECT * FROM " + m_table).c_str(), CRecordset::appendOnly);
    // An append-only recordset takes new rows but refuses Edit.
    EXPECT_TRUE(append.CanAppend());
    EXPECT_FALSE(append.CanUpdate());
    EXPECT_DB_STATE(append.Edit(), "HY000");
    append.AddNew();
    append.m_id = 7;
    EXPECT_TRUE(append.Update());
    EXPECT_EQ(Cell("id", 7), "7");
}

// The table is found by the engine's reading of the text: a keyword in a
// comment or a literal (by the engine's quoting and escapes) does not stop
// an edit, and a text the engine reads as a literal is no column.
TEST_P(EditTest, TheTableIsFoundAsTheEngineReadsTheText)
{
    MakeTable(true);
    const std::string from = " FROM " + m_table;
    const std::string cols = "SELECT id, b, y, i, f, d, t, s, x" + from;
    struct Case {
        std::string sql;
        bool bUpdatable;
    };
    // The first comment holds an apostrophe, which must not open a literal, and the -- comment
    // ends at the line break, so ORDER BY still counts. In the second text the doubled quote keeps
    // JOIN inside the literal.
    std::vector<Case> cases = {
        {cols + " /* it's a JOIN */ WHERE s <> 'UNION' -- GROUP\n ORDER BY id", true},
        {cols + " WHERE s <> 'a '' JOIN'", true},
    };
    if (IsPg()) {
        // The backslash escapes the quote in an E'' literal. Read without that rule, the literal
        // would end after "it" and JOIN would look like a keyword.
        cases.push_back({cols + " WHERE s <> E'it\\'s a JOIN'", true});
        cases.push_back({cols + " WHERE s <> $$x UNION y$$", true});
        cases.push_back({cols + " WHERE s <> $t$ GROUP BY $t$", true});
    }
    if (IsMaria()) {
        // MariaDB takes the backslash as an escape in plain literals too, # as the start of a
        // comment and double quotes as a text.
        cases.push_back({cols + " WHERE s <> 'it\\'s a JOIN'", true});
        cases.push_back({cols + " # JOIN\n ORDER BY id", true});
        cases.push_back({cols + " WHERE s <> \"a UNION b\"", true});
        // "s" is a text here, not the column s.
        cases.push_back({"SELECT id, b, y, i, f, d, t, \"s\", x" + from, false});
    }
    for (const Case& c : cases) {
        AllTypesSet rs(&m_db);
        rs.Open(CRecordset::snapshot, c.sql.c_str());
        EXPECT_EQ(static_cast<bool>(rs.CanUpdate()), c.bUpdatable) << c.sql;
        if (!c.bUpdatable)
            continue;
        rs.Edit();
        // Adds 1 to i in whichever row comes first. Some of the texts have no ORDER BY, so the
        // check below uses the sum and not a certain row.
        rs.m_i = rs.m_i + 1;
        EXPECT_TRUE(rs.Update()) << c.sql;
    }
    // Starts at 10 + 20 = 30 and grows by one per updatable text: 32 on SQLite with the two common
    // ones, 35 on PostgreSQL with three more, and 35 on MariaDB, where the fourth extra text is
    // not updatable.
    EXPECT_EQ(Scalar("SELECT SUM(i)" + from), std::to_string(30 + std::count_if(cases.begin(), cases.end(),
                                                                [](const Case& c) { return c.bUpdatable; })));
}

// Runs each test above for the engines; those that suit only some engines skip themselves at their
// start.
DBTEST_ENGINES(EditTest);
