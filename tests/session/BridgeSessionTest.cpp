/*
 * Tests BridgeSession over a hub of simulated bridges: opening a bridge, segment transactions and
 * script lines turned into LineResult text, fault kinds, scan and control settings, repeat and
 * burst capture, removal, interrupts, several sessions at once and firmware upgrade. Errors come
 * back as SessionError values that are false when nothing failed, which is why success is asserted
 * with ASSERT_FALSE and EXPECT_FALSE. The fixture owns the platform, the hub and a session on the
 * first free bridge.
 */
#include "session/BridgeSession.h"
#include "firmware/FirmwareImageWriter.h"
#include "session/BridgeHub.h"
#include "sim/SimFirmware.h"
#include "sim/SimPlatform.h"

#include "support/QtPrinters.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Each int is cut to one byte, so byte values can be written as plain literals.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

// Simulated bridges without latency, a hub over them and a session on the first.
class SessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sim.addBridges(2);
        for (SimDevice* d : sim.devices())
            d->setReplyLatencyMs(0);
        hub = std::make_unique<BridgeHub>(sim);
        // Enumeration has to finish before the session is made, since the session picks from the
        // hub's bridges.
        ASSERT_TRUE(hub->waitForEnumeration());
        session = std::make_unique<BridgeSession>(*hub);
        ASSERT_FALSE(session->waitReady());
    }
    void TearDown() override
    {
        // The session is built on the hub, so it is destroyed first.
        session.reset();
        hub.reset();
    }

    SimPlatform sim;
    std::unique_ptr<BridgeHub> hub;
    std::unique_ptr<BridgeSession> session;
};

TEST_F(SessionTest, OpensTheFirstBridgeAndKnowsItsVersion)
{
    EXPECT_EQ(session->serial(), QStringLiteral("SIM0001"));
    EXPECT_EQ(session->info().versionText(), QStringLiteral("2.5"));
    EXPECT_EQ(session->connectionText(), QStringLiteral("connected to N=1"));
    const QList<BridgeInfo> list = hub->bridges();
    ASSERT_EQ(list.size(), 2);
    EXPECT_TRUE(list[0].open);
    EXPECT_FALSE(list[1].open);
    // The second bridge is not open, so its version is known only after learnVersions asks it.
    hub->learnVersions(3000);
    EXPECT_EQ(hub->bridges()[1].versionText(), QStringLiteral("2.5"));

    // A session given a serial opens that bridge, while an unknown serial finds none within 100
    // ms.
    BridgeSession wanted(*hub, QStringLiteral("SIM0002"));
    EXPECT_FALSE(wanted.waitReady());
    EXPECT_EQ(wanted.connectionText(), QStringLiteral("connected to N=2"));
    BridgeSession none(*hub, QStringLiteral("NOPE"));
    EXPECT_EQ(none.waitReady(100).kind, SessionError::Kind::NoBridge);
}

TEST_F(SessionTest, SegmentsGiveEachAcknowledgementTheBytesAndTheWindowsText)
{
    SessionError error;
    LineResult w =
        session->transaction({Segment::write(0x50, bytes({0x00, 0x11, 0x22, 0x33}))}, &error);
    EXPECT_FALSE(error) << error.message.toStdString();
    // Address 0x50 appears shifted left, as A0 for a write and A1 for a read; the + after each
    // byte is its acknowledgement.
    EXPECT_EQ(w.text, QStringLiteral("s A0+ 00+ 11+ 22+ 33+ p "));
    ASSERT_EQ(w.segments.size(), 1);
    EXPECT_TRUE(w.segments[0].addressAck);
    EXPECT_EQ(w.segments[0].writeAcks, QList<bool>({true, true, true, true}));
    EXPECT_GE(w.elapsedUs, 0);

    // The false argument leaves out the stop, so the read follows with a repeated start, as the
    // text shows.
    Segment pointer = Segment::write(0x50, bytes({0x01}), false);
    Segment read = Segment::readBytes(0x50, 2);
    read.begin = Segment::Begin::RepeatedStart;
    LineResult r = session->transaction({pointer, read}, &error);
    EXPECT_FALSE(error) << error.message.toStdString();
    // The first written byte 00 was the pointer, so reading from pointer 01 gets 22 and 33.
    EXPECT_EQ(r.text, QStringLiteral("s A0+ 01+ s A1+ 22+ 33+ p "));
    ASSERT_EQ(r.segments.size(), 2);
    EXPECT_TRUE(r.segments[1].restart);
    EXPECT_EQ(r.segments[1].bytesRead, bytes({0x22, 0x33}));
    EXPECT_TRUE(r.ok());

    // Forty bytes each way: one segment, sent as a 32-byte segment and a continuation.
    QByteArray forty(1, char(0x40));
    for (int i = 0; i < 40; ++i)
        forty.append(char(i + 1));
    // The comma expression runs the write and then tests the error it set.
    EXPECT_FALSE((session->transaction({Segment::write(0x50, forty)}, &error), error));
    LineResult long40 = session->transaction({Segment::write(0x50, bytes({0x40}), false),
                                              [] {
                                                  Segment s = Segment::readBytes(0x50, 40);
                                                  s.begin = Segment::Begin::RepeatedStart;
                                                  return s;
                                              }()},
                                             &error);
    EXPECT_FALSE(error) << error.message.toStdString();
    ASSERT_EQ(long40.segments.size(), 2);
    // The read returns the 40 bytes that followed the pointer.
    EXPECT_EQ(long40.segments[1].bytesRead, forty.mid(1));
}

