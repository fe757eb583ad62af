/*
 * Sends failed checks to one process-wide hook; the default prints to standard error and returns,
 * so execution continues past the check.
 */
#include "platform/Assert.h"

#include <atomic>
#include <cstdio>

#include "platform/Object.h"

namespace {

void DefaultHook(const char* file, int line, const char* expr)
{
    std::fprintf(stderr, "Assertion failed: %s at %s:%d\n", expr, file, line);
}

// Atomic: a hook may be installed while other threads report.
std::atomic<AfxAssertHook> g_pfnHook{&DefaultHook};

}  // namespace

AfxAssertHook AfxSetAssertHook(AfxAssertHook pfnHook)
{
    // NULL stores the default, so the pointer loaded for a report is never null.
    return g_pfnHook.exchange(pfnHook ? pfnHook : &DefaultHook);
}

void AfxAssertFailedLine(LPCSTR lpszFileName, int nLine, LPCSTR lpszExpr)
{
    g_pfnHook.load()(lpszFileName, nLine, lpszExpr);
}

void AfxAssertValidObject(const CObject* pOb, LPCSTR lpszFileName, int nLine)
{
    if (pOb == nullptr) {
        AfxAssertFailedLine(lpszFileName, nLine, "object is not null");
        // The hook may return, and pOb cannot be dereferenced.
        return;
    }
    pOb->AssertValid();
}

