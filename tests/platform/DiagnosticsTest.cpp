/*
 * Exercises the tracing, assertion and run-time class support. Trace text and assertion failures
 * are led into file-level variables by plain callback functions, and the tests then inspect what
 * was collected. Because the sink, the hook, the flags and the environment variable are shared by
 * the whole process, the two fixtures save them before a test and put them back afterwards.
 * Checked and DerivedChecked supply a small class tree for the validity check and the class
 * records.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Assert.h"
#include "platform/Exception.h"
#include "platform/Object.h"
#include "platform/Trace.h"

namespace {

// The sink is a plain function that receives nothing but the text, so what it collects has to live
// outside the fixture. SetUp empties it.
std::string g_traced;
void CaptureTrace(const char* text) { g_traced += text; }

struct Failure {
    std::string file;
    int line;
    std::string expr;
};
std::vector<Failure> g_failures;
void CaptureAssert(const char* file, int line, const char* expr)
{
    g_failures.push_back({file, line, expr});
}

// Restores the environment and the trace settings after each test.
class TraceTest : public testing::Test {
protected:
    void SetUp() override
    {
        const char* value = std::getenv("ROWVANE_TRACE");
        // The text is copied because a later setenv may invalidate the pointer from getenv. The
        // flag keeps an unset variable apart from one set to empty text.
        m_bHadValue = value != nullptr;
        m_savedValue = value ? value : "";
        m_nSavedFlags = afxTraceFlags;
        g_traced.clear();
    }
    void TearDown() override
    {
        if (m_bHadValue)
            setenv("ROWVANE_TRACE", m_savedValue.c_str(), 1);
        else
            unsetenv("ROWVANE_TRACE");
        // Reading the environment overwrites afxTraceFlags, so the saved flags must be put back
        // after this call and not before.
        AfxTraceReadEnvironment();
        afxTraceFlags = m_nSavedFlags;
        AfxSetTraceSink(NULL);
    }

private:
    bool m_bHadValue = false;
    std::string m_savedValue;
    int m_nSavedFlags = 0;
};

TEST_F(TraceTest, SinkReceivesFormattedTextAndCanBeReplaced)
{
    const AfxTraceSink pfnDefault = AfxSetTraceSink(&CaptureTrace);
    TRACE("Warning: CString converted from SQL type %ld.\n", -7L);
    TRACE0("TAMSEL.DLL Initializing!\n");
    // The 3000 characters followed by a bar show that long output arrives whole, including its
    // last character.
    const std::string longText(3000, 'w');
    AfxTrace("%s|", longText.c_str());
    EXPECT_EQ(g_traced, "Warning: CString converted from SQL type -7.\n"
                        "TAMSEL.DLL Initializing!\n" + longText + "|");

    // Setting a sink returns the one it replaces, so each call here checks the effect of the call
    // before it.
    EXPECT_EQ(AfxSetTraceSink(pfnDefault), &CaptureTrace);
    EXPECT_EQ(AfxSetTraceSink(NULL), pfnDefault);
}

TEST_F(TraceTest, EnvironmentTurnsOnStandardErrorAndSetsTheFlags)
{
    struct Case {
        const char* value;  // NULL: unset
        int nFlags;
    };
    // The flags are read as hexadecimal after 0x or 0X and as decimal otherwise, so 010 means 10
    // and not octal 8. Empty text and "on" give 0 flags but still switch the output on; only an
    // unset variable leaves standard error silent.
    const Case cases[] = {
        {NULL, 0}, {"0x20", 0x20}, {"0X21", 0x21}, {"32", 32}, {"010", 10}, {"", 0}, {"on", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv("ROWVANE_TRACE", c.value, 1);
        else
            unsetenv("ROWVANE_TRACE");
        AfxTraceReadEnvironment();
        EXPECT_EQ(afxTraceFlags, c.nFlags);

        testing::internal::CaptureStderr();
        TRACE("line %d\n", 1);
        const std::string written = testing::internal::GetCapturedStderr();
        EXPECT_EQ(written, c.value ? "line 1\n" : "");
    }
    EXPECT_EQ(traceDatabase, 0x20);
}

class AssertTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_failures.clear();
        // The previous hook is kept so that TearDown can hand it back and later tests do not
        // record into g_failures.
        m_pfnPrevious = AfxSetAssertHook(&CaptureAssert);
    }
    void TearDown() override { AfxSetAssertHook(m_pfnPrevious); }

private:
    AfxAssertHook m_pfnPrevious = nullptr;
};

// Counts its AssertValid calls and fails it on request.
class Checked : public CObject {
    DECLARE_DYNAMIC(Checked)
public:
    bool m_bBroken = false;
    // The counter is mutable because AssertValid is const.
    mutable int m_nChecks = 0;
    void AssertValid() const override
    {
        ++m_nChecks;
        ASSERT(!m_bBroken);
    }
};
IMPLEMENT_DYNAMIC(Checked, CObject)

class DerivedChecked : public Checked {
    DECLARE_DYNAMIC(DerivedChecked)
};
IMPLEMENT_DYNAMIC(DerivedChecked, Checked)

TEST_F(AssertTest, FailedChecksReachTheHookAndExecutionGoesOn)
{
    int nEvaluations = 0;
    ASSERT(1 + 1 == 2);
    ASSERT(nEvaluations == 1);
    // This takes the line of the ASSERT just above, so the two lines must stay next to each other.
    const int nLine = __LINE__ - 1;
    // VERIFY evaluates its expression once per use: the first makes the counter 1 and passes, the
    // second makes it 2 and fails.
    VERIFY(++nEvaluations == 1);
    VERIFY(++nEvaluations == 1);
    EXPECT_EQ(nEvaluations, 2);

    ASSERT_EQ(g_failures.size(), 2u);
    EXPECT_EQ(g_failures[0].expr, "nEvaluations == 1");
    EXPECT_EQ(g_failures[0].line, nLine);
    EXPECT_NE(g_failures[0].file.find("DiagnosticsTest.cpp"), std::string::npos);
    EXPECT_EQ(g_failures[1].expr, "++nEvaluations == 1");
}

TEST_F(AssertTest, ValidityCheckRunsAssertValidAndReportsNull)
{
    Checked object;
    ASSERT_VALID(&object);
    EXPECT_EQ(object.m_nChecks, 1);
    EXPECT_TRUE(g_failures.empty());
    object.m_bBroken = true;
    ASSERT_VALID(&object);
    EXPECT_EQ(g_failures.size(), 1u);
    const Checked* nothing = nullptr;
    // A null pointer is reported as a failure of its own, which raises the count from 1 to 2.
    ASSERT_VALID(nothing);
    EXPECT_EQ(g_failures.size(), 2u);
}

TEST(AssertDefault, WritesTheFailureToStandardError)
{
    testing::internal::CaptureStderr();
    AfxAssertFailedLine("file.cpp", 12, "x > 0");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Assertion failed: x > 0 at file.cpp:12\n");
}

TEST(CRuntimeClass, RecordsDescribeTheClassTree)
{
    DerivedChecked derived;
    const CObject& object = derived;
    CRuntimeClass* pClass = object.GetRuntimeClass();
    // The lookup through a base reference yields the most derived class. There is one record per
    // class, so comparing addresses is enough.
    EXPECT_EQ(pClass, RUNTIME_CLASS(DerivedChecked));
    EXPECT_STREQ(pClass->m_lpszClassName, "DerivedChecked");
    EXPECT_EQ(pClass->m_nObjectSize, static_cast<int>(sizeof(DerivedChecked)));
    EXPECT_EQ(pClass->m_wSchema, 0xFFFFu);
    // A class declared with DECLARE_DYNAMIC has no creation function in its record, so
    // CreateObject returns null instead of an object.
    EXPECT_EQ(pClass->m_pfnCreateObject, nullptr);
    EXPECT_EQ(pClass->CreateObject(), nullptr);
    EXPECT_EQ(pClass->m_pNextClass, nullptr);
    EXPECT_EQ(pClass->m_pfnGetBaseClass(), RUNTIME_CLASS(Checked));
    EXPECT_EQ(DerivedChecked::_GetBaseClass(), RUNTIME_CLASS(Checked));
    EXPECT_EQ(CObject::_GetBaseClass(), nullptr);

    EXPECT_TRUE(object.IsKindOf(RUNTIME_CLASS(Checked)));
    EXPECT_TRUE(object.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(object.IsKindOf(RUNTIME_CLASS(CException)));
    Checked base;
    EXPECT_FALSE(base.IsKindOf(RUNTIME_CLASS(DerivedChecked)));
}

}  // namespace
