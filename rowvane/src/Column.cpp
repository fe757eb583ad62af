/*
** Columns: CQueryCol, a pair of references read through.
*/
#include "rowvane/Column.h"

namespace Rowvane {

// Both pointers stay null until a bound column is assigned over this one; the accessors read
// through them, so that comes first.
CQueryCol::CQueryCol() : m_pValue(nullptr), m_pFieldInfo(nullptr)
{
}

CQueryCol::CQueryCol(CQueryVar& value, CODBCFieldInfo& info)
    : m_pValue(&value), m_pFieldInfo(&info)
{
}

CQueryCol::~CQueryCol()
{
}

// Repoints this column and copies no value, which lets DescribeColumns update a descriptor in
// place.
CQueryCol& CQueryCol::operator=(const CQueryCol& other)
{
    m_pValue = other.m_pValue;
    m_pFieldInfo = other.m_pFieldInfo;
    return *this;
}

CQueryVar& CQueryCol::Value()
{
    return *m_pValue;
}

const char* CQueryCol::Name() const
{
    return m_pFieldInfo->m_strName;
}

short CQueryCol::SQLType() const
{
    return m_pFieldInfo->m_nSQLType;
}

// The value's current tag, so it turns DBVT_NULL on a row where the column is NULL, while SQLType
// stays put.
unsigned long CQueryCol::Type() const
{
    return m_pValue->m_dwType;
}

unsigned long CQueryCol::Precision() const
{
    return m_pFieldInfo->m_nPrecision;
}

short CQueryCol::Scale() const
{
    return m_pFieldInfo->m_nScale;
}

short CQueryCol::IsNullable() const
{
    return m_pFieldInfo->m_nNullability;
}

}  /* namespace Rowvane */
