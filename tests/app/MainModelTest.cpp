/*
 * Drives a MainModel built by ModelFixture and checks what it exposes to the user. The fixture's
 * members are used directly: sim supplies bridges, ui records message boxes and file requests and
 * answers them from fileReplies, editor and status hold the text, and paths() names the autosave
 * and settings files. Each test creates the model, sets editor lines, calls the model's handlers
 * the way the UI would, and then checks action states, status panels, files on disk and chart
 * series. Runs that talk to a bridge finish asynchronously, so the tests poll with waitFor,
 * waitForBridges and waitForIdleLink before checking results or starting the next run.
 */
#include "data/ChartFile.h"
#include "data/DataSettingsModel.h"
#include "data/TVarType.h"
#include "script/BurstCapture.h"
#include "script/ScriptFile.h"
#include "support/ModelFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <functional>
#include <optional>

namespace {

// Adds nothing to ModelFixture; it only gives these tests their own fixture name.
class MainModelTest : public ModelFixture
{
};

TEST_F(MainModelTest, EnablingFollowsConnectionStateAndTab)
{
    using Tab = MainModel::Tab;
    // Created with no bridge present, so this first check sees the disconnected state.
    createModel();
    // No bridge: every run command is off and the connection panel says so.
    const ActionStates none = model->actions();
    // With no bridge, even Reset is off, although it is on in every state once a bridge exists.
    EXPECT_FALSE(none.Reset || none.List || none.Send || none.SendRepeat || none.ToFile ||
                 none.Stop);
    EXPECT_EQ(model->panel(3), QStringLiteral("disconnected"));
    EXPECT_FALSE(model->connectedCondition());

    // One bridge makes the model connected, so the table below tests only the execution state.
    sim.addBridges(1);
    ASSERT_TRUE(waitForBridges());

    struct Case
    {
        const char* name;
        ExecutionState state;
        bool free, stop, readOnly;
    };
    // Reading the rows: Send, List, SendRepeat and ToFile are free only when idle, Stop is on for
    // repeat and burst, and the editor is read-only during send and repeat.
    const std::vector<Case> cases = {
        {"idle", {}, true, false, false},
        {"send", {true, false, false, false}, false, false, true},
        {"scan", {false, true, false, false}, false, false, false},
        {"repeat", {false, false, true, false}, false, true, true},
        {"burst", {false, false, false, true}, false, true, false},
    };
    for (const Case& c : cases) {
        // The state is written directly, so UpdateActions must be called to recompute the flags
        // and push read-only to the editor.
        model->execution() = c.state;
        model->UpdateActions();
        const ActionStates& a = model->actions();
        EXPECT_TRUE(a.Reset) << c.name;
        EXPECT_EQ(a.Send, c.free) << c.name;
        EXPECT_EQ(a.List, c.free) << c.name;
        EXPECT_EQ(a.SendRepeat, c.free) << c.name;
        EXPECT_EQ(a.ToFile, c.free) << c.name;
        EXPECT_EQ(a.Stop, c.stop) << c.name;
        EXPECT_EQ(a.EditorReadOnly, c.readOnly) << c.name;
        EXPECT_EQ(editor.isReadOnly(), c.readOnly) << c.name;
    }
    // Back to idle so that the tab loop sees only the effect of the tab.
    model->execution() = {};

    for (Tab tab : {Tab::Editor, Tab::Chart, Tab::Table, Tab::File}) {
        model->PageControl1Change(tab);
        const ActionStates& a = model->actions();
        const bool editorTab = tab == Tab::Editor, chartTab = tab == Tab::Chart;
        EXPECT_EQ(a.ClearMemo, editorTab);
        EXPECT_EQ(a.Cut && a.Copy && a.Paste && a.SelectAll, editorTab);
        EXPECT_EQ(a.SaveWaveform && a.CopyWaveform && a.ChartSettings, chartTab);
        // Waveform actions must never be on outside the Chart tab, whatever the other flags are.
        EXPECT_FALSE(a.SaveWaveform && !chartTab);
    }
}

TEST_F(MainModelTest, StartUpLoadsTheNamedScriptElseTheAutosaveFile)
{
    const QString named = dir.filePath(QStringLiteral("named.iic"));
    ASSERT_TRUE(ScriptFile::write(named, {QStringLiteral("R 48 X")}));
    ASSERT_TRUE(ScriptFile::write(paths().autosave.readPath, {QStringLiteral("S A0 Q")}));

    // The named script wins even though an autosave file exists too.
    createModel({named});
    EXPECT_EQ(editor.lines(), QStringList{QStringLiteral("R 48 X")});
    EXPECT_EQ(model->panel(1), QStringLiteral("  Syntax : OK"));
    model.reset();

    editor.clear();
    // An empty name falls back to the autosave file at paths().autosave.readPath.
    createModel({QString()});
    EXPECT_EQ(editor.lines(), QStringList{QStringLiteral("S A0 Q")});
    EXPECT_EQ(model->panel(1), QStringLiteral("  Syntax : ERROR  [ 1 : 5 ]"));
    // The autosaved text gets the script name "text.txt", not the autosave path.
    EXPECT_EQ(model->currentScriptFileName(), QStringLiteral("text.txt"));
    model.reset();

    // A script that cannot be read leaves the editor as it was, silently.
    editor.setLines({QStringLiteral("kept")});
    createModel({dir.filePath(QStringLiteral("missing.iic"))});
    EXPECT_EQ(editor.lines(), QStringList{QStringLiteral("kept")});
    // A missing named script shows no message box.
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(MainModelTest, ClosingSavesTheEditorAndReportsAFailureButStillCloses)
{
    createModel();
    editor.setLines({QStringLiteral("S A0 00"), QStringLiteral("; note")});
    // Cleared first so the next check shows that closing sets it.
    model->execution().ReplyReceived = false;
    EXPECT_TRUE(model->FormCloseQuery());
    EXPECT_TRUE(model->execution().ReplyReceived);
    QFile saved(paths().autosave.writePath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Each editor line is written with CRLF, the comment line included.
    EXPECT_EQ(saved.readAll(), QByteArray("S A0 00\r\n; note\r\n"));
    model.reset();

    // The autosave folder is gone: the failure is reported and closing goes on.
    MainModel::Paths broken = paths();
    broken.autosave.writePath = dir.filePath(QStringLiteral("no/such/folder/taviro.cmd"));
    // Built directly instead of through createModel so that it uses the broken paths, while
    // sharing the fixture's sim, ui, editor and status.
    MainModel other(sim, ui, editor, status, broken);
    // The save failure does not veto the close; FormCloseQuery still returns true.
    EXPECT_TRUE(other.FormCloseQuery());
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes.first().caption, QStringLiteral("Error"));
    EXPECT_EQ(ui.boxes.first().icon, UiPort::Icon::Error);
}

// Variables named in the "Variables Settings" dialog count for the script's check at once, not
// only after the next edit.
TEST_F(MainModelTest, TheScriptIsCheckedAgainWhenTheVariablesSettingsAreApplied)
{
    createModel();
    editor.setLines({QStringLiteral("R 48 @TEMP X")});
    // SendMemoChange runs the check; @TEMP is not yet a known name, so it fails.
    model->SendMemoChange();
    ASSERT_NE(model->panel(1), QStringLiteral("  Syntax : OK"));

    const std::unique_ptr<DataSettingsModel> settings = model->createDataSettingsModel();
    // FormActivate fills the dialog from the model's current variables before row 0 is named TEMP
    // and made active.
    settings->FormActivate();
    settings->GridAfterEdit(DataSettingsModel::ColName, 0, QStringLiteral("TEMP"));
    settings->setChecked(DataSettingsModel::ColActive, 0, true);
    // OK both applies the variables and checks the script again, with no further editor change.
    settings->BtOkClick();
    EXPECT_EQ(model->panel(1), QStringLiteral("  Syntax : OK"));
}

// A script opened by name may bring its own settings file (NAME.ini beside it): offered while
// it differs from the variables in force, applied only when the user says so, and then exactly
// as "Load..." and OK would.
TEST_F(MainModelTest, AScriptsOwnSettingsFileIsOfferedAndAppliedOnlyOnRequest)
{
    const QString script = dir.filePath(QStringLiteral("demo.iic"));
    const QString own = dir.filePath(QStringLiteral("demo.ini"));
    ASSERT_TRUE(ScriptFile::write(script, {QStringLiteral("W 48 00 R 48 @1TEMP @0TEMP")}));
    // Each call truncates the file and rewrites Var1 as an active signed TEMP, followed by the
    // given extra lines.
    const auto writeOwn = [&](const QByteArray& extra) {
        QFile f(own);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[Data Settings]\r\nVar1.Active=1\r\nVar1.Name=TEMP\r\nVar1.Type=1\r\n"
                "Var1.Sign=1\r\nVar1.Scale=0.00390625\r\n" +
                extra);
    };
    writeOwn({});
    createModel();
    // Nothing is offered before a script has been opened.
    EXPECT_TRUE(model->offeredSettingsFile().isEmpty());
    int offers = 0;
    // Counts offeredSettingsChanged emissions, to show that opening the script signals the offer
    // exactly once.
    QObject::connect(model.get(), &MainModel::offeredSettingsChanged, [&] { ++offers; });
    ASSERT_TRUE(model->openScript(script));
    EXPECT_EQ(model->offeredSettingsFile(), own);
    EXPECT_EQ(offers, 1);
    // Nothing changed before the click: the script fails its check on the unknown @TEMP.
    EXPECT_FALSE(model->variables().DataVars[0].Active);
    EXPECT_NE(model->panel(1), QStringLiteral("  Syntax : OK"));
    // Remembered so that applying can be shown to add no message box.
    const int boxes = int(ui.boxes.size());

    // A point on series 1 shows that applying the settings empties the chart.
    model->chart().series(1).append(1.0, 2.0);
    model->useOfferedSettings();
    EXPECT_TRUE(model->offeredSettingsFile().isEmpty());
    EXPECT_EQ(int(ui.boxes.size()), boxes);
    const TDataVariable& temp = model->variables().DataVars[0];
    EXPECT_TRUE(temp.Active);
    EXPECT_EQ(model->variables().Names[0], QStringLiteral("TEMP"));
    // 0.00390625 is 2^-8, exactly representable as a float, so exact equality holds after parsing.
    EXPECT_EQ(temp.Scale, 0.00390625f);
    EXPECT_TRUE(temp.Sign);
    EXPECT_EQ(model->chart().series(1).count(), 0);
    EXPECT_EQ(model->panel(1), QStringLiteral("  Syntax : OK"));
    // Applying also writes the variables to the startup settings file at
    // paths().settings.writePath.
    QFile startup(paths().settings.writePath);
    ASSERT_TRUE(startup.open(QIODevice::ReadOnly));
    EXPECT_TRUE(startup.readAll().contains("Var1.Name=TEMP"));

    // Once in force, the same file is no offer, nor one that differs in a variable left off
    // only; a file that differs is, until "Not now".
    ASSERT_TRUE(model->openScript(script));
    EXPECT_TRUE(model->offeredSettingsFile().isEmpty());
    // Var5 differs but is not active, so it does not count as a difference.
    writeOwn("Var5.Name=IDLE\r\nVar5.Scale=3\r\n");
    ASSERT_TRUE(model->openScript(script));
    EXPECT_TRUE(model->offeredSettingsFile().isEmpty());
    // An active Var2 is a real difference, so the file is offered again.
    writeOwn("Var2.Active=1\r\nVar2.Name=SINE\r\n");
    ASSERT_TRUE(model->openScript(script));
    EXPECT_EQ(model->offeredSettingsFile(), own);
    // Declining drops the offer without applying it: Var2 (DataVars[1]) stays off.
    model->declineOfferedSettings();
    EXPECT_TRUE(model->offeredSettingsFile().isEmpty());
    EXPECT_FALSE(model->variables().DataVars[1].Active);

    // A file that fails to load ("grid error!" in the dialog) is no offer either.
    writeOwn("Var2.Color=99\r\n");
    // The color value 99 makes the file fail to load, so it is not offered.
    ASSERT_TRUE(model->openScript(script));
    EXPECT_TRUE(model->offeredSettingsFile().isEmpty());
}

TEST_F(MainModelTest, AScriptNamedAtStartUpOffersItsSettingsButNotDuringARun)
{
    const QString script = dir.filePath(QStringLiteral("named.iic"));
    ASSERT_TRUE(ScriptFile::write(script, {QStringLiteral("R 48 @SINE X")}));
    // The upper-case extension and LF-only endings are still found and read.
    QFile own(dir.filePath(QStringLiteral("named.INI")));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("[Data Settings]\nVar2.Active=1\nVar2.Name=SINE\n");
    own.close();
    sim.addBridges(1);
    createModel({script});
    // The offer exists straight after start-up, before the bridge is even ready.
    EXPECT_EQ(model->offeredSettingsFile(), own.fileName());
    ASSERT_TRUE(waitForBridges());
    ASSERT_TRUE(waitForIdleLink());

    // The script no longer uses @SINE, so the repeat run does not depend on the settings.
    editor.setLines({QStringLiteral("R 48 X")});
    model->AcSendRepeatExecute();
    ASSERT_TRUE(model->execution().RepeatRunning);
    // UseSettings is off while the repeat runs, and useOfferedSettings then does nothing: the
    // offer stays and Var2 stays off.
    EXPECT_FALSE(model->actions().UseSettings);
    model->useOfferedSettings();
    EXPECT_EQ(model->offeredSettingsFile(), own.fileName());
    EXPECT_FALSE(model->variables().DataVars[1].Active);
    model->AcStopExecute();
    // Stopping frees the command again, and the same call now applies the file.
    EXPECT_TRUE(model->actions().UseSettings);
    model->useOfferedSettings();
    EXPECT_TRUE(model->variables().DataVars[1].Active);
}

TEST_F(MainModelTest, ScriptFilesRoundTripWithCrLfAndSetTheCaption)
{
    createModel();
    const QString path = dir.filePath(QStringLiteral("round.iic"));
    // The empty middle line must survive as a bare CRLF in the file.
    editor.setLines({QStringLiteral("S A0 00 ;set"), QString(), QStringLiteral("R 50 X")});
    ui.fileReplies = {path};
    model->FileSaveAs1();
    EXPECT_EQ(ui.fileRequests.last().title, QStringLiteral("Save send data as..."));
    EXPECT_TRUE(ui.fileRequests.last().confirmOverwrite);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("S A0 00 ;set\r\n\r\nR 50 X\r\n"));
    // The caption takes the saved path after "Taviro - ".
    EXPECT_EQ(model->caption(), QStringLiteral("Taviro - ") + path);

