// CQueryCol: a pair of references to a value and a field-information record.
#include <gtest/gtest.h>

#include <rowvane/Rowvane.h>

using Rowvane::CQueryCol;
using Rowvane::CQueryVar;
using Rowvane::CQueryVariant;

namespace {

CODBCFieldInfo Info(const char* name, SWORD type, UDWORD precision, SWORD scale, SWORD nullable)
{
    CODBCFieldInfo info;
    info.m_strName = name;
    info.m_nSQLType = type;
    info.m_nPrecision = precision;
    info.m_nScale = scale;
    info.m_nNullability = nullable;
    return info;
}

}  // namespace

TEST(Column, ReportsTheRecordExactly)
{
    CQueryVariant row(12);
    // The precision is above 2147483647, so it would come out negative if it passed through a
    // signed 32-bit integer on the way.
    CODBCFieldInfo info = Info("amount", SQL_DECIMAL, 4000000000u, 3, SQL_NULLABLE_UNKNOWN);
    CQueryCol col(row[0], info);
    EXPECT_STREQ(col.Name(), "amount");
    EXPECT_EQ(col.SQLType(), SQL_DECIMAL);
    EXPECT_EQ(col.Precision(), 4000000000ul);
    EXPECT_EQ(col.Scale(), 3);
    // SQL_NULLABLE_UNKNOWN is 2, so this checks that the ODBC code comes through as it is and is
    // not reduced to true or false.
    EXPECT_EQ(col.IsNullable(), 2);
    // Equal addresses prove that the column refers to the row's own value, not to a copy.
    EXPECT_EQ(&col.Value(), &row[0]);
}

// Type is the value's tag now, not the column's SQL type.
TEST(Column, TypeFollowsTheValue)
{
    CQueryVariant row(12);
    CODBCFieldInfo info = Info("n", SQL_INTEGER, 10, 0, SQL_NULLABLE);
    CQueryCol col(row[0], info);
    EXPECT_EQ(col.Type(), static_cast<unsigned long>(DBVT_LONG));
    // The column is not rebuilt after this, so the new tag must be visible through the existing
    // reference.
    row[0] = SQL_NULL;
    EXPECT_EQ(col.Type(), static_cast<unsigned long>(DBVT_NULL));
    row[0] = 5;
    EXPECT_EQ(col.Type(), static_cast<unsigned long>(DBVT_LONG));
}

TEST(Column, CopiesShareTheReferences)
{
    CQueryVariant row(1);
    row[1] = 2;
    CODBCFieldInfo first = Info("a", SQL_INTEGER, 10, 0, SQL_NO_NULLS);
    CODBCFieldInfo second = Info("b", SQL_VARCHAR, 20, 0, SQL_NULLABLE);
    CQueryCol a(row[0], first);
    CQueryCol copy(a);
    copy.Value() = 42;
    EXPECT_EQ(static_cast<int>(a.Value()), 42);
    EXPECT_EQ(static_cast<int>(row[0]), 42);

    CQueryCol b(row[1], second);
    // Assignment points a at b's value and record; it does not write through to row[0]. The copy
    // made earlier therefore still refers to row[0].
    a = b;
    EXPECT_STREQ(a.Name(), "b");
    EXPECT_EQ(&a.Value(), &row[1]);
    EXPECT_EQ(&copy.Value(), &row[0]);
}
