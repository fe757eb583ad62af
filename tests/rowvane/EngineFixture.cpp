#include "EngineFixture.h"

#include <unistd.h>

namespace rvtest {

std::string EngineName(const testing::TestParamInfo<Engine>& info)
{
    return info.param == Engine::Postgres ? "Postgres" : "Sqlite";
}

void PrintTo(Engine engine, std::ostream* os) { *os << (engine == Engine::Postgres ? "Postgres" : "Sqlite"); }

void EngineTest::SetUp()
{
    if (IsPg())
        REQUIRE_PG();
    m_db.OpenEx(Connect().c_str(), CDatabase::noOdbcDialog);
}

void EngineTest::TearDown()
{
    if (!m_db.IsOpen())
        return;
    for (const std::string& t : m_tables)
        Exec("DROP TABLE IF EXISTS " + t);
    for (const std::string& f : m_functions)
        Exec("DROP ROUTINE IF EXISTS " + f);
    m_db.Close();
}

std::string EngineTest::Connect(const std::string& extra) const
{
    if (IsPg())
        return testdb::PgConnect() + ";" + extra;
    return m_sqlite.Connect(extra);
}

std::string EngineTest::Table(const std::string& base)
{
    if (!IsPg())
        return base;
    const std::string name = base + "_" + std::to_string(getpid());
    Exec("DROP TABLE IF EXISTS " + name);
    m_tables.push_back(name);
    return name;
}

std::string EngineTest::Routine(const std::string& base)
{
    const std::string name = base + "_" + std::to_string(getpid());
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
