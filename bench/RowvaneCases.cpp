// The same work through CRowvane: reading every value through Field(i),
// opened directly or prepared, with a parameter, making a CTabbedString of
// each row, and re-executing a typed INSERT with Requery.
#include "Cases.h"
#include "HeapCount.h"
#include "Library.h"
#include "Odbc.h"
#include "Table.h"

#include <rowvane/Rowvane.h>

#include <cstdio>
#include <string>

using Rowvane::CQueryVar;
using Rowvane::CQueryVariant;
using Rowvane::CRowvane;
using Rowvane::CTabbedString;

namespace bench {
namespace {

// The row's values as their natural types.
struct RowValues {
    long id;
    double d;
    const char* s;
    const COleDateTime* t;
    short n;
    long z;
    bool zNull;
};

RowValues Read(CRowvane& rs)
{
    RowValues v;
    v.id = rs.Field(0);
    v.d = rs.Field(1);
    v.s = rs.Field(2);
    v.t = &static_cast<COleDateTime&>(rs.Field(3));
    v.n = rs.Field(4);
    CQueryVar& z = rs.Field(5);
    v.zNull = z.IsNull();
    v.z = v.zNull ? 0 : static_cast<long>(z);
    return v;
}

void Fold(RowHash& row, const RowValues& v)
{
    row.Long(v.id);
    row.Double(v.d);
    row.Text(v.s);
    row.Timestamp(v.t->GetYear(), v.t->GetMonth(), v.t->GetDay(), v.t->GetHour(), v.t->GetMinute(),
                  v.t->GetSecond());
    row.Long(v.n);
    v.zNull ? row.Null() : row.Long(v.z);
}

// The line CTabbedString must make of the row with the values' default settings.
std::string ExpectedLine(const RowValues& v)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, "%ld\t%.2f\t%s\t%02d/%02d/%04d %02d:%02d\t%d\t", v.id, v.d, v.s, v.t->GetDay(),
                  v.t->GetMonth(), v.t->GetYear(), v.t->GetHour(), v.t->GetMinute(), v.n);
    return buf + (v.zNull ? std::string("<NULL>") : std::to_string(v.z));
}

// How a read opens and what it makes of each row.
struct ReadVariant {
    DWORD dwOptions;  // Open options beside readOnly
    bool bParam;      // the typed parameter query instead of the plain one
    bool bTabbed;     // a CTabbedString of every row
    UINT nBlockRows;  // rows per driver call (SetBlockRows); 0 reads one
};

// Forward-only, read-only; Move to the end; Field(i) of every column, and
// what the variant adds.
class RowvaneFetch : public Case {
public:
    RowvaneFetch(const Config& config, ReadVariant variant)
        : m_db(config), m_variant(variant), m_verify(config.verify)
    {
    }

    PassResult Run() override
    {
        return Guard("CRowvane fetch", [&] { return Pass(); });
    }

private:
    PassResult Pass()
    {
        PassResult result;
        CRowvane rs(&m_db.Get());
        rs.SetBlockRows(m_variant.nBlockRows);
        if (m_variant.bParam)
            rs.Param(0) = kParamMinId;
        rs.Open(CRecordset::forwardOnly, m_variant.bParam ? kTypedParamSelectSql : kSelectSql,
                CRecordset::readOnly | m_variant.dwOptions);
        CTabbedString line;
        std::uint64_t textBytes = 0;
        SteadyAllocations allocations;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            if (m_variant.bTabbed) {
                line = rs;
                textBytes += static_cast<std::uint64_t>(line.GetLength());
            }
            RowValues v = Read(rs);
            if (m_verify && m_variant.bTabbed)
                VerifyLine(line, v);
            RowHash row;
            Fold(row, v);
            result.checksum.Add(row);
            if (result.checksum.rows == 1)
                allocations.Start();
        }
        allocations.Stop(result, result.checksum.rows ? result.checksum.rows - 1 : 0);
        rs.Close();
        result.rows = result.checksum.rows;
        if (m_variant.bTabbed && result.rows && !textBytes)
            throw OdbcError("CTabbedString made empty lines");
        return result;
    }

    static void VerifyLine(const CTabbedString& line, const RowValues& v)
    {
        std::string expected = ExpectedLine(v);
        if (expected != static_cast<const char*>(line))
            throw OdbcError("CTabbedString made \"" + std::string(static_cast<const char*>(line)) +
                            "\", expected \"" + expected + "\"");
    }

    Database m_db;
    ReadVariant m_variant;
    bool m_verify;
};

// INSERT ... VALUES (?L, ?D, ?C): opened once, re-executed with Requery and
// new parameter values, inside one transaction.
class RowvaneInsert : public Case {
public:
    explicit RowvaneInsert(const Config& config) : m_db(config), m_check(config.Connect()), m_rows(config.rows) {}

    void Prepare() override { ClearInsertTable(m_check); }

    PassResult Run() override
    {
        return Guard("CRowvane insert", [&] { return Pass(); });
    }

    void Finish(PassResult& result) override { result.checksum = InsertTableChecksum(m_check); }

private:
    PassResult Pass()
    {
        PassResult result;
        CDatabase& db = m_db.Get();
        if (!db.BeginTrans())
            throw OdbcError("BeginTrans failed");
        CRowvane rs(&db);
        char text[kTextSize];
        SetParams(rs, text, 1);
        rs.Open(CRecordset::forwardOnly, kTypedInsertSql, CRecordset::none);
        SteadyAllocations allocations;
        allocations.Start();
        for (long i = 2; i <= m_rows; ++i) {
            SetParams(rs, text, i);
            rs.Requery();
        }
        allocations.Stop(result, m_rows > 0 ? m_rows - 1 : 0);
        rs.Close();
        if (!db.CommitTrans())
            throw OdbcError("CommitTrans failed");
        result.rows = m_rows;
        return result;
    }

    static void SetParams(CRowvane& rs, char* text, long i)
    {
        InsertText(text, i);
        rs.Param(0) = i;
        rs.Param(1) = i * 0.5;
        rs.Param(2) = static_cast<const char*>(text);
    }

    Database m_db;
    Connection m_check;
    long m_rows;
};

CaseInfo ReadCase(const char* name, const char* baseline, ReadVariant variant)
{
    return {name, baseline, Kind::Read,
            [variant](const Config& c) { return std::make_unique<RowvaneFetch>(c, variant); }};
}

}  // namespace

// Each read is one ReadVariant: a way of opening (such as a fetch of many
// rows per driver call) is one more entry, against plain_fetch.
std::vector<CaseInfo> RowvaneCases()
{
    constexpr DWORD direct = CRecordset::executeDirect;
    return {
        // Run directly, as the plain baseline's SQLExecDirect and CRowvane's
        // open-at-once constructor do.
        ReadCase("rowvane_fetch", "plain_fetch", {direct, false, false, 0}),
        // The default open: what most callers get.
        ReadCase("rowvane_prepared", "plain_fetch", {CRecordset::none, false, false, 0}),
        ReadCase("rowvane_param", "plain_param", {direct, true, false, 0}),
        ReadCase("rowvane_tabbed", "plain_fetch", {direct, false, true, 0}),
        // Block fetch, as many rows per driver call as plain_rowset's arrays hold.
        ReadCase("rowvane_block", "plain_fetch", {direct, false, false, 1000}),
        ReadCase("rowvane_block_prepared", "plain_fetch", {CRecordset::none, false, false, 1000}),
        {"rowvane_insert", "plain_insert", Kind::Insert,
         [](const Config& c) { return std::make_unique<RowvaneInsert>(c); }},
    };
}

}  // namespace bench