    // A file with LF line ends and a syntax error loads and shows the verdict at once.
    const QString unix = dir.filePath(QStringLiteral("unix.iic"));
    {
        QFile u(unix);
        ASSERT_TRUE(u.open(QIODevice::WriteOnly));
        u.write("R 48 X\nS A0 01+\n");
    }
    ui.fileReplies = {unix};
    model->FileOpen1();
    // The open dialog starts at the path last saved.
    EXPECT_EQ(ui.fileRequests.last().initialName, path);
    EXPECT_EQ(editor.lines(), (QStringList{QStringLiteral("R 48 X"), QStringLiteral("S A0 01+")}));
    EXPECT_EQ(model->panel(1), QStringLiteral("  Syntax : ERROR  [ 2 : 7 ]"));
    EXPECT_EQ(model->currentScriptFileName(), unix);

    // The status window is saved as shown.
    status.addLine(QStringLiteral("Timeout"));
    status.addLine(QStringLiteral("overload"));
    const QString statusPath = dir.filePath(QStringLiteral("status.txt"));
    ui.fileReplies = {statusPath};
    // Saving the status window leaves the script name as it was.
    model->FileSaveAs2();
    QFile s(statusPath);
    ASSERT_TRUE(s.open(QIODevice::ReadOnly));
    EXPECT_EQ(s.readAll(), QByteArray("Timeout\r\noverload\r\n"));
    EXPECT_EQ(model->currentScriptFileName(), unix);

