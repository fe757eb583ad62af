// Every exchange routine round trip, NULLs included: written as parameters
// and through AddNew, read back as columns.
#include <cfloat>
#include <climits>
#include <cmath>

#include "support/DbEngine.h"
#include "support/DbRecordsets.h"
#include "support/Values.h"

using namespace dbtest;
using testvalues::Bytes;
using testvalues::SetBytes;

namespace {

struct Row {
    LONG id;
    BOOL b;
    BYTE y;
    int i;
    float f;
    double d;
    TIMESTAMP_STRUCT t;
    std::string s;
    std::vector<unsigned char> x;
    bool null;  // every column but id is NULL
};

// Ids ascend because ReadBack walks this array in step with a result ordered by id. Row 3 stops at
// INT_MIN + 1 since INT_MIN itself is the int routine's null value, which a later test covers; it
// also carries empty text and binary that are not NULL. Row 4 is the one whose columns after id
// are NULL.
const Row kRows[] = {
    {1, TRUE, 200, -123456, 1.5f, 2.25, Timestamp(2024, 1, 2, 3, 4, 5), "text", {0x01, 0x02}, false},
    {2, FALSE, 0, INT_MAX, -0.25f, 1e300, Timestamp(1999, 12, 31, 23, 59, 59, 123000000),
     "it's \"quoted\"  ", {0x00, 0xff, 0x00}, false},
    {3, TRUE, 7, INT_MIN + 1, FLT_MIN, -0.125, Timestamp(2000, 2, 29), "", {}, false},
    {4, FALSE, 0, 0, 0, 0, {}, "", {}, true},
};

// Inserts one row through parameters of every type.
class InsertSet : public CRecordset2 {
public:
    // The count has to agree with the nine RFX calls below and with the nine question marks of the
    // INSERT.
    explicit InsertSet(CDatabase* pdb) : CRecordset2(pdb) { m_nParams = 9; }
    Row m_row = {};
    CString m_s;
    CLongBinary m_x;

    // Fills the members that DoFieldExchange hands over as parameters, so it must run before Open
    // or Requery executes the statement.
    void Load(const Row& row)
    {
        m_row = row;
        m_s = row.s.c_str();
        SetBytes(m_x, row.x);
        // Parameters count from 0, so 1 to 8 are b to x, and id at 0 is left not null. The flag is
        // set in both directions, which also clears a NULL left by a row loaded earlier.
        for (int p = 1; p < 9; ++p)
            SetParamNull(p, row.null);
    }

    // Parameters are matched by position and not by name, hence the empty names. The order of the
    // calls must stay that of the column list in the INSERT: id, b, y, i, f, d, t, s, x.
    void DoFieldExchange(CFieldExchange* pFX) override
    {
        pFX->SetFieldType(CFieldExchange::inputParam);
        RFX_Long(pFX, "", m_row.id);
        RFX_Bool(pFX, "", m_row.b);
        RFX_Byte(pFX, "", m_row.y);
        RFX_Int(pFX, "", m_row.i);
        RFX_Single(pFX, "", m_row.f);
        RFX_Double(pFX, "", m_row.d);
        RFX_Date(pFX, "", m_row.t);
        CTamsel::RFX_Text(pFX, "", m_s, 255, SQL_VARCHAR, 0);
        RFX_LongBinary(pFX, "", m_x);
    }
};

void ExpectRow(AllTypesSet& rs, const Row& row)
{
    SCOPED_TRACE(row.id);
    EXPECT_EQ(rs.m_id, row.id);
    // IsFieldNull identifies a field by the address of its member. The id is missing from the list
    // because it has a value in every row of kRows.
    void* const fields[] = {&rs.m_b, &rs.m_y, &rs.m_i, &rs.m_f, &rs.m_d, &rs.m_t, &rs.m_s, &rs.m_x};
    for (void* pv : fields)
        EXPECT_EQ(rs.IsFieldNull(pv), row.null ? TRUE : FALSE);
    // A NULL must leave text and binary members empty. The numeric and date members are not
    // compared for such a row, so the function ends here.
    if (row.null) {
        EXPECT_TRUE(rs.m_s.IsEmpty());
        EXPECT_EQ(rs.m_x.m_dwDataLength, 0u);
        return;
    }
    EXPECT_EQ(rs.m_b, row.b);
    EXPECT_EQ(rs.m_y, row.y);
    EXPECT_EQ(rs.m_i, row.i);
    EXPECT_EQ(rs.m_f, row.f);
    EXPECT_EQ(rs.m_d, row.d);
    EXPECT_EQ(rs.m_t.year, row.t.year);
    EXPECT_EQ(rs.m_t.month, row.t.month);
    EXPECT_EQ(rs.m_t.day, row.t.day);
    EXPECT_EQ(rs.m_t.hour, row.t.hour);
    EXPECT_EQ(rs.m_t.minute, row.t.minute);
    EXPECT_EQ(rs.m_t.second, row.t.second);
    // The fraction counts billionths of a second: 123000000 in row 2 is 123 milliseconds, so a
    // driver or column that keeps whole seconds fails here.
    EXPECT_EQ(rs.m_t.fraction, row.t.fraction);
    EXPECT_EQ(std::string(rs.m_s), row.s);
    EXPECT_EQ(Bytes(rs.m_x), row.x);
}

}  // namespace

