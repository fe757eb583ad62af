/*
 * Gives the tests their engines, connections and error reports. Capture turns whatever a function
 * throws into a plain Thrown value, and Exec builds on it to report a failed statement as a test
 * failure. Connect lets its exception through, so callers that expect a refusal wrap it in Capture
 * themselves.
 */
#include "reliability/Reliability.h"

#include <exception>

#include <platform/Exception.h>

namespace reliability {

Engines::Engines()
{
    // SQLite is always listed; a server joins only when its connection string is not empty.
    m_engines.push_back({"sqlite", m_sqlite.Connect()});
    const std::string pg = testdb::PgConnect();
    if (!pg.empty())
        m_engines.push_back({"postgresql", pg});
    const std::string maria = testdb::MariaConnect();
    if (!maria.empty())
        m_engines.push_back({"mariadb", maria});
}

Thrown Capture(const std::function<void()>& f)
{
    Thrown t;
    try {
        f();
    } catch (CDBException* e) {
        t.kind = "CDBException";
        const std::string state = static_cast<const char*>(e->m_strStateNativeOrigin);
        // "State:08001,Native:..." gives "08001"; text without that prefix is kept whole.
        t.state = state.compare(0, 6, "State:") == 0 ? state.substr(6, 5) : state;
        t.message = static_cast<const char*>(e->m_strError);
        t.stateText = state;
        t.code = e->m_nRetCode;
        // The exception arrives as a pointer that the handler must free, after its strings are
        // copied.
        e->Delete();
    } catch (CMemoryException* e) {
        t.kind = "CMemoryException";
        e->Delete();
    } catch (Rowvane::CQueryVar::eException e) {
        t.kind = "CQueryVar::eException";
        t.code = e;
    } catch (Rowvane::CQueryVariant::eException e) {
        t.kind = "CQueryVariant::eException";
        t.code = e;
    } catch (const std::exception& e) {
        t.kind = "std::exception";
        t.message = e.what();
    } catch (...) {
        t.kind = "unknown";
    }
    return t;
}

std::unique_ptr<CDatabase> Connect(const std::string& connect)
{
    auto db = std::make_unique<CDatabase>();
    db->OpenEx(connect.c_str(), CDatabase::noOdbcDialog);
    return db;
}

void Exec(CDatabase& db, const std::string& sql, bool ignoreFailure)
{
    const Thrown t = Capture([&] { db.ExecuteSQL(sql.c_str()); });
    // Non-fatal: the calling test goes on after the failed statement.
    if (!ignoreFailure && t.kind != "none")
        ADD_FAILURE() << sql << ": " << t.kind << " " << t.state << " " << t.message;
}

}  // namespace reliability
