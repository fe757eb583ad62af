/*
 * A binary value that owns its global memory block; the length in use may be below the block's
 * size.
 */
#include "platform/LongBinary.h"

#include "platform/Assert.h"

IMPLEMENT_DYNAMIC(CLongBinary, CObject)

CLongBinary::CLongBinary() : m_hData(NULL), m_dwDataLength(0)
{
}

CLongBinary::~CLongBinary()
{
    GlobalFree(m_hData);
}

void CLongBinary::AssertValid() const
{
    CObject::AssertValid();
    ASSERT(m_dwDataLength <= GlobalSize(m_hData));
}
