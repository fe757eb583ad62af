// The end of a forked child that becomes the tool: no connection or
// password from the caller's environment, args as given.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

[[noreturn]] inline void ExecTool(const std::vector<std::string>& args)
{
    unsetenv("ROWVANE_CONNECT");
    unsetenv("ROWVANE_PASSWORD");
    std::vector<char*> argv{const_cast<char*>(ROWVANE_TOOL)};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(ROWVANE_TOOL, argv.data());
    _exit(127);
}
