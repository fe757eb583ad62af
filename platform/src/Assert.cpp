#include "platform/Assert.h"

#include <cstdio>

#include "platform/Object.h"

namespace {

void DefaultHook(const char* file, int line, const char* expr)
{
    std::fprintf(stderr, "Assertion failed: %s at %s:%d\n", expr, file, line);
}

AfxAssertHook g_pfnHook = &DefaultHook;

}  // namespace

AfxAssertHook AfxSetAssertHook(AfxAssertHook pfnHook)
{
    AfxAssertHook pfnPrevious = g_pfnHook;
    g_pfnHook = pfnHook ? pfnHook : &DefaultHook;
    return pfnPrevious;
}

void AfxAssertFailedLine(LPCSTR lpszFileName, int nLine, LPCSTR lpszExpr)
{
    g_pfnHook(lpszFileName, nLine, lpszExpr);
}

void AfxAssertValidObject(const CObject* pOb, LPCSTR lpszFileName, int nLine)
{
    if (pOb == nullptr) {
        AfxAssertFailedLine(lpszFileName, nLine, "object is not null");
        return;
    }
    pOb->AssertValid();
}

