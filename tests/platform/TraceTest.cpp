/*
 * Checks where trace text goes: to a replaceable sink, or to standard error when an environment
 * variable is set, which also supplies the trace flags. The sink, the flags and the variable are
 * process-wide, so the fixture saves and restores them around each test.
 */
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/Trace.h"

namespace {

std::string g_traced;
void CaptureTrace(const char* text) { g_traced += text; }

// Restores the environment and the trace settings after each test.
class TraceTest : public testing::Test {
protected:
    void SetUp() override
    {
        const char* value = std::getenv("ROWVANE_TRACE");
        // An unset variable and an empty one behave differently, so the value alone is not enough
        // to restore it.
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
        AfxTraceReadEnvironment();
        // Reading the environment overwrites the flags, so the saved ones go back after it.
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
    const std::string longText(3000, 'w');
    AfxTrace("%s|", longText.c_str());
    EXPECT_EQ(g_traced, "Warning: CString converted from SQL type -7.\n"
                        "TAMSEL.DLL Initializing!\n" + longText + "|");

    // Setting a sink returns the previous one, which proves both replacements.
    EXPECT_EQ(AfxSetTraceSink(pfnDefault), &CaptureTrace);
    EXPECT_EQ(AfxSetTraceSink(NULL), pfnDefault);
}

TEST_F(TraceTest, EnvironmentTurnsOnStandardErrorAndSetsTheFlags)
{
    struct Case {
        const char* value;  // NULL: unset
        int nFlags;
    };
    // "010" is decimal 10, not octal. "" and "on" give no flags but still turn the output on,
    // since being set is what counts.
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

}  // namespace
