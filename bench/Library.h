// The library side of the benchmarks: its exceptions as OdbcError, and one
// connection through the platform's CDatabase.
#pragma once

#include "Odbc.h"

#include <rowvane/Rowvane.h>

#include <string>

namespace bench {

// Turns the libraries' exceptions into OdbcError (messages never hold a password).
template <class F>
auto Guard(const char* what, F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (CDBException* e) {
        std::string message = std::string(what) + ": " + static_cast<const char*>(e->m_strError) + " (" +
                              static_cast<const char*>(e->m_strStateNativeOrigin) + ")";
        e->Delete();
        throw OdbcError(message);
    } catch (Rowvane::CQueryVar::eException e) {
        throw OdbcError(std::string(what) + ": CQueryVar::eException " + std::to_string(e));
    } catch (Rowvane::CQueryVariant::eException e) {
        throw OdbcError(std::string(what) + ": CQueryVariant::eException " + std::to_string(e));
    } catch (CException* e) {
        e->Delete();
        throw OdbcError(std::string(what) + ": platform exception");
    }
}

// One connection through the platform's CDatabase, open for the object's life.
class Database {
public:
    explicit Database(const Config& config)
    {
        Guard("OpenEx", [&] { return m_db.OpenEx(config.Connect().c_str(), CDatabase::noOdbcDialog); });
    }
    CDatabase& Get() { return m_db; }
    // Runs body inside one transaction of the connection.
    template <class F>
    void InTransaction(F&& body)
    {
        if (!m_db.BeginTrans())
            throw OdbcError("BeginTrans failed");
        body();
        if (!m_db.CommitTrans())
            throw OdbcError("CommitTrans failed");
    }

private:
    CDatabase m_db;
};

}  // namespace bench
