// Event sinks: order, early stop, freezing, registrations that change while
// a notification walks the list, and what each operation sends.
#include <cstring>
#include <memory>

#include "support/DbEngine.h"
#include "support/LogSink.h"

using Rowvane::CRowvane;
using rvtest::LogSink;
using Log = std::vector<std::string>;

namespace {

// The recordset of these tests needs no connection until it opens.
class Sinks : public testing::Test {
protected:
    // The three sinks write to this one log, so the order of its entries is the order in which the
    // sinks were called. It is declared ahead of them because they are given it at construction.
    Log log;
    LogSink a{log, "A"}, b{log, "B"}, c{log, "C"};
    Rowvane::CRowvaneDefaultSink quiet;
    CRowvane rs;  // destroyed first: it notifies the sinks as it closes
};

TEST_F(Sinks, EveryNotificationReachesSinksInRegistrationOrder)
{
    rs.Advise(&a);
    rs.Advise(&b);
    rs.Advise(&c);
    // The enumeration value indexes this list directly, so the names must stay in the order of the
    // enumeration from NOTIFY_OPEN to NOTIFY_REQUERY.
    const char* names[] = {"Open", "Close", "Move", "AddNew", "Edit", "Update", "Delete", "CancelUpdate", "Requery"};
    for (int n = CRowvane::NOTIFY_OPEN; n <= CRowvane::NOTIFY_REQUERY; ++n) {
        log.clear();
        rs.NotifySink(static_cast<CRowvane::ENOTIFICATION>(n), 0);
        EXPECT_EQ(log, (Log{std::string("A:") + names[n], std::string("B:") + names[n], std::string("C:") + names[n]}));
    }
    log.clear();
    // Only the low byte of the argument comes through as the format code: 0x1FE is 510, and 510 -
    // 256 = 254.
    rs.NotifySink(CRowvane::NOTIFY_FORMATCHANGED, 0x1FE);
    EXPECT_EQ(log, (Log{"A:FormatChanged254", "B:FormatChanged254", "C:FormatChanged254"}));
    log.clear();
    // A number that stands for no notification reaches no sink at all.
    rs.NotifySink(static_cast<CRowvane::ENOTIFICATION>(10), 0);
    EXPECT_TRUE(log.empty());
}

TEST_F(Sinks, NonzeroAnswerStopsThatNotificationOnly)
{
    rs.Advise(&a);
    rs.Advise(&b);
    rs.Advise(&c);
    // B still logs the Move it stops; only C, registered after it, misses it. The Edit that
    // follows starts again from A and reaches all three.
    b.stopOn = "Move";
    rs.NotifySink(CRowvane::NOTIFY_MOVE, 0);
    rs.NotifySink(CRowvane::NOTIFY_EDIT, 0);
    EXPECT_EQ(log, (Log{"A:Move", "B:Move", "A:Edit", "B:Edit", "C:Edit"}));
}

TEST_F(Sinks, FrozenSinkIsSkippedUntilThawed)
{
    rs.Advise(&a);
    const POSITION posB = rs.Advise(&b);
    rs.FreezeEvents(posB, TRUE);
    rs.NotifySink(CRowvane::NOTIFY_MOVE, 0);
    rs.FreezeEvents(posB, FALSE);
    rs.NotifySink(CRowvane::NOTIFY_EDIT, 0);
    EXPECT_EQ(log, (Log{"A:Move", "A:Edit", "B:Edit"}));
}

TEST_F(Sinks, SinkRegisteredTwiceHearsTwiceWithItsTwoPositions)
{
    // A position names a registration, not a sink object, so advising the same sink twice gives
    // two different positions.
    const POSITION first = rs.Advise(&a);
    const POSITION second = rs.Advise(&a);
    rs.NotifySink(CRowvane::NOTIFY_DELETE, 0);
    EXPECT_EQ(log, (Log{"A:Delete", "A:Delete"}));
    EXPECT_NE(first, second);
    EXPECT_EQ(a.positions, (std::vector<POSITION>{first, second}));
}

TEST_F(Sinks, SinkUnadvisingItselfLeavesTheWalkIntact)
{
    rs.Advise(&a);
    rs.Advise(&b);
    rs.Advise(&c);
    b.actOn = "Move";
    // The action runs while the walk is still inside B's call, so B's entry goes away under the
    // walk, which must go on to C all the same.
    b.action = [this](POSITION pos) { rs.Unadvise(pos); };
    rs.NotifySink(CRowvane::NOTIFY_MOVE, 0);
    rs.NotifySink(CRowvane::NOTIFY_EDIT, 0);
    EXPECT_EQ(log, (Log{"A:Move", "B:Move", "C:Move", "A:Edit", "C:Edit"}));
}

TEST_F(Sinks, SinkUnadvisingTheNextOrClosingDuringTheWalkIsSafe)
{
    rs.Advise(&a);
    const POSITION posB = rs.Advise(&b);
    rs.Advise(&c);
    a.actOn = "Move";
    // B is removed before the walk gets to it. A walk that had fetched B's position before calling
    // A would now step onto an entry that is gone.
    a.action = [&](POSITION) { rs.Unadvise(posB); };
    rs.NotifySink(CRowvane::NOTIFY_MOVE, 0);
    EXPECT_EQ(log, (Log{"A:Move", "C:Move"}));

    log.clear();
    // Close runs inside A's Move and starts a walk of its own, which reaches A and C, B having
    // been removed above. It then ends the registrations, so the outer Move never gets to C and
    // the later Edit finds nobody. A does not close again on hearing Close, since actOn is still
    // "Move".
    a.action = [this](POSITION) { rs.Close(); };
    rs.NotifySink(CRowvane::NOTIFY_MOVE, 0);
    rs.NotifySink(CRowvane::NOTIFY_EDIT, 0);
    EXPECT_EQ(log, (Log{"A:Move", "A:Close", "C:Close"}));
}

TEST_F(Sinks, DefaultSinkNeverStopsANotification)
{
    // Registered ahead of A, so a nonzero answer from it would show as a missing entry of A.
    rs.Advise(&quiet);
    rs.Advise(&a);
    rs.NotifySink(CRowvane::NOTIFY_MOVE, 0);
    rs.NotifySink(CRowvane::NOTIFY_FORMATCHANGED, 255);
    EXPECT_EQ(log, (Log{"A:Move", "A:FormatChanged255"}));
}

TEST_F(Sinks, FormatSettersNotifyTheirCodes)
{
    rs.Advise(&a);
    // Both setters return the previous setting, here the defaults. Each then sends FormatChanged
    // with its own code: 255 for the decimal digits, 254 for the date format.
    EXPECT_EQ(rs.SetDecimalDigits(4), 2);
    EXPECT_STREQ(rs.SetDateFormat("%Y"), "%d/%m/%Y %H:%M");
    EXPECT_EQ(log, (Log{"A:FormatChanged255", "A:FormatChanged254"}));
    EXPECT_EQ(rs.Fields()[0].GetDecimalDigits(), 4);
    EXPECT_EQ(rs.Params().SetDecimalDigits(2), 2);  // the parameter row keeps its settings
}

TEST_F(Sinks, DestroyingARecordsetSendsClose)
{
    // Held by pointer so that destruction happens at reset(), before the log is compared. The
    // recordset was never opened, and Close is sent even so.
    auto owned = std::make_unique<CRowvane>();
    owned->Advise(&a);
    owned.reset();
    EXPECT_EQ(log, (Log{"A:Close"}));
}

// What Open, Close, ReOpen, Requery and the editing operations send.
class SinkTraffic : public dbtest::DbEngineTest {
protected:
    void SetUp() override
    {
        dbtest::DbEngineTest::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check the
        // table would be created for a test that is not to run.
        if (IsSkipped())
            return;
        table = Table("sinks");
        Exec("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, name VARCHAR(20))");
        Exec("INSERT INTO " + table + " VALUES (1, 'one')");
        Exec("INSERT INTO " + table + " VALUES (2, 'two')");
    }
    // The clause is appended as it stands, so it must begin with a space.
    std::string Select(const std::string& where = "") { return "SELECT id, name FROM " + table + where; }

