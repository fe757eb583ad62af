// What the driver reports about one result column.
#pragma once

#include "platform/String.h"

struct CODBCFieldInfo {
    CString m_strName;
    SWORD m_nSQLType;
    UDWORD m_nPrecision;  // 32-bit column size
    SWORD m_nScale;
    SWORD m_nNullability;
};

static_assert(sizeof(UDWORD) == 4, "precision is 32 bits");
