// A growable array of TYPE, counted from 0, passing elements as ARG_TYPE.
//
// Elements live in one block with spare room for growth. Growing to a larger
// block move-constructs each element into the new block (copy-constructs it
// when its move may throw) and destroys the old one. New elements are
// value-initialised; dropped elements are destroyed. References and pointers
// to elements stay valid until the array reallocates, shrinks past them,
// or dies.
#pragma once

#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/Assert.h"
#include "platform/Exception.h"
#include "platform/Object.h"

template <class TYPE, class ARG_TYPE>
class CArray : public CObject {
public:
    CArray() = default;
    ~CArray() override;

    int GetSize() const { return m_nSize; }
    int GetCount() const { return m_nSize; }
    int GetUpperBound() const { return m_nSize - 1; }
    BOOL IsEmpty() const { return m_nSize == 0; }

    // Resizes to nNewSize elements; a size of 0 frees the block. nGrowBy
    // other than -1 sets how many elements a growth adds at least (0: a
    // share of the current size).
    void SetSize(int nNewSize, int nGrowBy = -1);
    void RemoveAll() { SetSize(0); }
    // Drops the spare room.
    void FreeExtra();

    // Callers keep nIndex within 0..GetUpperBound() (ASSERT).
    TYPE GetAt(int nIndex) const;  // a copy, by TYPE's copy constructor
    void SetAt(int nIndex, ARG_TYPE newElement);
    TYPE& ElementAt(int nIndex);
    const TYPE& ElementAt(int nIndex) const;
    TYPE operator[](int nIndex) const { return GetAt(nIndex); }
    TYPE& operator[](int nIndex) { return ElementAt(nIndex); }

    // The element block, NULL when there is none; owned by the array.
    TYPE* GetData() { return m_pData; }
    const TYPE* GetData() const { return m_pData; }

    // Appends a value-initialised element and assigns newElement to it;
    // returns its index. newElement may be an element of this array.
    int Add(ARG_TYPE newElement);
    // Grows to nIndex + 1 when needed, then assigns.
    void SetAtGrow(int nIndex, ARG_TYPE newElement);
    // Inserts nCount elements assigned from newElement before nIndex
    // (at the end, growing, when nIndex is past it).
    void InsertAt(int nIndex, ARG_TYPE newElement, int nCount = 1);
    void RemoveAt(int nIndex, int nCount = 1);

    void AssertValid() const override;

private:
    // Index of newElement when it is one of this array's elements, else -1.
    int IndexOf(const void* p) const;
    // Moves the elements into a block of nNewMax; the old block is freed.
    void Reallocate(int nNewMax);
    int GrowCapacity(int nNewSize) const;
    static TYPE* Allocate(int n);
    static void Deallocate(TYPE* p, int n);
    static void DestroyRange(TYPE* p, int n);
    // Moves src into dst, or copies it when TYPE cannot be move-assigned.
    static void Shift(TYPE& dst, TYPE& src);

    TYPE* m_pData = nullptr;
    int m_nSize = 0;
    int m_nMaxSize = 0;
    int m_nGrowBy = 0;
};

template <class TYPE, class ARG_TYPE>
CArray<TYPE, ARG_TYPE>::~CArray()
{
    DestroyRange(m_pData, m_nSize);
    Deallocate(m_pData, m_nMaxSize);
}

