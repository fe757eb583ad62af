/*
 * Checks the run-time class records of a three-level tree, from CObject through Base to Derived.
 * The object is examined through a CObject reference, so the answers must come from its real type.
 */
#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/Object.h"

namespace {

class Base : public CObject {
    DECLARE_DYNAMIC(Base)
};
IMPLEMENT_DYNAMIC(Base, CObject)

class Derived : public Base {
    DECLARE_DYNAMIC(Derived)
};
IMPLEMENT_DYNAMIC(Derived, Base)

TEST(CRuntimeClass, RecordsDescribeTheClassTree)
{
    Derived derived;
    const CObject& object = derived;
    CRuntimeClass* pClass = object.GetRuntimeClass();
    EXPECT_EQ(pClass, RUNTIME_CLASS(Derived));
    EXPECT_STREQ(pClass->m_lpszClassName, "Derived");
    EXPECT_EQ(pClass->m_nObjectSize, static_cast<int>(sizeof(Derived)));
    EXPECT_EQ(pClass->m_wSchema, 0xFFFFu);
    // Without a creation function in the record, CreateObject has nothing to call and returns
    // null.
    EXPECT_EQ(pClass->m_pfnCreateObject, nullptr);
    EXPECT_EQ(pClass->CreateObject(), nullptr);
    EXPECT_EQ(pClass->m_pNextClass, nullptr);
    EXPECT_EQ(pClass->m_pfnGetBaseClass(), RUNTIME_CLASS(Base));
    EXPECT_EQ(Derived::_GetBaseClass(), RUNTIME_CLASS(Base));
    EXPECT_EQ(CObject::_GetBaseClass(), nullptr);

    EXPECT_TRUE(object.IsKindOf(RUNTIME_CLASS(Base)));
    EXPECT_TRUE(object.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(object.IsKindOf(RUNTIME_CLASS(CException)));
    Base base;
    // The relation runs one way: a Derived is a Base, but not the reverse.
    EXPECT_FALSE(base.IsKindOf(RUNTIME_CLASS(Derived)));
}

}  // namespace
