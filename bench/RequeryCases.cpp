// A parameterised SELECT run again with new values: Requery of one open
// CRowvane against Close and Open of it. A pass reads the whole table as
// windows of kWindow rows, one run of the query per window, the windows
// taken in a scattered order.
#include "Cases.h"
#include "HeapCount.h"
#include "Library.h"
#include "Odbc.h"

#include <rowvane/Rowvane.h>

#include <string>

using Rowvane::CRowvane;

namespace bench {
namespace {

constexpr const char* kWindowSql = "SELECT id, s FROM bench WHERE id > ?L AND id <= ?L ORDER BY id";
constexpr long kWindow = 100;

class RequeryRuns : public Case {
public:
    RequeryRuns(const Config& config, bool bRequery) : m_rows(config.rows), m_bRequery(bRequery)
    {
        Guard("OpenEx", [&] { m_db.OpenEx(config.Connect().c_str(), CDatabase::noOdbcDialog); });
    }

    PassResult Run() override
    {
        PassResult result;
        Guard(m_bRequery ? "Requery" : "Close and Open", [&] { Pass(result); });
        return result;
    }

private:
    void Pass(PassResult& result)
    {
        CRowvane rs(&m_db);
        SteadyAllocations allocations;
        const long nRuns = (m_rows + kWindow - 1) / kWindow;
        for (long i = 0; i < nRuns; ++i) {
            const long nFirst = (i * 7919 % nRuns) * kWindow;
            if (!m_bRequery && i > 0)
                rs.Close();
            rs.Param(0) = nFirst;
            rs.Param(1) = nFirst + kWindow;
            if (m_bRequery && i > 0)
                rs.Requery();
            else
                rs.Open(CRecordset::forwardOnly, kWindowSql, CRecordset::readOnly);
            for (; !rs.IsEOF(); rs.MoveNext()) {
                RowHash row;
                row.Long(static_cast<long>(rs.Field(0)));
                row.Text(static_cast<const char*>(rs.Field(1)));
                result.checksum.Add(row);
            }
            if (i == 0)
                allocations.Start();
        }
        allocations.Stop(result, static_cast<std::uint64_t>(nRuns - 1));
        result.rows = result.checksum.rows;
    }

    CDatabase m_db;
    long m_rows;
    bool m_bRequery;
};

}  // namespace

std::vector<CaseInfo> RequeryCases()
{
    return {
        {"rowvane_reopen", "rowvane_reopen", Kind::Requery,
         [](const Config& c) { return std::make_unique<RequeryRuns>(c, false); }},
        {"rowvane_requery", "rowvane_reopen", Kind::Requery,
         [](const Config& c) { return std::make_unique<RequeryRuns>(c, true); }},
    };
}

}  // namespace bench
