/*
** Sinks: CRowvane's registrations and the walk that delivers a
** notification. NotifySink itself is in RecordsetOpen.cpp.
*/
#include "rowvane/Recordset.h"

#include <memory>
#include <new>

#include <platform/Exception.h>
#include <platform/Trace.h>

namespace Rowvane {

// Keeps the registered event sinks and calls them in order of registration. The POSITION that
// Advise returns is the handle for freezing or removing a sink and is also passed to its
// callbacks. WalkSinks counts its nesting in m_nNotifyDepth; while that is above zero, removals
// only empty entries and set m_bSinksRemoved, and the end of the outermost walk purges them. Until
// AddTail has returned, pEntry owns the new entry and frees it if the list throws.
POSITION CRowvane::Advise(IRowvaneEventSink* pSink)
{
    std::unique_ptr<SINKENTRY> pEntry;
    try {
        pEntry.reset(new SINKENTRY{pSink, 0});
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
    const POSITION pos = m_Sinks.AddTail(pEntry.get());
    pEntry.release();
    return pos;
}

void CRowvane::Unadvise(POSITION pos)
{
    if (pos == NULL)
        return;
    // A callback may remove its own or another sink; the entry has to stay in the list because a
    // walk may hold its position.
    if (m_nNotifyDepth > 0) {
        m_Sinks.GetAt(pos)->pSink = NULL;
        m_bSinksRemoved = TRUE;
        return;
    }
    delete m_Sinks.GetAt(pos);
    m_Sinks.RemoveAt(pos);
}

void CRowvane::FreezeEvents(POSITION pos, int nFreeze)
{
    if (pos == NULL)
        return;
    m_Sinks.GetAt(pos)->nFreeze = nFreeze;
}

// Adds to the count that FreezeEvents sets outright. A sink frozen with 1 goes to 2 on a freeze of
// all and back to 1 on the thaw, so it stays silent.
void CRowvane::FreezeAllEvents(int nFreeze)
{
    for (POSITION pos = m_Sinks.GetHeadPosition(); pos;) {
        SINKENTRY* pEntry = m_Sinks.GetNext(pos);
        pEntry->nFreeze += nFreeze ? 1 : -1;
    }
}

void CRowvane::ClearEventSinkList()
{
    if (m_nNotifyDepth > 0) {
        for (POSITION pos = m_Sinks.GetHeadPosition(); pos;)
            m_Sinks.GetNext(pos)->pSink = NULL;
        m_bSinksRemoved = TRUE;
        return;
    }
    for (POSITION pos = m_Sinks.GetHeadPosition(); pos;)
        delete m_Sinks.GetNext(pos);
    m_Sinks.RemoveAll();
}

namespace {

// The answer decides whether the walk goes on: 0, also given for an unlisted notification, lets
// the next sink be called. Only the format change uses lArg, cut to its low byte, so 0x102 arrives
// as 2.
long Deliver(IRowvaneEventSink* pSink, int nNotification, POSITION pos, long lArg)
{
    switch (nNotification) {
    case CRowvane::NOTIFY_OPEN: return pSink->RSNotifyOpen(pos);
    case CRowvane::NOTIFY_CLOSE: return pSink->RSNotifyClose(pos);
    case CRowvane::NOTIFY_MOVE: return pSink->RSNotifyMove(pos);
    case CRowvane::NOTIFY_ADDNEW: return pSink->RSNotifyAddNew(pos);
    case CRowvane::NOTIFY_EDIT: return pSink->RSNotifyEdit(pos);
    case CRowvane::NOTIFY_UPDATE: return pSink->RSNotifyUpdate(pos);
    case CRowvane::NOTIFY_DELETE: return pSink->RSNotifyDelete(pos);
    case CRowvane::NOTIFY_CANCELUPDATE: return pSink->RSNotifyCancelUpdate(pos);
    case CRowvane::NOTIFY_REQUERY: return pSink->RSNotifyRequery(pos);
    case CRowvane::NOTIFY_FORMATCHANGED:
        return pSink->RSNotifyFormatChanged(pos, static_cast<unsigned char>(lArg & 0xFF));
    default: return 0;
    }
}

/* Deliver, with what the sink throws traced and dropped; the walk goes on. */
long DeliverDroppingThrows(IRowvaneEventSink* pSink, int nNotification, POSITION pos, long lArg)
{
    try {
        return Deliver(pSink, nNotification, pos, lArg);
    } catch (CException* e) {
        // Platform exceptions are thrown as pointers, so the handler has to free them.
        e->Delete();
    } catch (...) {
    }
    TRACE1("Warning: an event sink threw on notification %d; the exception is dropped.\n", nNotification);
    return 0;
}

}  /* namespace */

/*
** Entries removed while a walk runs are only emptied (pSink NULL); the
** outermost walk frees them when it ends, so no walk holds a freed position.
*/
class CRowvane::CNotifyWalk {
public:
    explicit CNotifyWalk(CRowvane& rs) : m_rs(rs) { ++m_rs.m_nNotifyDepth; }
    ~CNotifyWalk()
    {
        // Being in a destructor, this also runs when a sink's exception leaves WalkSinks. A nested
        // walk takes the depth from 2 to 1 and purges nothing.
        if (--m_rs.m_nNotifyDepth == 0 && m_rs.m_bSinksRemoved)
            m_rs.PurgeRemovedSinks();
    }

private:
    CRowvane& m_rs;
};

/* NotifySink's walk, once it has found sinks registered. */
void CRowvane::WalkSinks(ENOTIFICATION nNotification, long lArg, bool bDropThrows)
{
    CNotifyWalk walk(*this);
    for (POSITION pos = m_Sinks.GetHeadPosition(); pos;) {
        const POSITION posEntry = pos;
        // The next position is read before the callback, so a sink advised during the last entry's
        // callback is not reached by this walk.
        SINKENTRY* pEntry = m_Sinks.GetNext(pos);
        if (pEntry->nFreeze != 0 || pEntry->pSink == NULL)
            continue;
        const long nAnswer = bDropThrows ? DeliverDroppingThrows(pEntry->pSink, nNotification, posEntry, lArg)
                                         : Deliver(pEntry->pSink, nNotification, posEntry, lArg);
        if (nAnswer != 0)
            break;
    }
}

/* The close of a recordset being destroyed, which no exception may leave. */
void CRowvane::NotifyCloseDroppingThrows()
{
    if (!m_Sinks.IsEmpty())
        WalkSinks(NOTIFY_CLOSE, 0, true);
}

void CRowvane::PurgeRemovedSinks()
{
    m_bSinksRemoved = FALSE;
    for (POSITION pos = m_Sinks.GetHeadPosition(); pos;) {
        // Kept for RemoveAt, since GetNext moves pos on before the node is taken out.
        const POSITION posEntry = pos;
        SINKENTRY* pEntry = m_Sinks.GetNext(pos);
        if (pEntry->pSink == NULL) {
            delete pEntry;
            m_Sinks.RemoveAt(posEntry);
        }
    }
}

}  /* namespace Rowvane */