TEST_F(SessionTest, FaultsAreValuesWithTheirKind)
{
    SessionError error;
    LineResult r = session->transaction({Segment::write(0x51, bytes({0x00}))}, &error);
    EXPECT_EQ(error.kind, SessionError::Kind::NotAcknowledged);
    // byte -1 marks that the address itself got no acknowledgement; 0x51 shows as A2.
    EXPECT_EQ(error.byte, -1);
    EXPECT_EQ(error.address, 0x51);
    EXPECT_EQ(r.text, QStringLiteral("s A2- 00- p "));
    EXPECT_FALSE(r.ok());

    // The temperature sensor takes a register pointer but no second data byte.
    sim.bridge(QStringLiteral("SIM0001"))->dropNextReplies(1);
    // The dropped reply makes this read time out, and the next read succeeds, so a timeout leaves
    // the session usable.
    session->transaction({Segment::readBytes(0x48, 2)}, &error);
    EXPECT_EQ(error.kind, SessionError::Kind::Timeout);
    EXPECT_EQ(session->transaction({Segment::readBytes(0x48, 2)}, &error).segments.size(), 1);
    EXPECT_FALSE(error) << error.message.toStdString();

    // 0x80 + 0x10 gives Unsupported rather than a bus fault.
    EXPECT_EQ((session->transaction({Segment::write(0x80 + 0x10, {})}, &error), error.kind),
              SessionError::Kind::Unsupported);

    const BridgeSession::RunResult bad = session->run({"R 48 X", "Q 12", "R 48 X"});
    EXPECT_EQ(bad.error.kind, SessionError::Kind::Syntax);
    EXPECT_EQ(bad.error.line, 2);
    EXPECT_EQ(bad.error.column, 0);
    EXPECT_EQ(bad.lines.size(), 1);
}

TEST_F(SessionTest, RunGivesOneResultPerLineWithTheStatusText)
{
    const BridgeSession::RunResult r =
        session->run({"S A0 00 01 ; set", "W 50 00 +", "01 02", "S A2 00"});
    EXPECT_FALSE(r.error) << r.error.message.toStdString();
    ASSERT_EQ(r.lines.size(), 4);
    EXPECT_EQ(r.lines[0].text, QStringLiteral("s A0+ 00+ 01+ p ; SET"));
    EXPECT_EQ(r.lines[1].text, QStringLiteral("s A0+ 00+ "));
    EXPECT_EQ(r.lines[2].text, QStringLiteral("01+ 02+ p "));
    EXPECT_EQ(r.lines[3].text, QStringLiteral("s A2- 00- p "));
    EXPECT_TRUE(r.lines[0].ok());
    EXPECT_FALSE(r.lines[3].ok());
    EXPECT_TRUE(r.sawFailure);
    // Each result carries its script line, counted from 1.
    EXPECT_EQ(r.lines[2].line, 3);
}

TEST_F(SessionTest, ScanControlAndReset)
{
    SessionError error;
    // scan lists the 7-bit addresses that answered on the simulated bus.
    EXPECT_EQ(session->scan(&error), QList<quint8>({0x48, 0x49, 0x50}));
    EXPECT_FALSE(error);

    EXPECT_FALSE(session->setPower(BridgeControl::Power5V));
    EXPECT_EQ(session->power(), BridgeControl::Power5V);
    EXPECT_TRUE(session->targetPowered());
    EXPECT_FALSE(session->setSpeed(BridgeControl::Speed400K));
    EXPECT_EQ(session->speed(), BridgeControl::Speed400K);
    // reset brings the speed back to 100K and logs RESET Device in the status window.
    EXPECT_FALSE(session->reset());
    EXPECT_EQ(session->speed(), BridgeControl::Speed100K);
    EXPECT_TRUE(session->statusWindow().lines().contains(QStringLiteral("RESET Device")));
}