class RfxTest : public DbEngineTest {
protected:
    // Reads the table through output columns and compares it with kRows row by row. A missing row
    // stops the loop at the first assertion, and the final IsEOF check catches a surplus one.
    void ReadBack(const std::string& table)
    {
        AllTypesSet rs(&m_db);
        rs.Open(CRecordset::forwardOnly,
                ("SELECT id, b, y, i, f, d, t, s, x FROM " + table + " ORDER BY id").c_str());
        for (const Row& row : kRows) {
            ASSERT_FALSE(rs.IsEOF());
            ExpectRow(rs, row);
            rs.MoveNext();
        }
        EXPECT_TRUE(rs.IsEOF());
    }
};

TEST_P(RfxTest, ParametersOfEveryTypeRoundTrip)
{
    const std::string t = Table("rfxparam");
    Exec(AllTypesDDL(t, GetParam()));
    InsertSet ins(&m_db);
    ins.Load(kRows[0]);
    ins.Open(CRecordset::forwardOnly,
             ("INSERT INTO " + t + " (id, b, y, i, f, d, t, s, x) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)").c_str());
    // Open has already run the INSERT for the first row. Each Requery runs the same statement
    // again with the values just loaded, so four rows take one Open and three Requery calls.
    for (size_t r = 1; r < sizeof kRows / sizeof kRows[0]; ++r) {
        ins.Load(kRows[r]);
        ins.Requery();
    }
    ReadBack(t);
}

TEST_P(RfxTest, AddNewOfEveryTypeRoundTrips)
{
    const std::string t = Table("rfxadd");
    Exec(AllTypesDDL(t, GetParam()));
    AllTypesSet rs(&m_db);
    rs.Open(CRecordset::snapshot, ("SELECT id, b, y, i, f, d, t, s, x FROM " + t).c_str());
    for (const Row& row : kRows) {
        rs.AddNew();
        rs.m_id = row.id;
        // For the NULL row just the id is assigned; the other fields stay as AddNew left them and
        // must end up NULL.
        if (!row.null) {
            rs.m_b = row.b;
            rs.m_y = row.y;
            rs.m_i = row.i;
            rs.m_f = row.f;
            rs.m_d = row.d;
            rs.m_t = row.t;
            rs.m_s = row.s.c_str();
            SetBytes(rs.m_x, row.x);
        }
        EXPECT_TRUE(rs.Update());
    }
    // An empty text or binary value is left out of the INSERT, so it reads NULL.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + t + " WHERE s IS NULL AND x IS NULL"), "2");
    // Rows 3 and 4 make up the count of 2. ReadBack expects row 3 to hold empty values that are
    // not NULL, so they are put there by plain SQL first.
    Exec("UPDATE " + t + " SET s = '', x = " + BinaryLiteral("") + " WHERE id = 3");
    ReadBack(t);
}

// Every boolean type of the engine; a NULL between values stays that row's
// alone (MariaDB's driver writes no indicator for SQL_C_BIT).
TEST_P(RfxTest, BooleanColumnsReadExactlyZeroOrOne)
{
    std::vector<std::string> types = {BoolType()};
    if (IsMaria())
        types.push_back("BIT(1)");
    const char* yes = IsPg() ? "true" : "1";
    const char* no = IsPg() ? "false" : "0";
    for (const std::string& type : types) {
        SCOPED_TRACE(type);
        const std::string t = Table("bools");
        Exec("DROP TABLE IF EXISTS " + t);
        Exec("CREATE TABLE " + t + " (id INTEGER, b " + type + ")");
        Exec("INSERT INTO " + t + " VALUES (1, " + yes + "), (2, NULL), (3, " + no + "), (4, " + yes + ")");
        class BoolSet : public CRecordset {
        public:
            using CRecordset::CRecordset;
            // The lowest byte is zero and the others are not. On a little-endian machine, a driver
            // that stores a single byte for TRUE would leave 0x5A5A5A01 here, and the comparison
            // with 1 shows whether the whole BOOL was made clean.
            BOOL m_b = static_cast<BOOL>(0x5A5A5A00);
            void DoFieldExchange(CFieldExchange* pFX) override
            {
                pFX->SetFieldType(CFieldExchange::outputColumn);
                RFX_Bool(pFX, "b", m_b);
            }
        } rs(&m_db);
        rs.m_nFields = 1;
        rs.Open(CRecordset::forwardOnly, ("SELECT b FROM " + t + " ORDER BY id").c_str());
        EXPECT_EQ(rs.m_b, 1);
        rs.MoveNext();
        EXPECT_TRUE(rs.IsFieldNull(&rs.m_b));
        rs.MoveNext();
        EXPECT_FALSE(rs.IsFieldNull(&rs.m_b));
        EXPECT_EQ(rs.m_b, 0);
        rs.MoveNext();
        EXPECT_FALSE(rs.IsFieldNull(&rs.m_b));
        EXPECT_EQ(rs.m_b, 1);
    }
}

