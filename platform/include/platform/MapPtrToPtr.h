// A map from one address to another, as the recordset keeps for its bound
// variables (variable address -> 1-based field or parameter number).
#pragma once

#include <unordered_map>

#include "platform/Types.h"

class CMapPtrToPtr {
public:
    explicit CMapPtrToPtr(int nBlockSize = 10);
    ~CMapPtrToPtr();
    CMapPtrToPtr(const CMapPtrToPtr&) = delete;
    CMapPtrToPtr& operator=(const CMapPtrToPtr&) = delete;

    int GetCount() const;
    BOOL IsEmpty() const;

    // TRUE and the value when key is present; rValue is left alone otherwise.
    BOOL Lookup(void* key, void*& rValue) const;
    // Adds key or replaces its value.
    void SetAt(void* key, void* newValue);
    // TRUE when key was present and is now gone.
    BOOL RemoveKey(void* key);
    void RemoveAll();

private:
    std::unordered_map<void*, void*> m_map;
};
