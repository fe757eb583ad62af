#include "platform/Trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

int afxTraceFlags = 0;

namespace {

bool g_bEnvironmentRead = false;
bool g_bStderrOn = false;

void DefaultSink(const char* text)
{
    if (g_bStderrOn)
        std::fputs(text, stderr);
}

// Atomic: a sink may be installed while other threads trace.
std::atomic<AfxTraceSink> g_pfnSink{&DefaultSink};

// Decimal, or hexadecimal after 0x; anything unreadable gives 0.
int ParseFlags(const char* value)
{
    const bool bHex = value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
    return static_cast<int>(std::strtoul(bHex ? value + 2 : value, nullptr, bHex ? 16 : 10));
}

void ReadEnvironmentOnce()
{
    if (!g_bEnvironmentRead)
        AfxTraceReadEnvironment();
}

// Reads the flags at load time too, so that callers testing afxTraceFlags
// before their first trace line see the environment's value.
struct EnvironmentReader {
    EnvironmentReader() { ReadEnvironmentOnce(); }
} g_environmentReader;

}  // namespace

void AfxTraceReadEnvironment()
{
    g_bEnvironmentRead = true;
    const char* value = std::getenv("ROWVANE_TRACE");
    g_bStderrOn = value != nullptr;
    afxTraceFlags = value ? ParseFlags(value) : 0;
}

AfxTraceSink AfxSetTraceSink(AfxTraceSink pfnSink)
{
    ReadEnvironmentOnce();
    return g_pfnSink.exchange(pfnSink ? pfnSink : &DefaultSink);
}

void AfxTrace(LPCTSTR lpszFormat, ...)
{
    ReadEnvironmentOnce();
    char buffer[512];
    va_list args;
    va_start(args, lpszFormat);
    va_list retry;
    va_copy(retry, args);
    const int nLength = std::vsnprintf(buffer, sizeof buffer, lpszFormat, args);
    va_end(args);
    if (nLength < 0) {
        va_end(retry);
        return;
    }
    if (static_cast<size_t>(nLength) < sizeof buffer) {
        va_end(retry);
        g_pfnSink.load()(buffer);
        return;
    }
    std::vector<char> text;
    try {
        text.resize(static_cast<size_t>(nLength) + 1);
    } catch (const std::bad_alloc&) {
        va_end(retry);
        g_pfnSink.load()(buffer);  // the text cut to the buffer
        return;
    }
    std::vsnprintf(text.data(), text.size(), lpszFormat, retry);
    va_end(retry);
    g_pfnSink.load()(text.data());
}
