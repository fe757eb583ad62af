// A tagged value of a database field: the tag says which union member holds
// the value. String, date and binary values are heap objects owned through
// the union's pointer.
#pragma once

#include "platform/LongBinary.h"
#include "platform/String.h"

#define DBVT_NULL 0
#define DBVT_BOOL 1
#define DBVT_UCHAR 2
#define DBVT_SHORT 3
#define DBVT_LONG 4
#define DBVT_SINGLE 5
#define DBVT_DOUBLE 6
#define DBVT_DATE 7
#define DBVT_STRING 8
#define DBVT_BINARY 9

class CDBVariant {
public:
    // Tag DBVT_NULL.
    CDBVariant();
    // Releases the owned object as Clear does.
    virtual ~CDBVariant();

    CDBVariant(const CDBVariant&) = delete;
    CDBVariant& operator=(const CDBVariant&) = delete;

    // With tag DBVT_STRING, DBVT_BINARY or DBVT_DATE, deletes the object the
    // union points to (made with new CString, new CLongBinary or
    // new TIMESTAMP_STRUCT); then the tag becomes DBVT_NULL.
    void Clear();

    DWORD m_dwType;
    union {
        BOOL m_boolVal;
        unsigned char m_chVal;
        short m_iVal;
        LONG m_lVal;  // 32 bits
        float m_fltVal;
        double m_dblVal;
        TIMESTAMP_STRUCT* m_pdate;
        CString* m_pstring;
        CLongBinary* m_pbinary;
    };
};
