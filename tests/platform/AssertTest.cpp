/*
 * Checks the assertion macros by installing a hook that records each failure instead of printing
 * it. The fixture empties the shared record and swaps the hook in before a test, then puts the
 * previous one back. One test runs without the fixture to see the default output on standard
 * error.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Assert.h"
#include "platform/Object.h"

namespace {

struct Failure {
    std::string file;
    int line;
    std::string expr;
};
// Global because the hook is a plain function and has no object to store its failures in.
std::vector<Failure> g_failures;
void CaptureAssert(const char* file, int line, const char* expr)
{
    g_failures.push_back({file, line, expr});
}

class AssertTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_failures.clear();
        m_pfnPrevious = AfxSetAssertHook(&CaptureAssert);
    }
    void TearDown() override { AfxSetAssertHook(m_pfnPrevious); }

private:
    AfxAssertHook m_pfnPrevious = nullptr;
};

// Counts its AssertValid calls and fails it on request.
class Checked : public CObject {
public:
    bool m_bBroken = false;
    // Mutable because AssertValid is const and still has to count its calls.
    mutable int m_nChecks = 0;
    void AssertValid() const override
    {
        ++m_nChecks;
        ASSERT(!m_bBroken);
    }
};

TEST_F(AssertTest, FailedChecksReachTheHookAndExecutionGoesOn)
{
    int nEvaluations = 0;
    ASSERT(1 + 1 == 2);
    ASSERT(nEvaluations == 1);
    // Takes the line of the failing ASSERT just above, so the two lines must stay together.
    const int nLine = __LINE__ - 1;
    VERIFY(++nEvaluations == 1);
    // The counter goes from 1 to 2 here, so this check fails; a total of 2 shows that VERIFY
    // evaluates its expression once per use.
    VERIFY(++nEvaluations == 1);
    EXPECT_EQ(nEvaluations, 2);

    ASSERT_EQ(g_failures.size(), 2u);
    EXPECT_EQ(g_failures[0].expr, "nEvaluations == 1");
    EXPECT_EQ(g_failures[0].line, nLine);
    EXPECT_NE(g_failures[0].file.find("AssertTest.cpp"), std::string::npos);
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
    // A null pointer is reported as one failure, with no object to call AssertValid on.
    ASSERT_VALID(nothing);
    EXPECT_EQ(g_failures.size(), 2u);
}

TEST(AssertDefault, WritesTheFailureToStandardError)
{
    testing::internal::CaptureStderr();
    AfxAssertFailedLine("file.cpp", 12, "x > 0");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Assertion failed: x > 0 at file.cpp:12\n");
}

}  // namespace