TEST_F(SessionTest, RepeatIsPulledSampleBySampleWithTheVariablesDecoded)
{
    VariableDefinitions v;
    v.declare(0, QStringLiteral("SINE"), 1);
    session->setVariables(v);
    ASSERT_FALSE(session->startRepeat({"R 49 @0SINE @1SINE"}, 0, -1, 3));
    QList<double> values;
    SessionError error;
    // Samples are pulled one by one until nextSample gives nothing, after three here; x counts
    // samples from 0, and a missing value would show as -1.
    while (const std::optional<CaptureState::Sample> s = session->nextSample(&error)) {
        EXPECT_EQ(s->x, values.size());
        values << s->y[0].value_or(-1);
    }
    EXPECT_FALSE(error) << error.message.toStdString();
    EXPECT_EQ(values, QList<double>({0, 628, 1253}));

    // Stopped early, it leaves the bridge free for the next call.
    ASSERT_FALSE(session->startRepeat({"R 49 @0SINE @1SINE"}));
    ASSERT_TRUE(session->nextSample());
    // After stopRepeat, nextSample is empty and a scan works, so the bridge was released.
    session->stopRepeat();
    EXPECT_FALSE(session->nextSample());
    EXPECT_EQ(session->scan().size(), 3);
}

TEST_F(SessionTest, BurstCapturesRecordsIntoAFile)
{
    QTemporaryDir dir;
    sim.bridge(QStringLiteral("SIM0001"))->setBurstRate(0);
    VariableDefinitions v;
    v.declare(0, QStringLiteral("SINE"), 1);
    session->setVariables(v);
    SessionError error;
    const BridgeSession::BurstResult r = session->burst(
        {"R 49 @0SINE @1SINE"}, 0, dir.filePath(QStringLiteral("c.dat")), 300, 0, &error);
    EXPECT_FALSE(error) << error.message.toStdString();
    EXPECT_GE(r.records, 300);
    EXPECT_EQ(r.lost, 0);
    // Each record is 3 bytes, a status byte plus the two SINE bytes, so the file holds records * 3
    // bytes and the series has one point per record.
    EXPECT_EQ(r.recordBytes, 3);
    EXPECT_EQ(QFile(r.path).size(), r.records * 3);
    EXPECT_EQ(session->capturedSeries(0).count(), r.records);
    EXPECT_EQ(session->capturedSeries(0).y(1), 628);
    EXPECT_TRUE(r.summary.startsWith(QStringLiteral("Ct=")));
    EXPECT_EQ(session->scan().size(), 3);
}

TEST_F(SessionTest, ARemovedBridgeEndsTheOperationAndComesBackWithItsSerial)
{
    SimDevice* bridge = sim.bridge(QStringLiteral("SIM0001"));
    bool removed = false;
    QObject::connect(session.get(), &BridgeSession::bridgeRemoved, [&] { removed = true; });
    VariableDefinitions v;
    v.declare(0, QStringLiteral("SINE"), 1);
    session->setVariables(v);
    ASSERT_FALSE(session->startRepeat({"R 49 @0SINE @1SINE"}));
    ASSERT_TRUE(session->nextSample());
    // The check runs while the session waits. It unplugs the bridge and returns false, so the wait
    // ends by removal, not by interruption.
    session->setInterruptCheck([&] {
        bridge->unplug();
        return false;
    });
    SessionError error;
    while (session->nextSample(&error)) {
    }
    EXPECT_EQ(error.kind, SessionError::Kind::BridgeRemoved);
    EXPECT_TRUE(removed);
    session->setInterruptCheck({});
    // With the bridge gone nothing is open, and plugging it back lets waitReady reopen it by its
    // serial.
    EXPECT_EQ((session->scan(&error), error.kind), SessionError::Kind::NoBridge);

    bridge->plug();
    EXPECT_FALSE(session->waitReady());
    EXPECT_EQ(session->scan().size(), 3);
}