    // A failed open reports the error; the name and caption are already updated.
    ui.fileReplies = {dir.filePath(QStringLiteral("missing.iic"))};
    model->FileOpen1();
    EXPECT_EQ(ui.boxes.size(), 1);
    // The caption already names the file that failed to open.
    EXPECT_EQ(model->caption(), QStringLiteral("Taviro - ") + dir.filePath("missing.iic"));
    // The failed load must not leave editor change notifications suspended.
    EXPECT_FALSE(editor.changeNotificationSuspended());
}

TEST_F(MainModelTest, InsertCommandLineNamesTheActiveVariablesByType)
{
    createModel();
    // With no active variable, the line is just "r 00".
    EXPECT_EQ(model->commandLineForVariables(), QStringLiteral("r 00"));

    VariableDefinitions& v = model->variables();
    v.declare(0, QStringLiteral("TEMP"), vtInt);
    v.declare(1, QStringLiteral("STAT"), vtByte);
    v.declare(3, QStringLiteral("L"), vtLongInt);
    v.declare(4, QStringLiteral("F"), vtFloat);
    // 0x48 becomes the "48" address in the generated line.
    model->setFirstFoundAddress(0x48);
    editor.setLines({QStringLiteral("S A0 00")});
    editor.setCaret({0, 2});
    model->insertCommandLine();
    // Multi-byte variables are named from the most significant byte down: vtInt gives @1 and @0,
    // vtLongInt and vtFloat give @3 to @0, and vtByte is named bare; slot 2 is not declared, so it
    // does not appear.
    EXPECT_EQ(editor.lines().last(),
              QStringLiteral("r 48 @1TEMP @0TEMP @STAT @3L @2L @1L @0L @3F @2F @1F @0F"));
    // The inserted line passes the check, and the panel shows it at once.
    EXPECT_EQ(model->panel(1), QStringLiteral("  Syntax : OK"));
}

