// A growable array of CString, counted from 0.
#pragma once

#include "platform/Array.h"
#include "platform/String.h"

class CStringArray : public CObject {
    DECLARE_DYNAMIC(CStringArray)
public:
    CStringArray();
    ~CStringArray() override;

    int GetSize() const { return m_array.GetSize(); }
    int GetCount() const { return m_array.GetSize(); }
    int GetUpperBound() const { return m_array.GetUpperBound(); }
    // New strings are empty; dropped ones are destroyed.
    void SetSize(int nNewSize, int nGrowBy = -1) { m_array.SetSize(nNewSize, nGrowBy); }
    void RemoveAll() { m_array.RemoveAll(); }

    // References stay valid until the array is resized or destroyed.
    // Callers keep nIndex in range (ASSERT).
    CString GetAt(int nIndex) const { return m_array.GetAt(nIndex); }
    void SetAt(int nIndex, LPCTSTR newElement) { m_array.ElementAt(nIndex) = newElement; }
    void SetAt(int nIndex, const CString& newElement) { m_array.SetAt(nIndex, newElement); }
    CString& ElementAt(int nIndex) { return m_array.ElementAt(nIndex); }
    CString operator[](int nIndex) const { return m_array.GetAt(nIndex); }
    CString& operator[](int nIndex) { return m_array.ElementAt(nIndex); }
    CString* GetData() { return m_array.GetData(); }

    // Index of the new element.
    int Add(LPCTSTR newElement);
    int Add(const CString& newElement) { return m_array.Add(newElement); }
    void SetAtGrow(int nIndex, const CString& newElement) { m_array.SetAtGrow(nIndex, newElement); }
    void InsertAt(int nIndex, const CString& newElement, int nCount = 1)
    {
        m_array.InsertAt(nIndex, newElement, nCount);
    }
    void RemoveAt(int nIndex, int nCount = 1) { m_array.RemoveAt(nIndex, nCount); }

    void AssertValid() const override;

private:
    CArray<CString, const CString&> m_array;
};