TEST_F(SessionTest, AnInterruptEndsAWaitAndLeavesTheBridgeUsable)
{
    sim.bridge(QStringLiteral("SIM0001"))->setReplyLatencyMs(5);
    int asked = 0;
    // With 5 ms latency the scan has to wait, and the second check stops it before all three
    // devices are found.
    session->setInterruptCheck([&] { return ++asked >= 2; });
    SessionError error;
    const QList<quint8> found = session->scan(&error);
    EXPECT_EQ(error.kind, SessionError::Kind::Interrupted);
    EXPECT_LT(found.size(), 3);
    session->setInterruptCheck({});
    // Once the check is cleared, the same session scans all three, so an interrupt does not leave
    // the bridge busy.
    EXPECT_EQ(session->scan(&error).size(), 3);
}

TEST_F(SessionTest, TwoSessionsOnTwoBridgesAtOnce)
{
    // The first bridge is already open, so this session takes SIM0002.
    BridgeSession second(*hub);
    ASSERT_FALSE(second.waitReady());
    EXPECT_EQ(second.serial(), QStringLiteral("SIM0002"));
    SessionError error;
    // Each session writes a different byte at 00 of its own bridge's device 0x50, and each
    // read-back gets that bridge's own value.
    session->transaction({Segment::write(0x50, bytes({0x00, 0xAA}))}, &error);
    second.transaction({Segment::write(0x50, bytes({0x00, 0xBB}))}, &error);
    Segment p = Segment::write(0x50, bytes({0x00}), false);
    Segment r = Segment::readBytes(0x50, 1);
    r.begin = Segment::Begin::RepeatedStart;
    EXPECT_EQ(session->transaction({p, r}).segments[1].bytesRead, bytes({0xAA}));
    EXPECT_EQ(second.transaction({p, r}).segments[1].bytesRead, bytes({0xBB}));
    // A third session finds no free bridge and waits for one.
    BridgeSession third(*hub);
    EXPECT_EQ(third.waitReady(100).kind, SessionError::Kind::NoBridge);
}

TEST_F(SessionTest, UpgradeKeepsTheGatesAndReportsProgress)
{
    QTemporaryDir dir;
    const QString newer = dir.filePath(QStringLiteral("new.hex"));
    const QString older = dir.filePath(QStringLiteral("old.hex"));
    QString text;
    ASSERT_TRUE(FirmwareImageWriter({2, 6}).writeFile(newer, text));
    ASSERT_TRUE(FirmwareImageWriter({2, 4}).writeFile(older, text));

    // An older image asks first; nobody answers a program's session, so it is refused.
    const SessionError refused = session->upgrade(older);
    EXPECT_EQ(refused.kind, SessionError::Kind::Refused) << refused.message.toStdString();

    int last = 0;
    int calls = 0;
    const SessionError e = session->upgrade(newer, [&](int position) {
        last = position;
        ++calls;
    });
    EXPECT_FALSE(e) << e.message.toStdString();
    // The last progress position of 179 and more than 100 calls show that progress is reported all
    // the way through; afterwards the session reconnects and reads the new version.
    EXPECT_EQ(last, 179);
    EXPECT_GT(calls, 100);
    EXPECT_FALSE(session->waitReady());
    EXPECT_EQ(session->info().versionText(), QStringLiteral("2.6"));
}

// Each thread opens its own hub and session on its own platform and runs at the same time.
TEST(SessionThreads, SessionsOnTwoThreadsRunAtOnce)
{
    // Counts the threads whose write and read pairs all matched; both must succeed.
    std::atomic<int> ok{0};
    auto work = [&](int seed) {
        QEventLoop dispatcher; // gives this thread an event dispatcher
        SimPlatform sim;
        sim.addBridges(1);
        BridgeHub hub(sim);
        BridgeSession s(hub);
        // A thread whose session fails to open returns without counting.
        if (s.waitReady())
            return;
        bool good = true;
        for (int i = 0; i < 50 && good; ++i) {
            SessionError e;
            s.transaction({Segment::write(0x50, bytes({0x00, seed + i}))}, &e);
            Segment p = Segment::write(0x50, bytes({0x00}), false);
            Segment r = Segment::readBytes(0x50, 1);
            r.begin = Segment::Begin::RepeatedStart;
            // value(1) gives an empty Segment if the read segment is missing, so the comparison
            // fails instead of indexing out of range. The seeds 0x10 and 0x80 plus up to 49 stay
            // within one byte and never overlap.
            good = !e && s.transaction({p, r}, &e).segments.value(1).bytesRead == bytes({seed + i});
        }
        if (good)
            ++ok;
    };
    std::thread a(work, 0x10);
    std::thread b(work, 0x80);
    a.join();
    b.join();
    EXPECT_EQ(ok, 2);
}

} // namespace