template <class TYPE, class ARG_TYPE>
TYPE* CArray<TYPE, ARG_TYPE>::Allocate(int n)
{
    try {
        return std::allocator<TYPE>().allocate(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Deallocate(TYPE* p, int n)
{
    if (p)
        std::allocator<TYPE>().deallocate(p, static_cast<size_t>(n));
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::DestroyRange(TYPE* p, int n)
{
    for (int i = 0; i < n; ++i)
        p[i].~TYPE();
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Shift(TYPE& dst, TYPE& src)
{
    if constexpr (std::is_move_assignable_v<TYPE>)
        dst = std::move(src);
    else
        dst = src;
}

template <class TYPE, class ARG_TYPE>
int CArray<TYPE, ARG_TYPE>::GrowCapacity(int nNewSize) const
{
    int nGrowBy = m_nGrowBy;
    if (nGrowBy == 0) {
        nGrowBy = m_nSize / 8;
        nGrowBy = nGrowBy < 4 ? 4 : (nGrowBy > 1024 ? 1024 : nGrowBy);
    }
    const int nGrown = m_nMaxSize + nGrowBy;
    return nNewSize < nGrown ? nGrown : nNewSize;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Reallocate(int nNewMax)
{
    TYPE* pNew = Allocate(nNewMax);
    int nDone = 0;
    try {
        for (; nDone < m_nSize; ++nDone)
            ::new (static_cast<void*>(pNew + nDone)) TYPE(std::move_if_noexcept(m_pData[nDone]));
    } catch (...) {
        DestroyRange(pNew, nDone);
        Deallocate(pNew, nNewMax);
        throw;
    }
    DestroyRange(m_pData, m_nSize);
    Deallocate(m_pData, m_nMaxSize);
    m_pData = pNew;
    m_nMaxSize = nNewMax;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetSize(int nNewSize, int nGrowBy)
{
    ASSERT(nNewSize >= 0);
    if (nGrowBy >= 0)
        m_nGrowBy = nGrowBy;
    if (nNewSize <= 0) {
        DestroyRange(m_pData, m_nSize);
        Deallocate(m_pData, m_nMaxSize);
        m_pData = nullptr;
        m_nSize = m_nMaxSize = 0;
        return;
    }
    if (nNewSize < m_nSize) {
        DestroyRange(m_pData + nNewSize, m_nSize - nNewSize);
        m_nSize = nNewSize;
        return;
    }
    if (nNewSize > m_nMaxSize)
        Reallocate(m_pData ? GrowCapacity(nNewSize)
                           : (nNewSize < m_nGrowBy ? m_nGrowBy : nNewSize));
    for (; m_nSize < nNewSize; ++m_nSize)
        ::new (static_cast<void*>(m_pData + m_nSize)) TYPE();
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::FreeExtra()
{
    if (m_nSize == m_nMaxSize)
        return;
    if (m_nSize == 0) {
        SetSize(0);
        return;
    }
    Reallocate(m_nSize);
}

template <class TYPE, class ARG_TYPE>
TYPE CArray<TYPE, ARG_TYPE>::GetAt(int nIndex) const
{
    ASSERT(nIndex >= 0 && nIndex < m_nSize);
    return m_pData[nIndex];
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetAt(int nIndex, ARG_TYPE newElement)
{
    ASSERT(nIndex >= 0 && nIndex < m_nSize);
    m_pData[nIndex] = newElement;
}

template <class TYPE, class ARG_TYPE>
TYPE& CArray<TYPE, ARG_TYPE>::ElementAt(int nIndex)
{
    ASSERT(nIndex >= 0 && nIndex < m_nSize);
    return m_pData[nIndex];
}

template <class TYPE, class ARG_TYPE>
const TYPE& CArray<TYPE, ARG_TYPE>::ElementAt(int nIndex) const
{
    ASSERT(nIndex >= 0 && nIndex < m_nSize);
    return m_pData[nIndex];
}

template <class TYPE, class ARG_TYPE>
int CArray<TYPE, ARG_TYPE>::IndexOf(const void* p) const
{
    if constexpr (std::is_reference_v<ARG_TYPE> &&
                  std::is_same_v<std::decay_t<ARG_TYPE>, TYPE>) {
        const TYPE* pElement = static_cast<const TYPE*>(p);
        std::less<const TYPE*> before;
        if (m_pData && !before(pElement, m_pData) && before(pElement, m_pData + m_nSize))
            return static_cast<int>(pElement - m_pData);
    }
    return -1;
}

template <class TYPE, class ARG_TYPE>
int CArray<TYPE, ARG_TYPE>::Add(ARG_TYPE newElement)
{
    const int nIndex = m_nSize;
    const int nSource = IndexOf(std::addressof(newElement));
    SetSize(nIndex + 1);
    if (nSource >= 0)
        m_pData[nIndex] = m_pData[nSource];
    else
        m_pData[nIndex] = newElement;
    return nIndex;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetAtGrow(int nIndex, ARG_TYPE newElement)
{
    ASSERT(nIndex >= 0);
    const int nSource = IndexOf(std::addressof(newElement));
    if (nIndex >= m_nSize)
        SetSize(nIndex + 1);
    if (nSource >= 0)
        m_pData[nIndex] = m_pData[nSource];
    else
        m_pData[nIndex] = newElement;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::InsertAt(int nIndex, ARG_TYPE newElement, int nCount)
{
    ASSERT(nIndex >= 0 && nCount > 0);
    int nSource = IndexOf(std::addressof(newElement));
    const int nOldSize = m_nSize;
    if (nIndex >= nOldSize) {
        SetSize(nIndex + nCount);
    } else {
        SetSize(nOldSize + nCount);
        for (int i = nOldSize - 1; i >= nIndex; --i)
            Shift(m_pData[i + nCount], m_pData[i]);
        if (nSource >= nIndex)
            nSource += nCount;
    }
    for (int i = nIndex; i < nIndex + nCount; ++i) {
        if (nSource >= 0)
            m_pData[i] = m_pData[nSource];
        else
            m_pData[i] = newElement;
    }
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::RemoveAt(int nIndex, int nCount)
{
    ASSERT(nIndex >= 0 && nCount >= 0 && nIndex + nCount <= m_nSize);
    const int nTail = m_nSize - (nIndex + nCount);
    for (int i = 0; i < nTail; ++i)
        Shift(m_pData[nIndex + i], m_pData[nIndex + nCount + i]);
    DestroyRange(m_pData + m_nSize - nCount, nCount);
    m_nSize -= nCount;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::AssertValid() const
{
    CObject::AssertValid();
    ASSERT(m_nSize >= 0 && m_nSize <= m_nMaxSize);
    ASSERT((m_pData == nullptr) == (m_nMaxSize == 0));
}
