/*
 * Names a test's routines and reads single values through CRowvane; the routines are dropped at
 * teardown while the database is still open.
 */
#include "EngineFixture.h"

#include <unistd.h>

namespace rvtest {

void EngineTest::TearDown()
{
    if (m_db.IsOpen()) {
        for (const std::string& f : m_functions)
            Exec("DROP ROUTINE IF EXISTS " + f);
    }
    DbEngineTest::TearDown();
}

std::string EngineTest::Table(const std::string& base)
{
    return IsPg() ? DbEngineTest::Table(base) : base;
}

std::string EngineTest::Routine(const std::string& base)
{
    const std::string name = base + "_" + std::to_string(getpid());
    // Asking twice for one base repeats the name, and IF EXISTS lets the second drop pass.
    m_functions.push_back(name);
    return name;
}

std::string EngineTest::Scalar(const std::string& sql)
{
    Rowvane::CRowvane rs(&m_db);
    rs.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly);
    return rs.Field(0).IsNull() ? "<NULL>" : static_cast<const char*>(rs.Field(0));
}

}  // namespace rvtest
