// The library's start-up and shut-down trace lines and its version strings.
#include <array>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include <tamsel/Recordset2.h>
#include <tamsel/Tamsel.h>

TEST(TamselModule, VersionStrings)
{
    EXPECT_STREQ(CTamsel::FileVersion(), "1.0.0.1");
    EXPECT_STREQ(CTamsel::ProductVersion(), "1.0.0.1");
    EXPECT_STREQ(CTamsel::Description(), "Tamsel DLL");
    EXPECT_STREQ(CTamsel::ProductName(), "Tamsel Dynamic Link Library");
}

// Empty on purpose: the trace test below starts the binary again with this test alone, so the
// child does little besides loading and unloading the library.
TEST(TamselModule, Idle) {}

// Runs this test binary again with tracing on, and reads what it wrote.
TEST(TamselModule, TraceLinesOnLoadAndUnload)
{
    char self[4096];
    // readlink writes no terminator, so one byte of the array is held back for it.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    // The order of the redirections matters: stderr is joined to the pipe first, then stdout goes
    // to /dev/null, which leaves the trace without the test report.
    const std::string cmd = std::string("ROWVANE_TRACE=1 '") + self +
                            "' --gtest_filter=TamselModule.Idle 2>&1 >/dev/null";
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    std::array<char, 4096> buf;
    size_t got;
    while ((got = fread(buf.data(), 1, buf.size(), pipe)) > 0)
        out.append(buf.data(), got);
    EXPECT_EQ(pclose(pipe), 0);
    const size_t init = out.find("TAMSEL.DLL Initializing!\n");
    const size_t term = out.find("TAMSEL.DLL Terminating!\n");
    ASSERT_NE(init, std::string::npos) << out;
    ASSERT_NE(term, std::string::npos) << out;
    EXPECT_LT(init, term);
}
