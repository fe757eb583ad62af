/*
 * Exceptions here are thrown by pointer and released through Delete, which honours the auto-delete
 * flag, so one catch handler can serve heap objects and the static out-of-memory object alike.
 */
#include "platform/Exception.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)

namespace {

// Copies text into the caller's buffer, cut to fit with its terminator.
void CopyMessage(const char* text, LPTSTR lpszError, UINT nMaxError)
{
    if (lpszError == nullptr || nMaxError == 0)
        return;
    // One place is kept for the terminator: with nMaxError 5, "Out of memory." is stored as its
    // first four characters and the zero.
    const size_t nCopy = std::min<size_t>(std::strlen(text), nMaxError - 1);
    std::memcpy(lpszError, text, nCopy);
    lpszError[nCopy] = '\0';
}

}  // namespace

CException::CException() : m_bAutoDelete(TRUE)
{
}

CException::CException(BOOL bAutoDelete) : m_bAutoDelete(bAutoDelete)
{
}

CException::~CException() = default;

void CException::Delete()
{
    if (m_bAutoDelete)
        delete this;
}

BOOL CException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext)
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    CopyMessage("", lpszError, nMaxError);
    return FALSE;
}

CMemoryException::CMemoryException() = default;

CMemoryException::CMemoryException(BOOL bAutoDelete) : CException(bAutoDelete)
{
}

CMemoryException::~CMemoryException() = default;

BOOL CMemoryException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext)
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    CopyMessage("Out of memory.", lpszError, nMaxError);
    return TRUE;
}

void AfxThrowMemoryException()
{
    // Built with FALSE, so Delete leaves this static object alone; throwing its address needs no
    // heap block for it when memory is short.
    static CMemoryException s_memoryException(FALSE);
    throw &s_memoryException;
}
