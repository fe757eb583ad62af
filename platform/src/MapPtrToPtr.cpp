/*
 * Pointer map in which keys compare by address and are never dereferenced; removing an entry does
 * not free what it points to.
 */
#include "platform/MapPtrToPtr.h"

CMapPtrToPtr::CMapPtrToPtr(int) {}

CMapPtrToPtr::~CMapPtrToPtr() = default;

int CMapPtrToPtr::GetCount() const { return static_cast<int>(m_map.size()); }

BOOL CMapPtrToPtr::IsEmpty() const { return m_map.empty(); }

// On a miss rValue keeps its old value.
BOOL CMapPtrToPtr::Lookup(void* key, void*& rValue) const
{
    const auto it = m_map.find(key);
    if (it == m_map.end())
        return FALSE;
    rValue = it->second;
    return TRUE;
}

void CMapPtrToPtr::SetAt(void* key, void* newValue) { m_map[key] = newValue; }

BOOL CMapPtrToPtr::RemoveKey(void* key) { return m_map.erase(key) != 0; }

void CMapPtrToPtr::RemoveAll() { m_map.clear(); }