    std::string table;
    Log log;
    LogSink a{log, "A"};
};

TEST_P(SinkTraffic, OpenNotifiesOpenThenMoveOnlyWithARow)
{
    CRowvane rs(&m_db);
    rs.Advise(&a);
    rs.Open(CRecordset::forwardOnly, Select().c_str(), CRecordset::readOnly);
    EXPECT_EQ(log, (Log{"A:Open", "A:Move"}));
    rs.Close();

    log.clear();
    // Close ended the first registration, so A has to be advised again to hear the second Open.
    // Both ids are below 5, so there is no first row and no Move follows.
    rs.Advise(&a);
    rs.Open(CRecordset::forwardOnly, Select(" WHERE id > 5").c_str(), CRecordset::readOnly);
    EXPECT_EQ(log, (Log{"A:Open"}));
}

TEST_P(SinkTraffic, CloseEndsEveryRegistration)
{
    CRowvane rs(&m_db);
    rs.Advise(&a);
    rs.Open(CRecordset::forwardOnly, Select().c_str(), CRecordset::readOnly);
    rs.Close();
    rs.Open(CRecordset::forwardOnly, Select().c_str(), CRecordset::readOnly);
    // This move would add an "A:Move" after "A:Close" if the registration had come back with the
    // second Open.
    rs.MoveNext();
    EXPECT_EQ(log, (Log{"A:Open", "A:Move", "A:Close"}));
}

TEST_P(SinkTraffic, FreezeBeforeOpenOutlastsTheOpen)
{
    CRowvane rs(&m_db);
    const POSITION pos = rs.Advise(&a);
    // The freeze is kept with the registration while the recordset is still closed, and Open does
    // not lift it. What was sent meanwhile is lost, not delivered on thawing.
    rs.FreezeEvents(pos, TRUE);
    rs.Open(CRecordset::forwardOnly, Select().c_str(), CRecordset::readOnly);
    EXPECT_TRUE(log.empty());
    rs.FreezeEvents(pos, FALSE);
    rs.MoveNext();
    EXPECT_EQ(log, (Log{"A:Move"}));
}

TEST_P(SinkTraffic, ReOpenOfOpenRecordsetDropsSinksAfterClose)
{
    // This constructor opens the recordset, so ReOpen has to close it first. That Close drops A,
    // which is why the Open and Move that follow go unheard.
    CRowvane rs(&m_db, Select().c_str());
    rs.Advise(&a);
    rs.ReOpen(&m_db);
    EXPECT_EQ(log, (Log{"A:Close"}));
    EXPECT_TRUE(rs.IsOpen());
}

TEST_P(SinkTraffic, RequeryNotifiesMoveBeforeRequery)
{
    CRowvane rs(&m_db);
    rs.Open(CRecordset::forwardOnly, Select().c_str(), CRecordset::readOnly);
    // Advised after Open, so the log holds only what Requery sends.
    rs.Advise(&a);
    rs.Requery();
    EXPECT_EQ(log, (Log{"A:Move", "A:Requery"}));
}

TEST_P(SinkTraffic, EditingOperationsNotifyInTurn)
{
    CRowvane rs(&m_db);
    rs.Open(CRecordset::snapshot, Select(" ORDER BY id").c_str(), CRecordset::none);
    rs.Advise(&a);
    // None of these steps sends a Move, not even Delete. The first Edit is abandoned and the
    // second saved, which gives the two different endings in the log.
    rs.AddNew();
    rs.Field(0) = 3;
    rs.Field(1) = "three";
    rs.Update();
    rs.Edit();
    rs.CancelUpdate();
    rs.Edit();
    rs.Field(1) = "uno";
    rs.Update();
    rs.Delete();
    EXPECT_EQ(log, (Log{"A:AddNew", "A:Update", "A:Edit", "A:CancelUpdate", "A:Edit", "A:Update", "A:Delete"}));
}

TEST_P(SinkTraffic, OtherMoveFailureReachesTheCallerUnheard)
{
    CRowvane rs(&m_db);
    rs.Open(CRecordset::forwardOnly, Select().c_str(), CRecordset::readOnly);
    rs.Advise(&a);
    try {
        rs.MovePrev();
        FAIL() << "a forward-only recordset moved back";
    } catch (CDBException* e) {
        // Eleven characters cover "State:HY106" exactly; the native code and origin text after it
        // depend on the driver and are not compared.
        EXPECT_EQ(std::strncmp(e->m_strStateNativeOrigin, "State:HY106", 11), 0);
        e->Delete();
    }
    EXPECT_TRUE(log.empty());
}

// ReOpen before any Open: the default SQL, forward-only and read-only; the
// sinks stay registered. The second constructor's arguments are repeated.
class DefaultQuery : public CRowvane {
public:
    using CRowvane::CRowvane;
    // To be set after construction and before ReOpen, which asks GetDefaultSQL for it. The
    // constructor that takes only the database leaves the recordset closed, so there is time for
    // that.
    std::string sql;
    CString GetDefaultSQL() override { return sql.c_str(); }
};

TEST_P(SinkTraffic, ReOpenRepeatsTheSavedArguments)
{
    DefaultQuery rs(&m_db);
    rs.sql = Select(" WHERE id = ?L");
    // Fills the ?L marker and must be set before ReOpen runs the query; id 2 selects the row named
    // "two".
    rs.Param(0) = 2;
    rs.Advise(&a);
    rs.ReOpen(&m_db);
    EXPECT_EQ(log, (Log{"A:Open", "A:Move"}));
    EXPECT_EQ(rs.m_nOpenType, static_cast<UINT>(CRecordset::forwardOnly));
    EXPECT_EQ(rs.m_dwOptions, static_cast<DWORD>(CRecordset::readOnly));
    EXPECT_STREQ(rs.Field(1), "two");

    CRowvane direct(&m_db, Select(" ORDER BY id").c_str());
    EXPECT_EQ(direct.m_dwOptions, 0x2024u);
    // The options must come out as the constructor left them, not as the plain readOnly that a
    // recordset never opened gets above.
    direct.ReOpen(&m_db);
    EXPECT_EQ(direct.m_nOpenType, static_cast<UINT>(CRecordset::forwardOnly));
    EXPECT_EQ(direct.m_dwOptions, 0x2024u);
    EXPECT_STREQ(direct.Field(1), "one");
}

DBTEST_ENGINES(SinkTraffic);

}  // namespace
