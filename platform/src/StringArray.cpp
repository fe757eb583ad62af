/*
 * Keeps strings in a growing array, where Add returns the new element's index.
 */
#include "platform/StringArray.h"

IMPLEMENT_DYNAMIC(CStringArray, CObject)

CStringArray::CStringArray() = default;

CStringArray::~CStringArray() = default;

int CStringArray::Add(LPCTSTR newElement)
{
    const int nIndex = m_array.GetSize();
    // The array must grow first, because ElementAt needs an existing slot.
    m_array.SetSize(nIndex + 1);
    m_array.ElementAt(nIndex) = newElement;
    return nIndex;
}

void CStringArray::AssertValid() const
{
    CObject::AssertValid();
    m_array.AssertValid();
}
