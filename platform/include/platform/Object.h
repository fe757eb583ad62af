// Root class of the platform's objects and the run-time class records that
// give them type identity (name, size, base class).
#pragma once

#include "platform/Types.h"

class CObject;

// One class record per dynamic class: a constant-initialised static object,
// so it is ready before any constructor of a loading library runs.
struct CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;  // 0xFFFF: not serialisable
    CObject* (*m_pfnCreateObject)();  // NULL: not creatable at run time
    CRuntimeClass* (*m_pfnGetBaseClass)();  // NULL for CObject
    CRuntimeClass* m_pNextClass;

    // TRUE when this class is pBaseClass or derives from it.
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
    // A new object from the creation function, or NULL when there is none.
    // The caller owns the object.
    CObject* CreateObject();
};

class CObject {
public:
    // Slot order matters: the class record first, the destructor second.
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject();

    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    BOOL IsKindOf(const CRuntimeClass* pClass) const;
    // Checks the object's invariants and reports a failure with ASSERT.
    virtual void AssertValid() const;

    static const CRuntimeClass classCObject;
    static CRuntimeClass* _GetBaseClass();

protected:
    CObject() = default;
};

#define RUNTIME_CLASS(class_name) \
    (const_cast<CRuntimeClass*>(&class_name::class##class_name))

// Inside a class derived from CObject; leaves the access public.
#define DECLARE_DYNAMIC(class_name)                     \
public:                                                 \
    static CRuntimeClass* _GetBaseClass();              \
    static const CRuntimeClass class##class_name;       \
    CRuntimeClass* GetRuntimeClass() const override;

// In one source file of the class.
#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                      \
    CRuntimeClass* class_name::_GetBaseClass()                              \
    {                                                                       \
        return RUNTIME_CLASS(base_class_name);                              \
    }                                                                       \
    const CRuntimeClass class_name::class##class_name = {                   \
        #class_name, static_cast<int>(sizeof(class_name)), 0xFFFF, NULL,   \
        &class_name::_GetBaseClass, NULL};                                  \
    CRuntimeClass* class_name::GetRuntimeClass() const                      \
    {                                                                       \
        return RUNTIME_CLASS(class_name);                                   \
    }