TEST_F(MainModelTest, StatusBarClickJumpsToTheError)
{
    createModel();
    editor.setLines({QStringLiteral("R 48 X"), QStringLiteral("S A0 XX")});
    // Starting on the Table tab shows that the click switches to the Editor tab.
    model->PageControl1Change(MainModel::Tab::Table);
    model->StatusBar1Click();
    EXPECT_EQ(model->activeTab(), MainModel::Tab::Editor);
    EXPECT_EQ(editor.selectionStart(), (CommandEditor::Position{1, 6}));
    // Position{1, 6} has a zero-based line index, shown one-based as "2 : 6".
    EXPECT_EQ(model->panel(0), QStringLiteral("2 : 6"));
}

// Every run ends the same way, however it ends: the commands are free again, and the editor
// takes the focus once, only while the Editor tab is shown.
TEST_F(MainModelTest, EveryRunEndsWithTheCommandsFreeAndTheFocusOnAShownEditor)
{
    using Tab = MainModel::Tab;
    // Fast bridge and a two-pass repeat keep each of the ten runs short.
    startWithOneFastBridge();
    model->burst().setFilePath(dir.filePath(QStringLiteral("capture.dat")));
    model->setRepeatCount(2);
    struct Case
    {
        const char* name;
        QStringList lines;
        std::function<void()> run;
        // A nullopt skips the panel check; the burst case expects the panel to be empty.
        std::optional<QString> panel; // the run panel at the end, where the run sets it
    };
    const std::vector<Case> cases = {
        {"send", {"R 48 X"}, [&] { model->AcSendExecute(); }, QStringLiteral("ok")},
        {"send, syntax error", {"R 48 Q"}, [&] { model->AcSendExecute(); }, QStringLiteral("ok")},
        {"repeat",
         {"R 48 X"},
         [&] {
             model->AcSendRepeatExecute();
             // Repeat returns before it ends, so the case waits until RepeatRunning drops.
             ASSERT_TRUE(waitFor([&] { return !model->execution().RepeatRunning; }));
         },
         std::nullopt},
        {"scan", {"R 48 X"}, [&] { model->AcListExecute(); }, QStringLiteral("ok")},
        {"burst without a transaction",
         {"; nothing to stream"},
         [&] { model->AcSendSpeedExecute(); },
         QString()},
    };
    for (const Case& c : cases) {
        for (Tab tab : {Tab::Editor, Tab::Chart}) {
            const bool editorTab = tab == Tab::Editor;
            SCOPED_TRACE(std::string(c.name) + (editorTab ? ", Editor tab" : ", Chart tab"));
            editor.setLines(c.lines);
            model->PageControl1Change(tab);
            ui.boxes.clear();
            // Focus requests are counted relative to this point, so the check sees exactly the
            // requests made by this run.
            const int focusBefore = editor.focusRequests();
            c.run();
            EXPECT_FALSE(model->execution().anyRunning());
            EXPECT_TRUE(model->actions().Send && model->actions().List && model->actions().ToFile);
            EXPECT_FALSE(model->actions().Stop);
            EXPECT_FALSE(editor.isReadOnly());
            // The focus is requested once when the Editor tab is shown, and never for the Chart
            // tab.
            EXPECT_EQ(editor.focusRequests() - focusBefore, editorTab ? 1 : 0);
            if (c.panel) {
                EXPECT_EQ(model->panel(2), *c.panel);
            }
            // The next run starts only after the link has gone quiet.
            ASSERT_TRUE(waitForIdleLink());
        }
    }
}

