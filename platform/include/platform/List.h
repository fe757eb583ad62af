// A doubly linked list of TYPE, passing elements as ARG_TYPE. Each element
// has a node of its own; a POSITION names a node and stays valid until that
// element is removed.
#pragma once

#include <new>

#include "platform/Assert.h"
#include "platform/Exception.h"
#include "platform/Object.h"

// Keeps elements in separately allocated nodes chained in both directions, with the head pointer,
// tail pointer and count as its whole state. AddHead and AddTail pass through InsertBefore and
// InsertAfter, which get a node from NewNode, assign the value and let Link splice it in.
// RemoveHead and RemoveTail go through RemoveAt, which calls Unlink and then deletes the node. A
// POSITION is a node's address in another type, so a walk starts at GetHeadPosition or
// GetTailPosition and passes the same variable to GetNext or GetPrev until it becomes NULL.
template <class TYPE, class ARG_TYPE>
class CList : public CObject {
public:
    // nBlockSize is accepted for compatibility; nodes are allocated one by one.
    explicit CList(int nBlockSize = 10);
    ~CList() override;

    int GetCount() const { return m_nCount; }
    int GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    // References stay valid until their element is removed. The list must
    // not be empty (ASSERT).
    TYPE& GetHead();
    const TYPE& GetHead() const;
    TYPE& GetTail();
    const TYPE& GetTail() const;
    TYPE RemoveHead();
    TYPE RemoveTail();

    // A value-initialised element is added, then assigned newElement.
    POSITION AddHead(ARG_TYPE newElement);
    POSITION AddTail(ARG_TYPE newElement);
    void RemoveAll();

    // NULL when the list is empty.
    POSITION GetHeadPosition() const { return ToPosition(m_pNodeHead); }
    POSITION GetTailPosition() const { return ToPosition(m_pNodeTail); }
    // The element at rPosition; rPosition moves on (NULL past the end).
    TYPE& GetNext(POSITION& rPosition);
    const TYPE& GetNext(POSITION& rPosition) const;
    TYPE& GetPrev(POSITION& rPosition);
    const TYPE& GetPrev(POSITION& rPosition) const;

    TYPE& GetAt(POSITION position);
    const TYPE& GetAt(POSITION position) const;
    void SetAt(POSITION pos, ARG_TYPE newElement);
    // Other positions stay valid.
    void RemoveAt(POSITION position);

    POSITION InsertBefore(POSITION position, ARG_TYPE newElement);
    POSITION InsertAfter(POSITION position, ARG_TYPE newElement);

    // First element equal (==) to searchValue after startAfter (from the
    // head when NULL); NULL when none.
    POSITION Find(ARG_TYPE searchValue, POSITION startAfter = NULL) const;
    // The nIndex-th element from the head; NULL when out of range.
    POSITION FindIndex(int nIndex) const;

    void AssertValid() const override;

private:
    // The member order matters: NewNode fills this aggregate by position, next pointer first and
    // previous pointer second.
    struct CNode {
        CNode* pNext;
        CNode* pPrev;
        TYPE data;
    };

    // A plain cast in both directions, so a null node and a NULL position correspond. Nothing
    // checks that a position belongs to this list.
    static POSITION ToPosition(CNode* pNode) { return reinterpret_cast<POSITION>(pNode); }
    static CNode* ToNode(POSITION pos) { return reinterpret_cast<CNode*>(pos); }
    // A node holding a value-initialised element, not yet linked.
    static CNode* NewNode(CNode* pPrev, CNode* pNext);
    void Link(CNode* pNode);
    void Unlink(CNode* pNode);

    // Both ends are null exactly when the list is empty; with one element both name the same node.
    CNode* m_pNodeHead = nullptr;
    CNode* m_pNodeTail = nullptr;
    // Kept in step by Link and Unlink and reset by RemoveAll, so GetCount needs no walk.
    int m_nCount = 0;
};

template <class TYPE, class ARG_TYPE>
CList<TYPE, ARG_TYPE>::CList(int nBlockSize)
{
    // The value is only checked, not stored.
    ASSERT(nBlockSize > 0);
}

template <class TYPE, class ARG_TYPE>
CList<TYPE, ARG_TYPE>::~CList()
{
    RemoveAll();
}