// A value equal to a routine's null value is written once its field is
// declared not null.
TEST_P(RfxTest, ValuesEqualToTheNullValueAreWrittenWhenNotNull)
{
    const std::string t = Table("extremes");
    Exec(AllTypesDDL(t, GetParam()));
    AllTypesSet rs(&m_db);
    rs.Open(CRecordset::snapshot, ("SELECT id, b, y, i, f, d, t, s, x FROM " + t).c_str());
    rs.AddNew();
    rs.m_id = 1;
    rs.m_y = AFX_RFX_BYTE_PSEUDO_NULL;
    rs.m_i = AFX_RFX_INT_PSEUDO_NULL;
    rs.m_f = AFX_RFX_SINGLE_PSEUDO_NULL;
    rs.m_d = AFX_RFX_DOUBLE_PSEUDO_NULL;
    // The values assigned above would count as NULL on their own, so the flag is cleared
    // explicitly. m_x gets no data but is declared not null too, which makes it an empty binary
    // value; m_b is left out and stays NULL.
    for (void* pv : {(void*)&rs.m_y, (void*)&rs.m_i, (void*)&rs.m_f, (void*)&rs.m_d, (void*)&rs.m_x})
        rs.SetFieldNull(pv, FALSE);
    EXPECT_TRUE(rs.Update());
    rs.Requery();
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.m_y, 255);
    EXPECT_EQ(rs.m_i, INT_MIN);
    EXPECT_EQ(rs.m_f, -FLT_MAX);
    EXPECT_FALSE(rs.IsFieldNull(&rs.m_d));
    if (IsPg()) {
        EXPECT_EQ(rs.m_d, -DBL_MAX) << "the SQLite driver keeps 15 digits of a double";
    }
    EXPECT_FALSE(rs.IsFieldNull(&rs.m_x)) << "empty binary data, not NULL";
    EXPECT_TRUE(rs.IsFieldNull(&rs.m_b));
    // Writing 5 first makes the next edit a real change back to INT_MIN. That edit needs no
    // further SetFieldNull call, because the field was not null when it began.
    rs.Edit();
    rs.m_i = 5;
    EXPECT_TRUE(rs.Update());
    rs.Edit();
    rs.m_i = AFX_RFX_INT_PSEUDO_NULL;
    EXPECT_TRUE(rs.Update());
    EXPECT_EQ(Scalar("SELECT i FROM " + t), std::to_string(INT_MIN));
    rs.Edit();
    rs.SetFieldNull(&rs.m_i);
    EXPECT_TRUE(rs.Update());
    EXPECT_EQ(Scalar("SELECT i FROM " + t), "<NULL>");
}

TEST_P(RfxTest, ImpossibleDatesAreRefused)
{
    const std::string t = Table("baddates");
    Exec(AllTypesDDL(t, GetParam()));
    InsertSet ins(&m_db);
    ins.Load(kRows[0]);
    // 2023 is no leap year, so 29 February does not exist. Load supplies valid values for the
    // rest, which leaves the date as the one reason for state 22008.
    ins.m_row.t = Timestamp(2023, 2, 29);
    EXPECT_DB_STATE(ins.Open(CRecordset::forwardOnly,
                             ("INSERT INTO " + t + " (id, b, y, i, f, d, t, s, x) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)").c_str()),
                    "22008");
    AllTypesSet rs(&m_db);
    rs.Open(CRecordset::snapshot, ("SELECT id, b, y, i, f, d, t, s, x FROM " + t).c_str());
    rs.AddNew();
    rs.m_id = 1;
    rs.m_t = Timestamp(2024, 13, 1, 25);
    EXPECT_DB_STATE(rs.Update(), "22008");
    // The refused Update leaves the AddNew pending: correcting the date and calling Update again
    // is enough. The final count of 1 shows that neither refused statement wrote a row.
    rs.m_t = Timestamp(2024, 2, 29, 23, 59, 59);
    EXPECT_TRUE(rs.Update());
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + t), "1");
}

DBTEST_ENGINES(RfxTest);