TEST_F(MainModelTest, ClearWaveformRestartsTheCaptureAndEmptiesEverySeries)
{
    startWithOneFastBridge();
    model->variables().declare(0, QStringLiteral("SINE"), vtInt);
    // Scroll set to 0 before the series is put on the chart, as the repeat run below samples it.
    model->variables().Scroll = 0;
    model->chart().putOnChart(0);
    editor.setLines({QStringLiteral("R 49 @0SINE @1SINE")});
    model->setRepeatCount(5);
    model->AcSendRepeatExecute();
    ASSERT_TRUE(waitFor([&] { return !model->execution().RepeatRunning; }));
    // One point per pass: five passes give five points.
    ASSERT_EQ(model->chart().series(0).count(), 5);
    // Series 3 is not on the chart, yet it must be emptied as well.
    model->chart().series(3).append(1, 2); // off the chart: emptied too
    const quint64 refreshes = model->chart().generation();

    model->AcClearWF();
    for (int i = 0; i < ChartModel::SeriesCount; ++i)
        EXPECT_EQ(model->chart().series(i).count(), 0) << i;
    EXPECT_EQ(model->capture().SampleCount, 0);
    // Clearing restarts the capture: SampleCount goes back to 0 and DecimationCounter to 1.
    EXPECT_EQ(model->capture().DecimationCounter, 1);
    // Exactly one chart refresh, seen as one generation step.
    EXPECT_EQ(model->chart().generation(), refreshes + 1);
    // The next sample starts the count again.
    model->setRepeatCount(1);
    model->AcSendRepeatExecute();
    ASSERT_TRUE(waitFor([&] { return !model->execution().RepeatRunning; }));
    ASSERT_EQ(model->chart().series(0).count(), 1);
    // The first sample after clearing sits at x = 0.
    EXPECT_EQ(model->chart().series(0).x(0), 0);

    // Without a series on the chart there is nothing to refresh.
    model->chart().takeOffChart(0);
    const quint64 before = model->chart().generation();
    model->AcClearWF();
    // With no series on the chart, clearing causes no refresh.
    EXPECT_EQ(model->chart().generation(), before);
}

