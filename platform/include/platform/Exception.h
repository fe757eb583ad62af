// Exceptions of the platform: thrown by pointer, released by the catcher
// with Delete().
#pragma once

#include "platform/Object.h"

class CException : public CObject {
    DECLARE_DYNAMIC(CException)
public:
    // An exception made with new: Delete() frees it.
    CException();
    // bAutoDelete FALSE for a static object that Delete() must leave alone.
    explicit CException(BOOL bAutoDelete);
    ~CException() override;

    // Frees the exception when it was made with new; call it once in the catcher.
    virtual void Delete();
    // Writes a description, truncated to nMaxError characters including the
    // terminator, into the caller's buffer; FALSE when there is none.
    virtual BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError,
                                 UINT* pnHelpContext = NULL);

    BOOL m_bAutoDelete;
};

// Out of memory. The one instance is static, so throwing it allocates nothing.
class CMemoryException : public CException {
    DECLARE_DYNAMIC(CMemoryException)
public:
    CMemoryException();
    explicit CMemoryException(BOOL bAutoDelete);
    ~CMemoryException() override;

    BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError,
                         UINT* pnHelpContext = NULL) override;
};

// Throws the static CMemoryException (by pointer); its Delete() does nothing.
[[noreturn]] void AfxThrowMemoryException();