template <class TYPE, class ARG_TYPE>
typename CList<TYPE, ARG_TYPE>::CNode* CList<TYPE, ARG_TYPE>::NewNode(CNode* pPrev, CNode* pNext)
{
    try {
        // TYPE() gives built-in types a zero value, and requires that TYPE can be
        // default-constructed. A bad_alloc from the allocation or from that constructor becomes
        // the platform's memory exception; other exceptions pass through unchanged.
        return new CNode{pNext, pPrev, TYPE()};
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::Link(CNode* pNode)
{
    // The node must already hold its intended neighbours. A missing neighbour means the node is at
    // that end, so the list's own pointer is set instead. Putting X between A and B points A's
    // pNext and B's pPrev at X, and the count goes from 2 to 3.
    if (pNode->pPrev)
        pNode->pPrev->pNext = pNode;
    else
        m_pNodeHead = pNode;
    if (pNode->pNext)
        pNode->pNext->pPrev = pNode;
    else
        m_pNodeTail = pNode;
    ++m_nCount;
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::Unlink(CNode* pNode)
{
    // Joins the neighbours to each other, or moves the list's end pointer where there is no
    // neighbour. The node keeps its own links and is not freed here; that is left to RemoveAt.
    if (pNode->pPrev)
        pNode->pPrev->pNext = pNode->pNext;
    else
        m_pNodeHead = pNode->pNext;
    if (pNode->pNext)
        pNode->pNext->pPrev = pNode->pPrev;
    else
        m_pNodeTail = pNode->pPrev;
    --m_nCount;
}

template <class TYPE, class ARG_TYPE>
TYPE& CList<TYPE, ARG_TYPE>::GetHead()
{
    ASSERT(m_pNodeHead != nullptr);
    return m_pNodeHead->data;
}

template <class TYPE, class ARG_TYPE>
const TYPE& CList<TYPE, ARG_TYPE>::GetHead() const
{
    ASSERT(m_pNodeHead != nullptr);
    return m_pNodeHead->data;
}

template <class TYPE, class ARG_TYPE>
TYPE& CList<TYPE, ARG_TYPE>::GetTail()
{
    ASSERT(m_pNodeTail != nullptr);
    return m_pNodeTail->data;
}

template <class TYPE, class ARG_TYPE>
const TYPE& CList<TYPE, ARG_TYPE>::GetTail() const
{
    ASSERT(m_pNodeTail != nullptr);
    return m_pNodeTail->data;
}

template <class TYPE, class ARG_TYPE>
TYPE CList<TYPE, ARG_TYPE>::RemoveHead()
{
    ASSERT(m_pNodeHead != nullptr);
    // The copy must be taken before RemoveAt deletes the node that holds the element. If copying
    // throws, the list is still unchanged.
    TYPE value(m_pNodeHead->data);
    RemoveAt(ToPosition(m_pNodeHead));
    return value;
}

template <class TYPE, class ARG_TYPE>
TYPE CList<TYPE, ARG_TYPE>::RemoveTail()
{
    ASSERT(m_pNodeTail != nullptr);
    TYPE value(m_pNodeTail->data);
    RemoveAt(ToPosition(m_pNodeTail));
    return value;
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::AddHead(ARG_TYPE newElement)
{
    // On an empty list the head position is NULL, so the new node gets no neighbours and Link
    // makes it both head and tail.
    return InsertBefore(ToPosition(m_pNodeHead), newElement);
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::AddTail(ARG_TYPE newElement)
{
    return InsertAfter(ToPosition(m_pNodeTail), newElement);
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::InsertBefore(POSITION position, ARG_TYPE newElement)
{
    CNode* pNext = ToNode(position);
    CNode* pNode = NewNode(pNext ? pNext->pPrev : nullptr, pNext);
    // Assigning may throw, so it happens before Link: the unlinked node can simply be deleted, and
    // the list stays as it was.
    try {
        pNode->data = newElement;
    } catch (...) {
        delete pNode;
        throw;
    }
    Link(pNode);
    return ToPosition(pNode);
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::InsertAfter(POSITION position, ARG_TYPE newElement)
{
    CNode* pPrev = ToNode(position);
    CNode* pNode = NewNode(pPrev, pPrev ? pPrev->pNext : nullptr);
    // Same order as in InsertBefore: a failed assignment discards a node that the list has never
    // seen.
    try {
        pNode->data = newElement;
    } catch (...) {
        delete pNode;
        throw;
    }
    Link(pNode);
    return ToPosition(pNode);
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::RemoveAll()
{
    CNode* pNode = m_pNodeHead;
    while (pNode) {
        // The successor has to be read before the delete, since the link lives inside the node.
        CNode* pNext = pNode->pNext;
        delete pNode;
        pNode = pNext;
    }
    // Clearing the ends and the count leaves a valid empty list that can be filled again.
    m_pNodeHead = m_pNodeTail = nullptr;
    m_nCount = 0;
}

template <class TYPE, class ARG_TYPE>
TYPE& CList<TYPE, ARG_TYPE>::GetNext(POSITION& rPosition)
{
    CNode* pNode = ToNode(rPosition);
    ASSERT(pNode != nullptr);
    // The position moves on before the element is returned, so a caller that saved the old
    // position may remove that element and continue the walk.
    rPosition = ToPosition(pNode->pNext);
    return pNode->data;
}

template <class TYPE, class ARG_TYPE>
const TYPE& CList<TYPE, ARG_TYPE>::GetNext(POSITION& rPosition) const
{
    CNode* pNode = ToNode(rPosition);
    ASSERT(pNode != nullptr);
    rPosition = ToPosition(pNode->pNext);
    return pNode->data;
}

template <class TYPE, class ARG_TYPE>
TYPE& CList<TYPE, ARG_TYPE>::GetPrev(POSITION& rPosition)
{
    CNode* pNode = ToNode(rPosition);
    ASSERT(pNode != nullptr);
    rPosition = ToPosition(pNode->pPrev);
    return pNode->data;
}

template <class TYPE, class ARG_TYPE>
const TYPE& CList<TYPE, ARG_TYPE>::GetPrev(POSITION& rPosition) const
{
    CNode* pNode = ToNode(rPosition);
    ASSERT(pNode != nullptr);
    rPosition = ToPosition(pNode->pPrev);
    return pNode->data;
}

template <class TYPE, class ARG_TYPE>
TYPE& CList<TYPE, ARG_TYPE>::GetAt(POSITION position)
{
    ASSERT(position != NULL);
    return ToNode(position)->data;
}

template <class TYPE, class ARG_TYPE>
const TYPE& CList<TYPE, ARG_TYPE>::GetAt(POSITION position) const
{
    ASSERT(position != NULL);
    return ToNode(position)->data;
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::SetAt(POSITION pos, ARG_TYPE newElement)
{
    ASSERT(pos != NULL);
    // Assigns over the element in place; the node, its position and its neighbours stay the same.
    ToNode(pos)->data = newElement;
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::RemoveAt(POSITION position)
{
    CNode* pNode = ToNode(position);
    ASSERT(pNode != nullptr);
    // Unlinking comes first because it reads the node's links, which the delete destroys.
    Unlink(pNode);
    delete pNode;
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::Find(ARG_TYPE searchValue, POSITION startAfter) const
{
    // The search starts behind startAfter, so passing back the last result finds the next
    // duplicate. In 5, 7, 5, the first Find(5) gives the first node, the second the third node,
    // and another gives NULL.
    CNode* pNode = startAfter ? ToNode(startAfter)->pNext : m_pNodeHead;
    for (; pNode; pNode = pNode->pNext) {
        if (pNode->data == searchValue)
            return ToPosition(pNode);
    }
    return NULL;
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::FindIndex(int nIndex) const
{
    // This check keeps the loop below from running off the end. Index 2 takes two steps from the
    // head, so the cost grows with the index.
    if (nIndex < 0 || nIndex >= m_nCount)
        return NULL;
    CNode* pNode = m_pNodeHead;
    while (nIndex-- > 0)
        pNode = pNode->pNext;
    return ToPosition(pNode);
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::AssertValid() const
{
    CObject::AssertValid();
    // These checks compare only the count and the two ends for emptiness; the nodes are not walked
    // or counted.
    ASSERT((m_nCount == 0) == (m_pNodeHead == nullptr));
    ASSERT((m_pNodeHead == nullptr) == (m_pNodeTail == nullptr));
}
