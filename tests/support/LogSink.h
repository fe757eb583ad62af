// An event sink for the recordset tests that logs what it hears.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <rowvane/Rowvane.h>

namespace rvtest {

// Records every notification as "<name>:<notification>" in a shared log.
class LogSink : public Rowvane::CRowvaneDefaultSink {
public:
    LogSink(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}

    // Answer nonzero to this notification (an RSNotify... name without the prefix).
    std::string stopOn;
    // Run from inside the given notification.
    std::string actOn;
    std::function<void(POSITION)> action;
    std::vector<POSITION> positions;

    long RSNotifyOpen(POSITION pos) override { return Note("Open", pos); }
    long RSNotifyClose(POSITION pos) override { return Note("Close", pos); }
    long RSNotifyMove(POSITION pos) override { return Note("Move", pos); }
    long RSNotifyAddNew(POSITION pos) override { return Note("AddNew", pos); }
    long RSNotifyEdit(POSITION pos) override { return Note("Edit", pos); }
    long RSNotifyUpdate(POSITION pos) override { return Note("Update", pos); }
    long RSNotifyDelete(POSITION pos) override { return Note("Delete", pos); }
    long RSNotifyCancelUpdate(POSITION pos) override { return Note("CancelUpdate", pos); }
    long RSNotifyRequery(POSITION pos) override { return Note("Requery", pos); }
    long RSNotifyFormatChanged(POSITION pos, unsigned char n) override
    {
        return Note("FormatChanged" + std::to_string(n), pos);
    }

private:
    long Note(const std::string& what, POSITION pos)
    {
        m_log.push_back(m_name + ":" + what);
        positions.push_back(pos);
        if (action && what == actOn)
            action(pos);
        return what == stopOn ? 1 : 0;
    }

    std::vector<std::string>& m_log;
    std::string m_name;
};

}  // namespace rvtest
