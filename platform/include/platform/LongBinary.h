// A long binary value: a movable global memory block and its data length.
#pragma once

#include "platform/GlobalMemory.h"
#include "platform/Object.h"

class CLongBinary : public CObject {
    DECLARE_DYNAMIC(CLongBinary)
public:
    // No block, length 0.
    CLongBinary();
    // Frees m_hData with GlobalFree.
    ~CLongBinary() override;

    void AssertValid() const override;

    // The block, owned by this object; callers may replace it (the object
    // then owns the new one). NULL when there is none.
    HGLOBAL m_hData;
    // Bytes of data in the block.
    DWORD m_dwDataLength;
};
