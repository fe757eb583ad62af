// Loading and unloading the library writes its start and stop trace lines.
#include <cstdio>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

TEST(Module, TraceLinesAtLoadAndUnload)
{
    // A second run of this binary with tracing on and no test selected.
    const std::string command =
        "ROWVANE_TRACE=1 /proc/" + std::to_string(::getpid()) + "/exe --gtest_filter=-* 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    ASSERT_EQ(::pclose(pipe), 0) << output;
    const size_t start = output.find("ROWVANE.DLL Initializing!\n");
    const size_t stop = output.find("ROWVANE.DLL Terminating!\n");
    ASSERT_NE(start, std::string::npos) << output;
    ASSERT_NE(stop, std::string::npos) << output;
    EXPECT_LT(start, stop);
}
