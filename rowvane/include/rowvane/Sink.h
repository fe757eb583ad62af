/*
** Sinks: the observer interface of CRowvane and its registration record.
** Part of <rowvane/Rowvane.h>, which is the header to include.
*/
#pragma once

#include <platform/Types.h>

namespace Rowvane {

/*
** Observer of a CRowvane. Every call receives the POSITION of the
** registration through which it is made; a nonzero result keeps the
** notification from the sinks registered after this one. The recordset never
** deletes a sink: sinks belong to whoever made them.
*/
struct IRowvaneEventSink {
    virtual long RSNotifyOpen(POSITION pos) = 0;
    virtual long RSNotifyClose(POSITION pos) = 0;
    virtual long RSNotifyMove(POSITION pos) = 0;
    virtual long RSNotifyAddNew(POSITION pos) = 0;
    virtual long RSNotifyEdit(POSITION pos) = 0;
    virtual long RSNotifyUpdate(POSITION pos) = 0;
    virtual long RSNotifyDelete(POSITION pos) = 0;
    virtual long RSNotifyCancelUpdate(POSITION pos) = 0;
    virtual long RSNotifyRequery(POSITION pos) = 0;
    /* nFormat: 255 after a change of decimal digits, 254 after one of the date format. */
    virtual long RSNotifyFormatChanged(POSITION pos, unsigned char nFormat) = 0;
};

/* A sink that answers 0 to everything; derive from it to hear a few notifications. */
class CRowvaneDefaultSink : public IRowvaneEventSink {
public:
    CRowvaneDefaultSink() = default;
    CRowvaneDefaultSink(const CRowvaneDefaultSink&) = default;
    CRowvaneDefaultSink& operator=(const CRowvaneDefaultSink&) = default;

    long RSNotifyOpen(POSITION) override { return 0; }
    long RSNotifyClose(POSITION) override { return 0; }
    long RSNotifyMove(POSITION) override { return 0; }
    long RSNotifyAddNew(POSITION) override { return 0; }
    long RSNotifyEdit(POSITION) override { return 0; }
    long RSNotifyUpdate(POSITION) override { return 0; }
    long RSNotifyDelete(POSITION) override { return 0; }
    long RSNotifyCancelUpdate(POSITION) override { return 0; }
    long RSNotifyRequery(POSITION) override { return 0; }
    long RSNotifyFormatChanged(POSITION, unsigned char) override { return 0; }
};

/* One registration: the sink (not owned) and its freeze count (skipped while nonzero). */
struct SINKENTRY {
    IRowvaneEventSink* pSink;
    int nFreeze;
};

}  /* namespace Rowvane */
