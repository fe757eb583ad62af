// The database exception: an ODBC call failed, or the database classes
// refused an operation. Thrown by pointer (`throw new CDBException`); the
// catcher frees it with Delete().
#pragma once

#include <initializer_list>

#include "platform/Exception.h"
#include "platform/String.h"

class CDatabase;

class CDBException : public CException {
    DECLARE_DYNAMIC(CDBException)
public:
    explicit CDBException(RETCODE nRetCode = SQL_SUCCESS);
    ~CDBException() override;

    // Copies m_strError, cut to nMaxError - 1 characters and terminated.
    BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError,
                         UINT* pnHelpContext = NULL) override;

    // The return code of the failed call (SQL_ERROR for refusals of the
    // classes themselves).
    RETCODE m_nRetCode;
    // The messages of every diagnostic record, without their bracketed
    // origin prefixes, joined by "\n". Never holds a password.
    CString m_strError;
    // "State:<SQLSTATE>,Native:<code>,Origin:<prefixes>" per diagnostic
    // record, the first record first, joined by "\n".
    CString m_strStateNativeOrigin;
    // The SQLSTATE of the first record ("24000"); empty before any record.
    CString m_strSQLState;

    // Implementation.
    // Fills the texts from every diagnostic record of hstmt, else of the
    // connection of pdb, else of the environment. pdb may be NULL.
    void BuildErrorString(CDatabase* pdb, HSTMT hstmt);
    // One record of the classes' own, with its SQLSTATE.
    void SetOwnError(LPCTSTR lpszState, LPCTSTR lpszMessage);
    // A record of the classes' own after the others.
    void AddOwnRecord(LPCTSTR lpszState, LPCTSTR lpszMessage);
};

// Throws a CDBException built from the diagnostics of hstmt (else of the
// connection of pdb, else of the environment). pdb may be NULL; else the
// connection notes the failure first (CDatabase::NoteFailure).
[[noreturn]] void AfxThrowDBException(RETCODE nRetCode, CDatabase* pdb, HSTMT hstmt);

// Checks the return code of an ODBC call made on hstmt (else on the
// connection of pdb, else on the environment): unless it is one of
// accepted, throws the CDBException of AfxThrowDBException. pdb may be NULL.
// A call whose failure only means "use the default" tests SQL_SUCCEEDED.
inline void AfxCheckSQL(RETCODE nRetCode, CDatabase* pdb, HSTMT hstmt,
                        std::initializer_list<RETCODE> accepted = {SQL_SUCCESS, SQL_SUCCESS_WITH_INFO})
{
    for (RETCODE nAccepted : accepted) {
        if (AFX_LIKELY(nRetCode == nAccepted))
            return;
    }
    AfxThrowDBException(nRetCode, pdb, hstmt);
}

// Throws a CDBException of the classes' own: m_nRetCode SQL_ERROR, one
// record with the given SQLSTATE and message, origin "[Rowvane platform]".
[[noreturn]] void AfxThrowDBStateException(LPCTSTR lpszState, LPCTSTR lpszMessage);