TEST_F(MainModelTest, EndingTheRunsForCloseLeavesNothingRunningAndNoBridgeStreaming)
{
    startWithOneFastBridge();
    model->burst().setFilePath(dir.filePath(QStringLiteral("capture.dat")));

    // Repeat stops at once.
    editor.setLines({QStringLiteral("R 49 X X")});
    model->AcSendRepeatExecute();
    // More than 10 status lines shows that the repeat is really running before it is ended.
    ASSERT_TRUE(waitFor([&] { return status.lineCount() > 10; }));
    model->endRunsForClose();
    EXPECT_FALSE(model->execution().anyRunning());
    ASSERT_TRUE(waitForIdleLink());

    // A burst is ended on the bridge and its file closed, without the read-back.
    model->AcSendSpeedExecute();
    ASSERT_TRUE(waitFor([&] { return firmware().streaming(); }));
    ASSERT_TRUE(waitFor([&] { return QFileInfo(model->burst().filePath()).size() > 0; }));
    model->endRunsForClose();
    EXPECT_FALSE(model->execution().anyRunning());
    EXPECT_TRUE(waitFor([&] { return !firmware().streaming(); }));
    // Ending for close skips the read-back, so the file tab gets no lines.
    EXPECT_EQ(model->burst().fileTab().lineCount(), 0);
    EXPECT_TRUE(model->chart().isShown());

    // A waiting Send ends after the exchange in flight.
    ASSERT_TRUE(waitForIdleLink());
    // Polling is stopped so that the only exchanges on the link are the Send's.
    model->control().pollTimer().stop();
    editor.setLines(QStringList(20, QStringLiteral("R 48 X")));
    model->setSendAllStrings(true);
    status.clear();
    // The device's next replies are delayed, so the Send is still waiting when the timer fires.
    sim.devices().first()->delayNextReplies(20, 100);
    // Fires while AcSendExecute is still busy with its exchanges; the check below needs it to end
    // the Send early.
    QTimer::singleShot(50, [&] { model->endRunsForClose(); });
    model->AcSendExecute();
    EXPECT_FALSE(model->execution().anyRunning());
    // Fewer than 5 status lines out of 20 script lines shows that the Send stopped after the
    // exchange in flight.
    EXPECT_LT(status.lineCount(), 5);
}

} // namespace

