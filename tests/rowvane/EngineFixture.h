// A connection to SQLite or PostgreSQL for recordset tests, with table
// names of the test's own on the shared server, and a sink that logs.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <platform/AfxDb.h>
#include <rowvane/Rowvane.h>

#include "support/Databases.h"

namespace rvtest {

enum class Engine { Sqlite, Postgres };

std::string EngineName(const testing::TestParamInfo<Engine>& info);
void PrintTo(Engine engine, std::ostream* os);

class EngineTest : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override;
    void TearDown() override;

    bool IsPg() const { return GetParam() == Engine::Postgres; }
    // The engine's connection string, with extra "Key=Value;" pairs.
    std::string Connect(const std::string& extra = "") const;
    // A table name of this test's own (dropped at the end on PostgreSQL).
    std::string Table(const std::string& base);
    void Exec(const std::string& sql) { m_db.ExecuteSQL(sql.c_str()); }
    // The one value of a one-row, one-column query, as text.
    std::string Scalar(const std::string& sql);

    testdb::TempSqlite m_sqlite;
    CDatabase m_db;

private:
    std::vector<std::string> m_tables;
    std::vector<std::string> m_functions;

protected:
    // A function or procedure of this test's own, dropped at the end.
    std::string Routine(const std::string& base);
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
