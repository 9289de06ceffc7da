/*
 * Drives burst captures end to end through the model on one simulated fast bridge. The tests check
 * the request sent, the capture file, its read-back into the file tab and chart, the action states
 * and the error paths. SetUp points the capture at a file in the test's directory. capture() puts
 * a line under the caret, starts the capture and waits until enough records arrive. Stop or Reset
 * ends the capture and triggers the read-back, so most checks on records, lines and points come
 * after it. A last test checks the rate and summary helpers on their own.
 */
#include "script/BurstCapture.h"
#include "data/TVarType.h"
#include "support/ModelFixture.h"

#include <QFile>
#include <QTimer>

namespace {

// Status line expected exactly once when the start request gets no burst report after its resends.
const QString CantStart = QStringLiteral(" Error - can't start Burst mode");

class BurstCaptureTest : public ModelFixture
{
protected:
    // Returns on a fatal startup failure so the file path is never set on a model that did not
    // come up.
    void SetUp() override
    {
        startWithOneFastBridge();
        if (HasFatalFailure())
            return;
        burst().setFilePath(capturePath());
    }

    BurstCapture& burst() { return model->burst(); }
    QString capturePath() const { return dir.filePath(QStringLiteral("capture.dat")); }
    // Gives an empty array when the file cannot be opened, so a missing file reads as size 0.
    QByteArray captureFile() const
    {
        QFile f(capturePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Point count of the chart series for the given variable slot.
    int points(int variable = 0) { return int(model->chart().series(variable).count()); }

    // Starts a capture on the caret line and waits for at least records records.
    bool capture(const QString& line, qint64 records = 1)
    {
        editor.setLines({QStringLiteral("; other line"), line});
        editor.setCaret({1, 0});
        // Clearing the log before the start lets each test count only the requests this capture
        // sends.
        firmware().clearLog();
        model->AcSendSpeedExecute();
        // Fails at once if the start did not set BurstRunning; with records 0 the wait is met
        // immediately, which tests use for captures that stream nothing.
        return model->execution().BurstRunning &&
               waitFor([&] { return burst().recordsReceived() >= records; });
    }
    void declare(const QString& name, quint8 type)
    {
        // Slot 0 gets the variable, the list scrolls to the top and slot 0 goes on the chart, so
        // series(0) receives the decoded values.
        model->variables().declare(0, name, type);
        model->variables().Scroll = 0;
        model->chart().putOnChart(0);
    }
};

TEST_F(BurstCaptureTest, TheCaretLinesFirstTransactionBecomesABurstRead)
{
    struct Case
    {
        const char* line;
        const char* request; // as the bridge logs it
        int n;
    };
    // n is the data bytes per record; a record is n + 1 bytes because a status byte leads it, as
    // the tab lines starting with 01 show.
    const Case cases[] = {
        {"R 48 X X X", "0B 43 48", 3},
        {"S 91", "0B 41 48", 1},             // a read with no slot still reads one byte
        {"W 48 00 01", "0B 42 48", 2},       // forced to a read, the data not sent
        {"W 48 00 R 48 X X", "0B 41 48", 1}, // only the first transaction counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Waiting for 100 records gives a file with several whole reports to check.
        ASSERT_TRUE(capture(QString::fromLatin1(c.line), 100));
        model->AcStopExecute();
        EXPECT_EQ(burst().BurstDataCount(), c.n);
        // A poll tick that falls before the first burst report resends the request.
        const qsizetype requests = firmware().log().count(QString::fromLatin1(c.request));
        EXPECT_GE(requests, 1);
        EXPECT_LE(requests, 3);
        EXPECT_TRUE(firmware().log().contains(QStringLiteral("00 00"))) << "the burst end";
        const QByteArray file = captureFile();
        // A report carries as many whole records as fit in 63 bytes: for n = 3 that is 63 / 4 = 15
        // records, so the file size must be a multiple of 60.
        const int recordsPerReport = 63 / (c.n + 1);
        EXPECT_EQ(file.size() % (recordsPerReport * (c.n + 1)), 0) << "whole reports only";
        EXPECT_EQ(file.size(), burst().records() * (c.n + 1));
        EXPECT_GE(burst().records(), 100);
        // Asserted so that line(0) below is never read from an empty tab.
        ASSERT_EQ(burst().fileTab().lineCount(), burst().records());
        // Each byte shows as two hex digits and a space, so a record of n + 1 bytes gives 3 * (n +
        // 1) characters, e.g. 12 for n = 3.
        EXPECT_EQ(burst().fileTab().line(0).size(), 3 * (c.n + 1));
        EXPECT_TRUE(burst().fileTab().line(0).startsWith(QStringLiteral("01 ")));
    }
    // Checked after the loop, so this applies to the last case's request.
    EXPECT_EQ(burst().BurstRequest().Count & BurstFlag, BurstFlag);
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(BurstCaptureTest, ALineThatReadsMoreThanARecordHoldsIsToldSoAndStillRecorded)
{
    // 40 bytes in one read: the line's first segment holds 32 of them.
    QString line = QStringLiteral("R 49");
    for (int i = 0; i < 40; ++i)
        line += QStringLiteral(" X");
    ASSERT_TRUE(capture(line, 50));
    model->AcStopExecute();
    // The data count is capped at 32, so each record is 33 bytes with its status byte, which the
    // file size check relies on.
    EXPECT_EQ(burst().BurstDataCount(), 32);
    EXPECT_TRUE(status.lines().contains(
        QStringLiteral(" Warning - burst records hold 32 of the 40 bytes the line reads")))
        << status.lines().join('|').toStdString();
    EXPECT_GE(burst().records(), 50);
    EXPECT_EQ(captureFile().size(), burst().records() * 33);
}

TEST_F(BurstCaptureTest, WhileItRunsOnlyStopAndResetAreEnabledAndTheViewsAreHidden)
{
    // Stale content in the file tab and chart before the start lets the test see that starting
    // clears both.
    burst().fileTab().appendRecords(QByteArray("\x01\x02", 2), 2);
    model->chart().series(0).append(0, 1);
    ASSERT_TRUE(capture(QStringLiteral("R 49 X X")));
    EXPECT_EQ(model->panel(2), QStringLiteral("wait..."));
    const ActionStates& a = model->actions();
    // During the capture, sending, repeating, listing and choosing a file are disabled, while the
    // editor stays writable.
    EXPECT_FALSE(a.Send || a.SendRepeat || a.List || a.ToFile);
    EXPECT_TRUE(a.Stop && a.Reset);
    EXPECT_FALSE(a.EditorReadOnly);
    EXPECT_FALSE(model->chart().isShown());
    EXPECT_FALSE(burst().fileTab().isShown());
    EXPECT_EQ(burst().fileTab().lineCount(), 0);
    EXPECT_EQ(points(), 0) << "the series are cleared at the start";
    EXPECT_EQ(model->chart().bottomAxisTitle(), QStringLiteral("samples count"));

    model->AcStopExecute();
    EXPECT_FALSE(model->execution().BurstRunning);
    EXPECT_TRUE(model->chart().isShown());
    EXPECT_TRUE(burst().fileTab().isShown());
    EXPECT_TRUE(model->actions().ToFile);
    // After Stop, panel 2 carries the summary with the record count and a rate, in the format the
    // summary test checks exactly.
    EXPECT_TRUE(model->panel(2).startsWith(QStringLiteral("Ct=%1 Rate=").arg(burst().records())));
    EXPECT_TRUE(model->panel(2).endsWith(QStringLiteral(" smp/s")));
    // The poll timer takes over again.
    firmware().clearLog();
    EXPECT_TRUE(waitFor([&] { return firmware().log().contains(QStringLiteral("03 02 80")); }));
}

TEST_F(BurstCaptureTest, RecordsAreDecodedIntoTheSeriesInFileOrderWithNoneLost)
{
    // Each record carries its running number: TEMP, an int over both bytes, counts up.
    firmware().setBurstCounter(true);
    sim.devices().first()->setBurstRate(0);
    declare(QStringLiteral("TEMP"), vtInt);
    ASSERT_TRUE(capture(QStringLiteral("R 48 @TEMP @1TEMP"), 20000));
    EXPECT_TRUE(burst().BurstRequest().IsVariable[1] && burst().BurstRequest().IsVariable[2]);
    EXPECT_EQ(burst().BurstRequest().VariableRef[1], 0);
    EXPECT_EQ(burst().BurstRequest().VariableRef[2], 1);
    model->AcStopExecute();

    // The records read back must equal those received and may not exceed what the simulated
    // firmware streamed.
    const qint64 records = burst().records();
    EXPECT_EQ(records, burst().recordsReceived());
    EXPECT_LE(quint64(records), firmware().burstRecordsStreamed());
    ASSERT_EQ(points(), records);
    const ChartSeries& s = model->chart().series(0);
    qint64 wrong = 0;
    // The counter is 16 bits, so y wraps and record 65536 shows 0 again; x is the sample index
    // because the axis counts samples.
    for (qint64 j = 0; j < records; ++j)
        if (s.y(j) != double(j % 65536) || s.x(j) != double(j))
            ++wrong;
    EXPECT_EQ(wrong, 0);
    // Record 258 is 0x0102, so its line shows status 01 followed by 02 and 01: TEMP takes its low
    // byte first.
    EXPECT_EQ(burst().fileTab().line(258), QStringLiteral("01 02 01 "));
    EXPECT_EQ(burst().unwrittenReports(), 0);
}

TEST_F(BurstCaptureTest, InTimeModePointsAreSpreadOverTheElapsedTime)
{
    declare(QStringLiteral("SINE"), vtInt);
    // AxisX set to true switches the bottom axis to time, as the title checks show.
    model->variables().AxisX = true;
    ASSERT_TRUE(capture(QStringLiteral("R 49 @SINE @1SINE"), 500));
    EXPECT_EQ(model->chart().bottomAxisTitle(), QStringLiteral("time, ms"));
    model->AcStopExecute();
    const ChartSeries& s = model->chart().series(0);
    ASSERT_GT(s.count(), 2);
    // The step is ElapsedMs over the point count, passed through float. The exact comparison
    // therefore holds only if the chart spaces points with the same single-precision step, putting
    // the last point at count - 1 steps.
    const double step = double(float(double(model->capture().ElapsedMs) / double(s.count())));
    EXPECT_DOUBLE_EQ(s.x(s.count() - 1), double(s.count() - 1) * step);
    EXPECT_EQ(model->chart().bottomAxisTitle(), QStringLiteral("time, ms"));
    // The panel text must match the summary built from the point count and the elapsed time.
    EXPECT_EQ(model->panel(2), BurstCapture::summary(s.count(), model->capture().ElapsedMs));
}

TEST_F(BurstCaptureTest, ATrailingPartialRecordIsIgnored)
{
    // The bridge does not stream: the test writes the file itself while the capture runs.
    firmware().setBurstSupported(false);
    // Both sizes give 250 records of 4 bytes: 1000 bytes divide exactly, and the 1001st byte
    // starts a record that never completes and is dropped.
    for (const int size : {1000, 1001}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(capture(QStringLiteral("R 48 X X X"), 0));
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i)
            bytes[i] = char(i % 4 == 0 ? 0x01 : i / 4 + i % 4);
        // The first record is set by hand so the first tab line is known exactly.
        bytes.replace(0, 4, QByteArray("\x01\x12\x34\x56", 4));
        {
            QFile f(capturePath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
            f.write(bytes);
        }
        model->AcStopExecute();
        // Getting 250 on the second pass too shows that the second capture did not keep the first
        // pass's bytes in the file.
        EXPECT_EQ(burst().records(), 250);
        ASSERT_EQ(burst().fileTab().lineCount(), 250);
        EXPECT_EQ(burst().fileTab().line(0), QStringLiteral("01 12 34 56 "));
        EXPECT_EQ(burst().fileTab().line(burst().fileTab().lineCount() - 1),
                  QStringLiteral("01 FA FB FC "));
    }
}

TEST_F(BurstCaptureTest, NoBurstReportGivesTheErrorAfterTwoResendsAndAnEmptyCapture)
{
    firmware().setBurstSupported(false);
    ASSERT_TRUE(capture(QStringLiteral("R 48 X X X"), 0));
    EXPECT_TRUE(burst().BurstStartPending());
    ASSERT_TRUE(waitFor([&] { return status.lines().contains(CantStart); }));
    // The three requests are the first send and two resends; no more follow once the error is
    // shown.
    EXPECT_EQ(firmware().log().count(QStringLiteral("0B 43 48")), 3);
    EXPECT_EQ(burst().BurstStartTries(), 3);
    EXPECT_FALSE(burst().BurstStartPending());
    EXPECT_TRUE(burst().startFailed());
    // BurstRunning stays set after the failed start until the user stops.
    EXPECT_TRUE(model->execution().BurstRunning) << "until Stop";

    model->AcStopExecute();
    // Nothing was captured, so the summary shows zero records and a zero rate.
    EXPECT_EQ(model->panel(2), QStringLiteral("Ct=0 Rate=0 smp/s"));
    EXPECT_EQ(status.lines().count(CantStart), 1);
    // Polling again, and no request after Stop.
    firmware().clearLog();
    ASSERT_TRUE(waitFor([&] { return firmware().log().contains(QStringLiteral("03 02 80")); }));
    EXPECT_EQ(firmware().log().count(QStringLiteral("0B 43 48")), 0);
}

TEST_F(BurstCaptureTest, StopBeforeTheRetriesRanOutSendsNoFurtherRequest)
{
    firmware().setBurstSupported(false);
    ASSERT_TRUE(capture(QStringLiteral("R 48 X"), 0));
    model->AcStopExecute();
    firmware().clearLog();
    // Waiting for three poll lines gives any pending resend time to appear, so seeing none means
    // Stop cancelled them before the error could show.
    ASSERT_TRUE(waitFor([&] { return firmware().log().count(QStringLiteral("03 02 80")) >= 3; }));
    EXPECT_EQ(firmware().log().count(QStringLiteral("0B 41 48")), 0);
    EXPECT_FALSE(status.lines().contains(CantStart));
}

TEST_F(BurstCaptureTest, TheLabelNoneDisablesToFileEntirely)
{
    // With the path none, starting does nothing: the stale tab content, the panel text and the
    // views stay as they were.
    burst().setFilePath(QStringLiteral("none"));
    burst().fileTab().appendRecords(QByteArray("\x01\x02", 2), 2);
    model->setPanel(2, QStringLiteral("before"));
    editor.setLines({QStringLiteral("R 48 X")});
    firmware().clearLog();
    model->AcSendSpeedExecute();
    EXPECT_FALSE(model->execution().BurstRunning);
    EXPECT_EQ(model->panel(2), QStringLiteral("before"));
    EXPECT_EQ(burst().fileTab().lineCount(), 1);
    EXPECT_EQ(burst().fileTab().line(0), QStringLiteral("01 02 "));
    EXPECT_TRUE(burst().fileTab().isShown());
    EXPECT_FALSE(firmware().log().contains(QStringLiteral("0B 41 48")));
}

TEST_F(BurstCaptureTest, ALineThatGivesNoTransactionUndoesTheStart)
{
    for (const QString& line : {QStringLiteral("R 48 QQ"), QStringLiteral("; comment only")}) {
        SCOPED_TRACE(line.toStdString());
        // Boxes are cleared on each pass, so the size checked after the loop belongs to the last
        // line, the comment; the syntax-error line does show a box, as the next test checks.
        ui.boxes.clear();
        capture(line, 0);
        EXPECT_FALSE(model->execution().BurstRunning);
        // A start that finds no transaction restores the idle state: ToFile is enabled, the panel
        // is empty, the views are shown and no request is sent.
        EXPECT_TRUE(model->actions().ToFile);
        EXPECT_TRUE(model->panel(2).isEmpty());
        EXPECT_TRUE(model->chart().isShown());
        EXPECT_TRUE(burst().fileTab().isShown());
        EXPECT_FALSE(firmware().log().contains(QStringLiteral("0B 41 48")));
    }
    ASSERT_EQ(ui.boxes.size(), 0) << "the comment line shows no box";
}

TEST_F(BurstCaptureTest, ASyntaxErrorShowsTheCompilersBox)
{
    capture(QStringLiteral("R 48 QQ"), 0);
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes.first().text, QStringLiteral("Syntax ERROR"));
    EXPECT_FALSE(model->execution().BurstRunning);
}

TEST_F(BurstCaptureTest, FileErrorsShowABoxAndLeaveTheProgramIdle)
{
    // Cannot be created.
    burst().setFilePath(dir.filePath(QStringLiteral("missing/folder/capture.dat")));
    capture(QStringLiteral("R 48 X"), 0);
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes.last().text.startsWith(QStringLiteral("Cannot create the capture file")));
    EXPECT_EQ(ui.boxes.last().caption, QStringLiteral("Error"));
    EXPECT_FALSE(model->execution().BurstRunning);
    EXPECT_FALSE(firmware().log().contains(QStringLiteral("0B 41 48")));
    EXPECT_TRUE(model->chart().isShown() && burst().fileTab().isShown());
    EXPECT_TRUE(model->actions().ToFile);

    // Gone by the time of the read-back.
    burst().setFilePath(capturePath());
    ASSERT_TRUE(capture(QStringLiteral("R 48 X"), 10));
    // Removing the file while the capture runs makes the read-back at Stop fail to open it, which
    // gives the second box and sets fileFailed.
    ASSERT_TRUE(QFile::remove(capturePath()));
    model->AcStopExecute();
    ASSERT_EQ(ui.boxes.size(), 2);
    EXPECT_TRUE(ui.boxes.last().text.startsWith(QStringLiteral("Cannot open the capture file")));
    EXPECT_TRUE(burst().fileFailed());
    EXPECT_FALSE(model->execution().BurstRunning);
    EXPECT_TRUE(model->chart().isShown() && burst().fileTab().isShown());
    EXPECT_TRUE(model->actions().ToFile);
}

TEST_F(BurstCaptureTest, ReportsThatCannotBeWrittenAreCountedAndReportedAtStop)
{
    // /dev/full opens but every write to it fails for lack of space, so each report the bridge
    // sends goes unwritten.
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    burst().setFilePath(QStringLiteral("/dev/full"));
    sim.devices().first()->setBurstRate(0);
    ASSERT_TRUE(capture(QStringLiteral("R 48 X X X"), 3000));
    model->AcStopExecute();
    // With three data bytes a report holds 63 / 4 = 15 records, so the records received divided by
    // 15 gives the reports that arrived.
    const qint64 reports = burst().recordsReceived() / 15;
    EXPECT_EQ(burst().unwrittenReports(), reports);
    EXPECT_TRUE(status.lines().contains(
        QStringLiteral(" Error - %1 burst reports could not be written to /dev/full; it holds 0 "
                       "whole records")
            .arg(reports)));
    // The device file holds no records, so the summary counts zero.
    EXPECT_EQ(model->panel(2), QStringLiteral("Ct=0 Rate=0 smp/s"));
    EXPECT_GE(ui.beeps, 1) << "closing failed";
}

TEST_F(BurstCaptureTest, ResetDuringACaptureStopsAndReadsItBackFirst)
{
    ASSERT_TRUE(capture(QStringLiteral("R 49 X X"), 100));
    // Reset during a capture first stops it and reads the file back, so records and tab lines
    // match, and only then resets the device.
    model->AcResetExecute();
    EXPECT_FALSE(model->execution().BurstRunning);
    EXPECT_GE(burst().records(), 100);
    EXPECT_EQ(burst().fileTab().lineCount(), burst().records());
    EXPECT_EQ(model->panel(2), QStringLiteral("reset device"));
    EXPECT_TRUE(status.lines().contains(QStringLiteral("RESET Device")));
    ASSERT_TRUE(waitFor([&] { return firmware().log().contains(QStringLiteral("19 00")); }));
    const QStringList log = firmware().log();
    ASSERT_TRUE(log.contains(QStringLiteral("00 00")));
    // The burst end 00 00 has to be logged before 19 00, the line the test waits for after Reset.
    EXPECT_LT(log.indexOf(QStringLiteral("00 00")), log.indexOf(QStringLiteral("19 00")));
    // Three bytes per record: the status byte and the two data bytes of R 49 X X.
    EXPECT_EQ(captureFile().size(), burst().records() * 3) << "the file stays on disk";
    EXPECT_TRUE(model->actions().ToFile);
}

TEST_F(BurstCaptureTest, FileNameButtonAndClear)
{
    // Only one reply is queued, so the second click finds none and acts as a cancelled dialog that
    // keeps the label; fileLabel shows just the name, while filePath keeps the full path.
    ui.fileReplies = {dir.filePath(QStringLiteral("sub/chosen.dat"))};
    burst().Button1Click();
    ASSERT_EQ(ui.fileRequests.size(), 1);
    const UiPort::FileRequest& r = ui.fileRequests.first();
    EXPECT_EQ(r.mode, UiPort::FileMode::Save);
    EXPECT_EQ(r.initialName, QStringLiteral("IIChighSpeed"));
    EXPECT_EQ(r.defaultSuffix, QStringLiteral("dat"));
    EXPECT_EQ(r.filters,
              (QStringList{QStringLiteral("IIC files|*.dat"), QStringLiteral("All files|*.*")}));
    EXPECT_TRUE(r.confirmOverwrite);
    EXPECT_EQ(burst().fileLabel(), QStringLiteral("chosen.dat"));
    EXPECT_EQ(burst().filePath(), dir.filePath(QStringLiteral("sub/chosen.dat")));

    burst().Button1Click(); // cancelled
    EXPECT_EQ(burst().fileLabel(), QStringLiteral("chosen.dat"));

    burst().fileTab().appendRecords(QByteArray("\x0A\x0B", 2), 1);
    // Button2 empties the file tab.
    burst().Button2Click();
    EXPECT_EQ(burst().fileTab().lineCount(), 0);
}

TEST(BurstSummary, RateIsRoundedHalfToEvenAndZeroWithoutTime)
{
    struct Case
    {
        qint64 records;
        qint32 ms;
        qint64 rate;
    };
    // The rate is records * 1000 / ms, rounded half to even: 1 in 2000 ms is 0.5 and gives 0, 3 is
    // 1.5 and gives 2, 5 is 2.5 and gives 2, 7 is 3.5 and gives 4, and 1 in 3 ms is 333.3 and
    // gives 333. A zero or negative time gives 0.
    const Case cases[] = {
        {5000, 10000, 500}, {1, 3, 333},  {2, 3, 667}, {1, 2000, 0}, {3, 2000, 2},
        {5, 2000, 2},       {7, 2000, 4}, {0, 0, 0},   {10, 0, 0},   {10, -5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BurstCapture::rate(c.records, c.ms), c.rate) << c.records << "/" << c.ms;
    EXPECT_EQ(BurstCapture::summary(5000, 10000), QStringLiteral("Ct=5000 Rate=500 smp/s"));
}

} // namespace
