/*
 * Times a case against its baseline in alternating passes and prints the median of their time
 * ratios. RunPairs wraps each in a Contender, gives both one pass whose time is discarded, and
 * compares their checksums if they are of one kind. From then on each Contender holds itself to
 * its row count and first checksum, and a mismatch throws before anything is printed.
 */
#include "Pairs.h"

#include "Odbc.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace bench {
namespace {

// One case with the checksum its first pass gave; every later pass must agree.
class Contender {
public:
    Contender(const Config& config, const CaseInfo& info) : m_info(info), m_case(info.make(config)), m_rows(config.rows)
    {
    }

    // Seconds of one pass; Prepare and Finish stay untimed.
    double Pass()
    {
        m_case->Prepare();
        const auto start = std::chrono::steady_clock::now();
        PassResult result = m_case->Run();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // Must precede the checksum test: an insert case fills in its checksum only here.
        m_case->Finish(result);
        if (result.rows != static_cast<std::uint64_t>(m_rows))
            throw OdbcError(m_info.name + " ran " + std::to_string(result.rows) + " rows, expected " +
                            std::to_string(m_rows));
        if (m_passes++ == 0)
            m_sum = result.checksum.sum;
        else if (result.checksum.sum != m_sum)
            throw OdbcError(m_info.name + ": the checksum changed between passes");
        return took.count();
    }

    std::uint64_t Sum() const { return m_sum; }
    const std::string& Name() const { return m_info.name; }

private:
    // Held by reference, so the CaseInfo must outlive the Contender.
    const CaseInfo& m_info;
    std::unique_ptr<Case> m_case;
    long m_rows;
    int m_passes = 0;
    std::uint64_t m_sum = 0;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    // Needs at least one value. Sorted 1.0, 1.1, 1.2, 1.4 gives (1.1 + 1.2) / 2 = 1.15.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int RunPairs(const Config& config, const CaseInfo& info, const CaseInfo& baseline, int pairs)
{
    Contender base(config, baseline);
    Contender test(config, info);
    base.Pass();
    test.Pass();
    if (info.kind == baseline.kind && test.Sum() != base.Sum())
        throw OdbcError(test.Name() + " and " + base.Name() + " disagree on the checksum");
    std::vector<double> ratios;
    for (int i = 0; i < pairs; ++i) {
        double b, t;
        // Swapping the order each time keeps either case from always gaining by running second.
        if (i % 2 == 0) {
            b = base.Pass();
            t = test.Pass();
        } else {
            t = test.Pass();
            b = base.Pass();
        }
        ratios.push_back(t / b);
    }
    std::printf("pairs %s %s %ld %.4f %d\n", config.IsPostgres() ? "pg" : config.IsMariaDB() ? "mariadb" : "sqlite", info.name.c_str(), config.rows,
                Median(ratios), pairs);
    return 0;
}

}  // namespace bench