namespace {

class ChartCommandsTest : public ModelFixture
{
protected:
    void SetUp() override
    {
        startWithOneFastBridge();
        // If the bridge failed to start, the rest of the setup is skipped and the test is reported
        // as failed.
        if (HasFatalFailure())
            return;
        model->variables().declare(0, QStringLiteral("SINE"), vtInt);
        model->variables().Scroll = 0;
        model->chart().putOnChart(0);
        // Both reads come from the same variable; series 0 gets one point per repeat pass.
        editor.setLines({QStringLiteral("R 49 @SINE @1SINE")});
    }
    // SINE was put on the chart as series 0.
    const ChartSeries& sine() { return model->chart().series(0); }
};

TEST_F(ChartCommandsTest, SaveWaveformAsksForANameAndWritesTheChartWithItsPoints)
{
    model->setRepeatCount(25);
    model->AcSendRepeatExecute();
    ASSERT_TRUE(waitFor([&] { return !model->execution().RepeatRunning; }));
    const QString path = dir.filePath(QStringLiteral("wave.tvchart"));
    ui.fileReplies = {path};
    model->ChartActionSave();
    ASSERT_EQ(ui.fileRequests.size(), 1);
    const UiPort::FileRequest& r = ui.fileRequests.first();
    EXPECT_EQ(r.mode, UiPort::FileMode::Save);
    EXPECT_EQ(r.defaultSuffix, QStringLiteral("tvchart"));
    EXPECT_TRUE(r.confirmOverwrite);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A failed parse gives an empty optional, which the next assertion catches.
    const std::optional<ChartFile::Content> read = ChartFile::read(f.readAll(), nullptr);
    ASSERT_TRUE(read);
    // Only the series that is on the chart is written.
    ASSERT_EQ(read->series.size(), 1);
    EXPECT_EQ(read->series[0].title, QStringLiteral("SINE"));
    ASSERT_EQ(read->series[0].points.size(), 25u);
    EXPECT_EQ(read->series[0].points[24].y, sine().y(24));

    // Cancel writes nothing; a file that cannot be written is reported.
    model->ChartActionSave();
    EXPECT_TRUE(ui.boxes.isEmpty());
    ui.fileReplies = {dir.filePath(QStringLiteral("missing/wave.tvchart"))};
    model->ChartActionSave();
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes.first().caption, QStringLiteral("Error"));
}

} // namespace
