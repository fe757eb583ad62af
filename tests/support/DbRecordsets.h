// A hand-written recordset over the exchange routines with one field of
// every type, the table it reads, and timestamps to fill it with.
#pragma once

#include <string>

#include <tamsel/Recordset2.h>

#include "support/DbEngine.h"

namespace dbtest {

// Columns id, b, y, i, f, d, t, s, x of the table that AllTypesDDL makes;
// without bBinary the first eight.
class AllTypesSet : public CRecordset2 {
public:
    explicit AllTypesSet(CDatabase* pdb, bool bBinary = true) : CRecordset2(pdb), m_bBinary(bBinary)
    {
        m_nFields = bBinary ? 9 : 8;
    }

    LONG m_id = 0;
    BOOL m_b = FALSE;
    BYTE m_y = 0;
    int m_i = 0;
    float m_f = 0;
    double m_d = 0;
    TIMESTAMP_STRUCT m_t = {};
    CString m_s;
    CLongBinary m_x;

    void DoFieldExchange(CFieldExchange* pFX) override
    {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Long(pFX, "id", m_id);
        RFX_Bool(pFX, "b", m_b);
        RFX_Byte(pFX, "y", m_y);
        RFX_Int(pFX, "i", m_i);
        RFX_Single(pFX, "f", m_f);
        RFX_Double(pFX, "d", m_d);
        RFX_Date(pFX, "t", m_t);
        CTamsel::RFX_Text(pFX, "s", m_s, 255, SQL_VARCHAR, 0);
        if (m_bBinary)
            RFX_LongBinary(pFX, "x", m_x);
    }

private:
    const bool m_bBinary;
};

// id and v, two integer columns.
class IdValueSet : public CRecordset {
public:
    explicit IdValueSet(CDatabase* pdb) : CRecordset(pdb) { m_nFields = 2; }
    LONG m_id = 0;
    LONG m_v = 0;
    void DoFieldExchange(CFieldExchange* pFX) override
    {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Long(pFX, "id", m_id);
        RFX_Long(pFX, "v", m_v);
    }
};

// MariaDB's TIMESTAMP stops at 2038 and keeps no fraction unless asked, so
// its t is a DATETIME(6).
inline std::string AllTypesDDL(const std::string& table, Engine engine, bool withKey = true)
{
    return "CREATE TABLE " + table + " (id INTEGER" + (withKey ? " PRIMARY KEY" : "") +
           ", b BOOLEAN, y SMALLINT, i INTEGER, f REAL, d DOUBLE PRECISION, t " +
           (engine == Engine::MariaDB ? "DATETIME(6)" : "TIMESTAMP") + ", s VARCHAR(300), x " +
           BinaryTypeOf(engine) + ")";
}

inline TIMESTAMP_STRUCT Timestamp(int y, int mo, int d, int h = 0, int mi = 0, int s = 0,
                                  unsigned frac = 0)
{
    TIMESTAMP_STRUCT ts;
    ts.year = static_cast<SQLSMALLINT>(y);
    ts.month = static_cast<SQLUSMALLINT>(mo);
    ts.day = static_cast<SQLUSMALLINT>(d);
    ts.hour = static_cast<SQLUSMALLINT>(h);
    ts.minute = static_cast<SQLUSMALLINT>(mi);
    ts.second = static_cast<SQLUSMALLINT>(s);
    ts.fraction = frac;
    return ts;
}

}  // namespace dbtest
