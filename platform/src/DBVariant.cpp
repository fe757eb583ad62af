/*
 * Releases the heap object a variant owns, with m_dwType telling which pointer to delete.
 */
#include "platform/DBVariant.h"

CDBVariant::CDBVariant() : m_dwType(DBVT_NULL), m_dblVal(0)
{
}

CDBVariant::~CDBVariant()
{
    Clear();
}

void CDBVariant::Clear()
{
    switch (m_dwType) {
    case DBVT_STRING:
        delete m_pstring;
        m_pstring = nullptr;
        break;
    case DBVT_BINARY:
        delete m_pbinary;
        m_pbinary = nullptr;
        break;
    case DBVT_DATE:
        delete m_pdate;
        m_pdate = nullptr;
        break;
    default:
        break;
    }
    // With the type reset, a repeated Clear, such as the destructor's, deletes nothing.
    m_dwType = DBVT_NULL;
}
