// The shared engine fixture for recordset tests: table names of the
// test's own on the shared server, values read through CRowvane, and a
// sink that logs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <rowvane/Rowvane.h>

#include "support/DbEngine.h"

namespace rvtest {

using dbtest::Engine;
using dbtest::EngineName;

class EngineTest : public dbtest::DbEngineTest {
protected:
    void TearDown() override;

    // A table name of this test's own on PostgreSQL (dropped at the end);
    // the name itself in the test's own SQLite file.
    std::string Table(const std::string& base);
    // The one value of a one-row, one-column query, as CRowvane's text
    // ("<NULL>" for NULL).
    std::string Scalar(const std::string& sql);
    // A function or procedure of this test's own, dropped at the end.
    std::string Routine(const std::string& base);

private:
    std::vector<std::string> m_functions;
};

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
