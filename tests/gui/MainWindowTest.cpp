/*
 * Drives the main window end to end through MainWindowFixture, which supplies simulated USB-I2C
 * bridges with their firmware, a temporary directory and accessors for the window's parts. It
 * checks the actions and buttons while idle and during each kind of run, the editor's colouring
 * and its Enter handling, the painted status panels, the power and speed settings, the bridge list
 * and what screen readers are told. The colouring checks read the per-character formats that each
 * block's layout holds. A test first calls createWindow or startWithOneFastBridge, because every
 * accessor works on that window. Anything that happens asynchronously is polled with waitFor
 * before it is checked.
 */
#include "MainWindowFixture.h"

#include "gui/FileTabView.h"
#include "gui/PaintedPanel.h"
#include "gui/ScriptSettingsBar.h"
#include "script/ScriptFile.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

namespace {

// Adds probes that read the editor's colouring one character at a time. Lines and columns are
// zero-based, the same way QTextDocument numbers its blocks.
class MainWindowTest : public MainWindowFixture
{
protected:
    // Returns the format of the first layout range that covers the column, and an empty format if
    // none does. For example, a range with start 5 and length 3 covers columns 5, 6 and 7, but not
    // column 8.
    QTextCharFormat formatAt(int line, int column)
    {
        const QTextBlock block = editor().document()->findBlockByNumber(line);
        for (const QTextLayout::FormatRange& r : block.layout()->formats())
            if (column >= r.start && column < r.start + r.length)
                return r.format;
        // An empty format has no foreground colour and no weight property, so both isRed and
        // isComment report false for a column that no range covers.
        return {};
    }
    bool isRed(int line, int column)
    {
        // The match must be exactly pure red. Any other shade counts as not red.
        return formatAt(line, column).foreground().color() == QColor(255, 0, 0);
    }
    // A comment: italic and not bold; code keeps the editor's bold font.
    bool isComment(int line, int column)
    {
        // The range has to set both italics and an explicit Normal weight. A code range that keeps
        // the editor's bold font therefore never passes as a comment.
        const QTextCharFormat f = formatAt(line, column);
        return f.fontItalic() && f.hasProperty(QTextFormat::FontWeight) &&
               f.fontWeight() == QFont::Normal;
    }
};

// With no bridge plugged in, every run command is disabled, both connection panels read as off,
// and the editor stays editable.
TEST_F(MainWindowTest, WithoutABridgeNothingRunsAndTheConnectionPanelIsRed)
{
    createWindow();
    // Waits until at least one enumeration has finished. The disabled states are then those of a
    // completed search that found nothing, rather than the states right after start-up.
    ASSERT_TRUE(waitFor([&] { return model().HIDCtl().EnumerationCount() > 0; }));
    for (const char* name :
         {"AcReset", "AcList", "AcSend", "AcSendRepeat", "AcSendSpeed", "AcStop"})
        EXPECT_FALSE(action(name)->isEnabled()) << name;
    // The bottom panel's buttons have to agree with the actions. Each failure message names the
    // button by its caption.
    for (QPushButton* b : {bottom().resetButton(), bottom().listButton(), bottom().sendButton(),
                           bottom().stopButton(), bottom().repeatButton(), bottom().toFileButton()})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    EXPECT_EQ(window->panels().panel(3)->text(), QStringLiteral("disconnected"));
    EXPECT_FALSE(window->panels().connectionPanel()->isLit());
    EXPECT_EQ(window->panels().panel(4)->text(), QStringLiteral("No power"));
    // Painted red, with the text in black from (5, 2) on.
    for (int panel : {3, 4}) {
        const QImage image = window->panels().panel(panel)->grab().toImage();
        EXPECT_EQ(image.pixelColor(1, 1), QColor(255, 0, 0)) << panel;
        EXPECT_EQ(image.pixelColor(image.width() - 2, image.height() - 2), QColor(255, 0, 0));
        bool black = false;
        for (int y = 2; y < image.height(); ++y)
            for (int x = 5; x < image.width(); ++x)
                black = black || image.pixelColor(x, y) == QColor(0, 0, 0);
        EXPECT_TRUE(black) << panel;
        // Columns 0 to 4 form a margin that the text must not reach. ASSERT stops at the first
        // pixel that is not red, so a broken margin does not flood the log.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < 5; ++x)
                ASSERT_EQ(image.pixelColor(x, y), QColor(255, 0, 0)) << panel;
    }
    EXPECT_FALSE(editor().isReadOnly());
}

TEST_F(MainWindowTest, EnablingFollowsEveryKindOfRun)
{
    startWithOneFastBridge();
    // Replies held back make Send and List last; the poll must not take them.
    model().control().pollTimer().stop();
    // The burst file goes into the test directory, so the burst case never writes anywhere else.
    model().burst().setFilePath(dir.filePath(QStringLiteral("burst.dat")));
    const ExecutionState& e = model().execution();

    // For each case: the action that starts the run, the flag that shows it is running, whether
    // Stop and read-only are expected during the run, and the action that ends it.
    struct Case
    {
        const char* name;
        QString script;
        const char* start;
        std::function<bool()> running;
        bool stop;
        bool readOnly;
        const char* end;
    };
    // Only Repeat and burst can be stopped. Send and Repeat lock the editor. The scan needs no
    // script and is ended by Reset, as Send is.
    const std::vector<Case> cases = {
        {"send", QStringLiteral("R 48 X"), "AcSend", [&] { return e.SendBusy; }, false, true,
         "AcReset"},
        {"repeat", QStringLiteral("R 48 X"), "AcSendRepeat", [&] { return e.RepeatRunning; }, true,
         true, "AcStop"},
        {"burst", QStringLiteral("R 49 X X"), "AcSendSpeed", [&] { return e.BurstRunning; }, true,
         false, "AcStop"},
        {"scan", QString(), "AcList", [&] { return e.ListBusy; }, false, false, "AcReset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces the script, so a failed case does not affect the next one.
        editor().setLines({c.script});
        // Idle: every run command is free, Stop is not.
        for (const char* name : {"AcReset", "AcList", "AcSend", "AcSendRepeat", "AcSendSpeed"})
            EXPECT_TRUE(action(name)->isEnabled()) << name;
        EXPECT_FALSE(action("AcStop")->isEnabled());
        EXPECT_FALSE(editor().isReadOnly());

        // Holds back the next reply for 300 ms, which keeps the run busy long enough for the
        // checks in the callback.
        sim.devices().first()->delayNextReplies(1, 300);
        bool checked = false;
        // The callback checks the window while c.running is true, then ends the run with c.end.
        whenReady(c.running, [&] {
            for (const char* name : {"AcList", "AcSend", "AcSendRepeat", "AcSendSpeed"})
                EXPECT_FALSE(action(name)->isEnabled()) << name;
            EXPECT_FALSE(bottom().sendButton()->isEnabled());
            // Reset stays enabled in every kind of run, so a run can always be broken off.
            EXPECT_TRUE(action("AcReset")->isEnabled());
            EXPECT_EQ(action("AcStop")->isEnabled(), c.stop);
            EXPECT_EQ(bottom().stopButton()->isEnabled(), c.stop);
            EXPECT_EQ(editor().isReadOnly(), c.readOnly);
            // Typing reaches the script only while it is editable.
            const QStringList before = editor().lines();
            editor().moveCursor(QTextCursor::End);
            QTest::keyClicks(&editor(), QStringLiteral(" 1"));
            // When the editor is read-only, the keystrokes must leave the lines unchanged. When it
            // is editable, the keystrokes must change them.
            EXPECT_EQ(editor().lines() == before, c.readOnly);
            checked = true;
            action(c.end)->trigger();
        });
        action(c.start)->trigger();
        // checked proves that the callback actually ran. A run that ended before the callback
        // fired would fail here instead of passing without any checks.
        ASSERT_TRUE(waitFor([&] { return checked && !e.anyRunning(); }));
        // Waits for the link to settle before the next case starts, so leftover traffic from this
        // run cannot affect it.
        ASSERT_TRUE(waitForIdleLink());
        EXPECT_TRUE(action("AcSend")->isEnabled());
        EXPECT_FALSE(editor().isReadOnly());
    }
}

TEST_F(MainWindowTest, EnterSendsAndShiftOrCtrlEnterBreaksTheLine)
{
    startWithOneFastBridge();
    editor().setLines({QStringLiteral("R 48 X X")});
    editor().setFocus();
    // The caret moves to the end of the line first, so Return is not pressed in the middle of the
    // text. A plain Return must send the line rather than split it.
    QTest::keyClick(&editor(), Qt::Key_End);
    QTest::keyClick(&editor(), Qt::Key_Return);
    ASSERT_EQ(status().lineCount(), 1);
    EXPECT_TRUE(status().lines().first().startsWith(QStringLiteral("s 91+ ")))
        << status().lines().first().toStdString();
    // The script is left exactly as it was. The Return keystroke that sent the line inserted no
    // newline.
    EXPECT_EQ(editor().lines(), QStringList{QStringLiteral("R 48 X X")});
    // Panel 2 shows the result of the exchange.
    EXPECT_EQ(model().panel(2), QStringLiteral("ok"));

    // Shift+Return on the main keyboard and Ctrl+Enter on the keypad both break the line and send
    // nothing. The status window therefore stays at one line.
    QTest::keyClick(&editor(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&editor(), QStringLiteral("R 50 X"));
    QTest::keyClick(&editor(), Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    // The Ctrl+Enter break leaves the caret on a new, empty third line.
    EXPECT_EQ(editor().lines(),
              (QStringList{QStringLiteral("R 48 X X"), QStringLiteral("R 50 X"), QString()}));
    EXPECT_EQ(status().lineCount(), 1);
    // Enter on the last line sends it (an empty line exchanges nothing).
    QTest::keyClick(&editor(), Qt::Key_Enter, Qt::KeypadModifier);
    // Sending the empty last line adds only an empty status line, and the first line stays
    // unchanged.
    EXPECT_EQ(status().lines(), (QStringList{status().lines().first(), QString()}));
}

TEST_F(MainWindowTest, AnErrorColoursTheRestRedAndCommentsAreItalicWithoutAnUndoStep)
{
    createWindow();
    int checks = 0;
    // Counts the checks. Each verdictChanged emission counts as one syntax check.
    QObject::connect(&model(), &MainModel::verdictChanged, [&] { ++checks; });
    editor().setLines({QStringLiteral("S A0 00"), QStringLiteral("R 48 X ;read"),
                       QStringLiteral("S A0 Q1"), QStringLiteral("R 48 X"),
                       QStringLiteral(";only")});
    // setLines replaces all five lines in one step, so the script is checked only once, not once
    // per line.
    EXPECT_EQ(checks, 1);
    // The panel shows the error one line higher than its zero-based position. Position {2, 5}, the
    // 'Q' in "S A0 Q1", reads as [ 3 : 5 ].
    EXPECT_EQ(model().panel(1), QStringLiteral("  Syntax : ERROR  [ 3 : 5 ]"));
    EXPECT_EQ(window->panels().panel(1)->text(), QStringLiteral("  Syntax : ERROR  [ 3 : 5 ]"));

    struct Cell
    {
        int line, column;
        bool red, comment;
    };
    const Cell error[] = {{0, 0, false, false}, {1, 0, false, false}, {1, 7, false, true},
                          {1, 11, false, true}, {2, 4, false, false}, {2, 5, true, false},
                          {2, 6, true, false},  {3, 0, true, false},  {4, 0, true, true}};
    for (const Cell& c : error) {
        EXPECT_EQ(isRed(c.line, c.column), c.red) << c.line << ":" << c.column;
        EXPECT_EQ(isComment(c.line, c.column), c.comment) << c.line << ":" << c.column;
    }
    QTextDocument* doc = editor().document();
    // Colouring adds no undo step and does not mark the document as modified.
    EXPECT_EQ(doc->availableUndoSteps(), 0);
    EXPECT_FALSE(doc->isModified());

    // Mending the error is one edit: one check, one undo step, the rest black again.
    checks = 0;
    // The caret is put on the error's offset, so Delete removes the 'Q' and leaves "S A0 1".
    editor().setCaretToOffset(model().verdict().position);
    QTest::keyClick(&editor(), Qt::Key_Delete);
    EXPECT_EQ(editor().line(2), QStringLiteral("S A0 1"));
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(model().panel(1), QStringLiteral("  Syntax : OK"));
    // The only undo step is the deletion. Re-colouring after the new check adds none.
    EXPECT_EQ(doc->availableUndoSteps(), 1);
    for (int line = 0; line < 5; ++line)
        EXPECT_FALSE(isRed(line, 0)) << line;
    EXPECT_TRUE(isComment(4, 0));

    // Text that stops being a comment loses its italics.
    QTextCursor cursor(doc->findBlockByNumber(4));
    // Removing the ';' turns "only" into code that does not parse. That makes a second check and
    // colours the line red in place of italics.
    cursor.deleteChar();
    EXPECT_EQ(editor().line(4), QStringLiteral("only"));
    EXPECT_EQ(checks, 2);
    EXPECT_FALSE(isComment(4, 0));
    EXPECT_TRUE(isRed(4, 0));

    // A script loaded from a file is checked once, after loading, and coloured at once.
    const QString path = dir.filePath(QStringLiteral("errors.iic"));
    // In "W 50 00 ZZ", column 7 is the space and column 8 is the first 'Z'. The red must therefore
    // begin exactly at column 8.
    ASSERT_TRUE(ScriptFile::write(path, {QStringLiteral("; title"), QStringLiteral("W 50 00 ZZ")}));
    checks = 0;
    ASSERT_TRUE(model().openScript(path));
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(isComment(0, 0));
    EXPECT_FALSE(isRed(1, 7));
    EXPECT_TRUE(isRed(1, 8));
    // Opening a script from a file puts its absolute path in the window title.
    EXPECT_EQ(window->windowTitle(),
              QStringLiteral("Taviro - ") + QFileInfo(path).absoluteFilePath());
}

TEST_F(MainWindowTest, TheCaretPanelFollowsKeysAndMouse)
{
    createWindow();
    editor().setLines({QStringLiteral("S A0 00"), QStringLiteral("R 48 X X")});
    editor().setFocus();
    QTest::keyClick(&editor(), Qt::Key_Down);
    // The caret panel shows the line one-based and the column zero-based. Down from the start
    // gives "2 : 0". End on the eight-character "R 48 X X" gives "2 : 8".
    EXPECT_EQ(window->panels().panel(0)->text(), QStringLiteral("2 : 0"));
    QTest::keyClick(&editor(), Qt::Key_End);
    EXPECT_EQ(window->panels().panel(0)->text(), QStringLiteral("2 : 8"));

    // The cursor is placed at offset 3 of the first block only to find the pixel rectangle of that
    // caret position.
    QTextCursor third(editor().document()->findBlockByNumber(0));
    third.setPosition(3);
    const QRect at = editor().cursorRect(third);
    // The click lands 2 px right of the caret's left edge, which is still nearest to position 3,
    // so the panel must read "1 : 3".
    QTest::mouseClick(editor().viewport(), Qt::LeftButton, {},
                      QPoint(at.left() + 2, at.center().y()));
    EXPECT_EQ(window->panels().panel(0)->text(), QStringLiteral("1 : 3"));
}

TEST_F(MainWindowTest, AClickOnTheStatusBarJumpsToTheError)
{
    createWindow();
    editor().setLines(
        {QStringLiteral("S A0 00"), QStringLiteral("R 48 X"), QStringLiteral("S A0 Q1")});
    // Starting from the Chart tab shows that the click also switches back to the editor's tab.
    window->tabs().setCurrentIndex(1);
    ASSERT_EQ(model().activeTab(), MainModel::Tab::Chart);
    QTest::mouseClick(window->panels().panel(4), Qt::LeftButton);
    EXPECT_EQ(window->tabs().currentIndex(), 0);
    EXPECT_EQ(editor().selectionStart(), (CommandEditor::Position{2, 5}));
    EXPECT_EQ(window->panels().panel(0)->text(), QStringLiteral("3 : 5"));

    // Without an error a click changes nothing.
    editor().setLines({QStringLiteral("S A0 00")});
    // The caret is placed at offset 3 of the error-free line. A click on panel 1 must leave it
    // there.
    editor().setCaretToOffset(3);
    QTest::mouseClick(window->panels().panel(1), Qt::LeftButton);
    EXPECT_EQ(editor().selectionStart(), (CommandEditor::Position{0, 3}));
}

TEST_F(MainWindowTest, ThePowerChoiceReachesTheBridgeAndFollowsItsStatus)
{
    startWithOneFastBridge();
    // The simulated bridge starts out on external power and reports it as present, so the power
    // panel lights and reads "Powered".
    ASSERT_TRUE(waitFor([&] { return window->panels().powerPanel()->isLit(); }));
    EXPECT_EQ(window->panels().panel(4)->text(), QStringLiteral("Powered"));
    EXPECT_TRUE(bottom().externalPower()->isChecked());

    QTest::mouseClick(bottom().power5V(), Qt::LeftButton);
    EXPECT_TRUE(bottom().power5V()->isChecked());
    // Clicking the +5V button has to reach the firmware as power source 1.
    ASSERT_TRUE(waitFor([&] { return firmware().powerSource() == 1; }));

    // The bridge reports another source: the buttons follow.
    const quint8 power3V3[] = {0x02, 0x01, 0x80, 0x02};
    // This status frame is taken by the simulated firmware as if the bridge had sent it. The test
    // expects it to check the +3.3V button and clear +5V.
    firmware().receive(power3V3, sizeof power3V3);
    ASSERT_TRUE(waitFor([&] { return bottom().power3V3()->isChecked(); }));
    EXPECT_FALSE(bottom().power5V()->isChecked());

    // Back on external power, which is gone: the target has none.
    firmware().setExternalPower(false);
    // With external power taken away, choosing External leaves the target without power. The panel
    // goes dark, and the firmware records source 0.
    QTest::mouseClick(bottom().externalPower(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !window->panels().powerPanel()->isLit(); }));
    EXPECT_EQ(window->panels().panel(4)->text(), QStringLiteral("No power"));
    EXPECT_EQ(firmware().powerSource(), 0);
}

TEST_F(MainWindowTest, TheSpeedItemsReachTheBridgeAndFollowItsStatus)
{
    startWithOneFastBridge();
    EXPECT_TRUE(action("IICSpeed100K1")->isChecked());
    action("IICSpeed50K1")->trigger();
    EXPECT_TRUE(action("IICSpeed50K1")->isChecked());
    EXPECT_FALSE(action("IICSpeed100K1")->isChecked());
    // Choosing the 50K item must reach the firmware as bus speed code 0x08.
    ASSERT_TRUE(waitFor([&] { return firmware().busSpeedCode() == 0x08; }));

    // This frame is handled by the firmware like a status report from the bridge. The menu must
    // switch to 400K and clear both earlier items.
    const quint8 speed400[] = {0x24, 0x00, 0x00};
    firmware().receive(speed400, sizeof speed400);
    ASSERT_TRUE(waitFor([&] { return action("IICSpeed400K1")->isChecked(); }));
    EXPECT_FALSE(action("IICSpeed50K1")->isChecked());
    EXPECT_FALSE(action("IICSpeed100K1")->isChecked());
}

TEST_F(MainWindowTest, TheBridgeListFollowsPluggingAndClicks)
{
    sim.addBridges(2);
    createWindow();
    // Both simulated bridges must be enumerated before the list is read.
    ASSERT_TRUE(waitForBridges(2));
    QListWidget* list = bottom().bridgeList();
    ASSERT_EQ(list->count(), 2);
    // Each entry shows the bridge's serial and version. The connection panel numbers the bridges
    // from 1, so the first entry reads as N=1.
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("USB-I2C converter N=SIM0001, Ver2.5"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("USB-I2C converter N=SIM0002, Ver2.5"));
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(window->panels().panel(3)->text(), QStringLiteral("connected to N=1"));
    EXPECT_TRUE(window->panels().connectionPanel()->isLit());
    // A connected bridge paints the panel green, where the no-bridge test sees red.
    EXPECT_EQ(window->panels().panel(3)->grab().toImage().pixelColor(1, 1), QColor(0, 255, 0));

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    // A click on the second entry must select that bridge in the model, not only move the list's
    // highlight.
    ASSERT_TRUE(
        waitFor([&] { return model().bridges().SelectedBridge() == model().bridges().entry(1); }));
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(window->panels().panel(3)->text(), QStringLiteral("connected to N=2"));

    sim.devices().at(1)->unplug();
    ASSERT_TRUE(waitFor([&] { return list->count() == 1; }));
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("USB-I2C converter N=SIM0001, Ver2.5"));
    // When the selected bridge is unplugged, the selection falls back to the bridge that is left,
    // at row 0.
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(window->panels().panel(3)->text(), QStringLiteral("connected to N=1"));

    sim.devices().at(0)->unplug();
    ASSERT_TRUE(waitFor([&] { return list->count() == 0; }));
    EXPECT_EQ(window->panels().panel(3)->text(), QStringLiteral("disconnected"));
    EXPECT_FALSE(window->panels().connectionPanel()->isLit());
    // With no bridges left, Send is disabled again.
    EXPECT_FALSE(action("AcSend")->isEnabled());

    // Plugging a bridge back in selects it and enables Send without any click.
    sim.devices().at(0)->plug();
    ASSERT_TRUE(waitForBridges(1));
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_TRUE(action("AcSend")->isEnabled());
}

TEST_F(MainWindowTest, StartUpLoadsTheNamedScriptElseTheAutosaveFile)
{
    const QString named = dir.filePath(QStringLiteral("named.iic"));
    ASSERT_TRUE(ScriptFile::write(named, {QStringLiteral("R 48 X"), QStringLiteral("Q")}));
    // Both files exist, so this test shows which one start-up prefers.
    ASSERT_TRUE(ScriptFile::write(paths().autosave.readPath, {QStringLiteral("S A0 00")}));

    // A named script takes precedence over the autosave file.
    createWindow({named});
    EXPECT_EQ(editor().lines(), (QStringList{QStringLiteral("R 48 X"), QStringLiteral("Q")}));
    // Checked and coloured at once.
    EXPECT_EQ(window->panels().panel(1)->text(), QStringLiteral("  Syntax : ERROR  [ 2 : 0 ]"));
    EXPECT_TRUE(isRed(1, 0));
    // A script named at start-up leaves the title bare. openScript, by contrast, adds the path.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Taviro"));
    EXPECT_EQ(window->tabs().currentIndex(), 0);
    // The first window is destroyed before the second one is created, so the two never exist at
    // the same time.
    window.reset();

    // An empty name passes no script, so start-up falls back to the autosave file.
    createWindow({QString()});
    EXPECT_EQ(editor().lines(), QStringList{QStringLiteral("S A0 00")});
    EXPECT_EQ(window->panels().panel(1)->text(), QStringLiteral("  Syntax : OK"));
}

TEST_F(MainWindowTest, ClosingDuringSendEndsTheRunAndSavesTheScript)
{
    startWithOneFastBridge();
    // Stopping the poll keeps the delayed replies for the Send itself.
    model().control().pollTimer().stop();
    const QStringList script(50, QStringLiteral("R 48 X"));
    editor().setLines(script);
    // Send all makes Send run all fifty lines, not only the current one.
    bottom().sendAll()->setChecked(true);
    // Every reply takes 200 ms: the whole Send would last ten seconds.
    sim.devices().first()->delayNextReplies(50, 200);
    bool closedDuringSend = false;
    // Fires once the Send is busy and has already written a status line, then closes the window in
    // the middle of the run.
    whenReady([&] { return model().execution().SendBusy && status().lineCount() > 0; },
              [&] {
                  closedDuringSend = true;
                  window->close();
                  // The Send still has to return through its handler: not closed yet.
                  EXPECT_TRUE(window->isVisible());
              });
    action("AcSend")->trigger();
    // trigger returns only after the Send has finished. By then the callback has run and SendBusy
    // is false.
    EXPECT_TRUE(closedDuringSend);
    EXPECT_FALSE(model().execution().SendBusy);
    // Fewer than five of the fifty lines were answered, so closing cut the Send short instead of
    // waiting about ten seconds for it.
    EXPECT_LT(status().lineCount(), 5);
    // The window hides only later, once the Send has returned, and not inside the close call.
    ASSERT_TRUE(waitFor([&] { return !window->isVisible(); }));
    QStringList saved;
    // The script that was being sent is written to the autosave file.
    ASSERT_TRUE(ScriptFile::read(paths().autosave.readPath, saved));
    EXPECT_EQ(saved, script);
    window.reset();
}

TEST_F(MainWindowTest, ClosingDuringRepeatOrBurstStopsTheRunAndSavesTheScript)
{
    struct Case
    {
        const char* name;
        const char* start;
        std::function<bool()> running;
    };
    // Repeat is closed after more than twenty status lines. Burst is closed once the firmware is
    // streaming. In both cases the run is clearly under way when the window closes.
    const std::vector<Case> cases = {
        {"repeat", "AcSendRepeat",
         [&] { return model().execution().RepeatRunning && status().lineCount() > 20; }},
        {"burst", "AcSendSpeed",
         [&] { return model().execution().BurstRunning && firmware().streaming(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a fresh bridge and window, because the previous case closed its
        // window and removed its bridge.
        startWithOneFastBridge();
        model().burst().setFilePath(dir.filePath(QStringLiteral("burst.dat")));
        const QStringList script = {QStringLiteral("R 49 X X")};
        editor().setLines(script);
        action(c.start)->trigger();
        ASSERT_TRUE(waitFor(c.running));
        // Unlike Send, these runs end within close: the window is hidden and nothing is running as
        // soon as close returns.
        window->close();
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(model().execution().anyRunning());
        // The bridge is not left streaming.
        EXPECT_TRUE(waitFor([&] { return !firmware().streaming(); }));
        QStringList saved;
        ASSERT_TRUE(ScriptFile::read(paths().autosave.readPath, saved));
        EXPECT_EQ(saved, script);
        window.reset();
        // Removing the autosave file makes sure the next case cannot pass by reading this case's
        // file.
        QFile::remove(paths().autosave.readPath);
        // The simulated device is removed, so the next startWithOneFastBridge starts with exactly
        // one bridge.
        sim.remove(*sim.devices().first());
    }
}

TEST_F(MainWindowTest, TheBottomPanelTellsScreenReadersItsCaptionsAndHints)
{
    createWindow();
    BottomPanel& p = bottom();
    struct Case
    {
        QWidget* widget;
        QString name;
        QString description;
    };
    // The names and descriptions are compared character for character, including their odd spacing
    // and punctuation. The four power controls have no description.
    const std::vector<Case> cases = {
        {p.resetButton(), QStringLiteral("Reset"),
         QStringLiteral("Break current operation. Initialize USB-I2C bridge")},
        {p.listButton(), QStringLiteral("List"),
         QStringLiteral("Find devices,which connected to current bridge ")},
        {p.sendButton(), QStringLiteral("Send"), QStringLiteral("Send commands once")},
        {p.stopButton(), QStringLiteral("Stop"),
         QStringLiteral("Stop \"Repeat\" or \"BURST\" mode.End of data collecting")},
        {p.repeatButton(), QStringLiteral("Repeat"),
         QStringLiteral("Continuously perform commands. Use for data collecting")},
        {p.toFileButton(), QStringLiteral("To file"),
         QStringLiteral("start to collect data in \"BURST\" mode and save this data to the file")},
        {p.sendAll(), QStringLiteral("Send all strings:      "),
         QStringLiteral("Send all commands , which present into Commands Window, when \"Send\" "
                        "button pressed")},
        {p.repeatCount(), QStringLiteral("Repeat count:"),
         QStringLiteral("Quantity of Repeat transactions. 0- continuously")},
        {p.scanPeriod(), QStringLiteral("Scan period, ms:"),
         QStringLiteral("Pause between commands packet ,when \"Repeat\" mode activated")},
        {p.bridgeList(), QStringLiteral("Connected I2C-USB bridges:"),
         QStringLiteral("Detected USB-I2C bridges  . Choose appropriate bridge here.")},
        {p.powerGroup(), QStringLiteral("Power"), QString()},
        {p.externalPower(), QStringLiteral("External"), QString()},
        {p.power5V(), QStringLiteral("+5V"), QString()},
        {p.power3V3(), QStringLiteral("+3.3V"), QString()},
    };
    for (const Case& c : cases) {
        // A null interface fails at once with the caption in the message, before any text is read.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c.widget);
        ASSERT_TRUE(a) << c.name.toStdString();
        EXPECT_EQ(a->text(QAccessible::Name), c.name);
        EXPECT_EQ(a->text(QAccessible::Description), c.description) << c.name.toStdString();
    }
    // Besides the captions, the test pins the spin box limits and step and the starting values: a
    // repeat count of 0, and Send all off.
    EXPECT_EQ(p.repeatCount()->maximum(), 10'000'000);
    EXPECT_EQ(p.repeatCount()->singleStep(), 10);
    EXPECT_EQ(p.scanPeriod()->maximum(), 32'000);
    EXPECT_EQ(p.repeatCount()->value(), 0);
    EXPECT_FALSE(p.sendAll()->isChecked());

    // The painted panels read out their text.
    for (int panel : {3, 4}) {
        QAccessibleInterface* a =
            QAccessible::queryAccessibleInterface(window->panels().panel(panel));
        ASSERT_TRUE(a);
        // The painted panels report the same text that the model holds for them.
        EXPECT_EQ(a->text(QAccessible::Name), model().panel(panel));
    }
}

TEST_F(MainWindowTest, AScreenReaderReadsTheResultOfASendAndTheBurstFileName)
{
    startWithOneFastBridge();
    // Shortcut for the accessibility interface of a widget.
    const auto accessible = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w); };
    EXPECT_EQ(accessible(&editor())->text(QAccessible::Name), QStringLiteral("Command editor"));
    EXPECT_EQ(accessible(&status())->text(QAccessible::Name), QStringLiteral("Status window"));
    FileTabView& file = window->fileTabView();
    EXPECT_EQ(accessible(file.view())->text(QAccessible::Name), QStringLiteral("Burst data"));
    QAccessibleInterface* label = accessible(file.fileLabel());
    // The burst file label reads out the file name, with a description that says what the name is.
    EXPECT_EQ(label->text(QAccessible::Name), QStringLiteral("IIChighSpeed.dat"));
    EXPECT_EQ(label->text(QAccessible::Description), QStringLiteral("Burst file name"));

    editor().setLines({QStringLiteral("S A0 00 01 02 P")});
    // A click on the Send button sends the single line, and its result is written to the status
    // window.
    bottom().sendButton()->click();
    QAccessibleTextInterface* text = accessible(&status())->textInterface();
    ASSERT_TRUE(text);
    EXPECT_TRUE(
        text->text(0, text->characterCount()).contains(QStringLiteral("s A0+ 00+ 01+ 02+ p")))
        << text->text(0, text->characterCount()).toStdString();
    int start = 0;
    int end = 0;
    // The result is the status window's first line, and it starts at offset 0.
    EXPECT_TRUE(text->textAtOffset(0, QAccessible::LineBoundary, &start, &end)
                    .startsWith(QStringLiteral("s A0+ 00+ 01+ 02+ p")));

    // The File tab's view reads its records as they are shown.
    model().burst().fileTab().appendRecords(QByteArray("\x01\x12\x34\x02\x56\x78", 6), 3);
    QAccessibleTextInterface* records = accessible(file.view())->textInterface();
    ASSERT_TRUE(records);
    // Six bytes were shown in rows of three, and then two bytes in a row of two. Each byte is
    // written as two hex digits and a space, and the rows are joined by newlines.
    model().burst().fileTab().appendRecords(QByteArray("\x0A\x0B", 2), 2);
    EXPECT_EQ(records->text(0, records->characterCount()),
              QStringLiteral("01 12 34 \n02 56 78 \n0A 0B "));
    // Rows one and two take 9 characters plus a newline each, so the third row spans offsets 20 to
    // 26. Offset 21 falls inside it.
    EXPECT_EQ(records->textAtOffset(21, QAccessible::LineBoundary, &start, &end),
              QStringLiteral("0A 0B "));
    EXPECT_EQ(std::pair(start, end), std::pair(20, 26));
}

TEST_F(MainWindowTest, ABarOffersTheScriptsOwnSettingsAndOneClickMakesItClean)
{
    // The demo as it ships: its variables live in demo.ini beside it.
    for (const char* name : {"demo.iic", "demo.ini"})
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(TAVIRO_SOURCE_DIR "/examples/") + QLatin1String(name),
                        dir.filePath(QLatin1String(name))));
    const QString demo = dir.filePath(QStringLiteral("demo.iic"));
    // The demo needs the variables from demo.ini, so without them it does not parse. The bar
    // offers those settings.
    createWindow({demo});
    ScriptSettingsBar& bar = window->scriptSettingsBar();
    // The bar is shown without any modal dialog, so the editor stays usable while it is visible.
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.label()->text(),
              QStringLiteral("This script has its own variable settings (demo.ini)."));
    EXPECT_EQ(bar.useButton()->text(), QStringLiteral("Use them"));
    EXPECT_EQ(bar.notNowButton()->text(), QStringLiteral("Not now"));
    // Above the editor, and no dialog: the editor keeps working.
    EXPECT_LT(bar.mapTo(window.get(), QPoint()).y(), editor().mapTo(window.get(), QPoint()).y());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(model().panel(1).startsWith(QStringLiteral("  Syntax : ERROR")));

    bar.useButton()->click();
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(model().panel(1), QStringLiteral("  Syntax : OK"));
    EXPECT_FALSE(isRed(10, 0));

    // "Not now" leaves the variables as they are.
    QFile ini(dir.filePath(QStringLiteral("demo.ini")));
    ASSERT_TRUE(ini.open(QIODevice::Append));
    // The appended lines make the ini file turn on a third variable, so a reopened script would
    // offer settings that differ from the current ones.
    ini.write("Var3.Active=1\r\nVar3.Name=OTHER\r\n");
    ini.close();
    // Reopening the script shows the bar again.
    ASSERT_TRUE(model().openScript(demo));
    EXPECT_TRUE(bar.isVisible());
    bar.notNowButton()->click();
    EXPECT_FALSE(bar.isVisible());
    // After Not now, DataVars[2] is still inactive: the appended settings were not applied.
    EXPECT_FALSE(model().variables().DataVars[2].Active);
}

TEST_F(MainWindowTest, TheBridgeEntriesAreWholeAtTheWindowsFirstSize)
{
    sim.addBridges(2);
    createWindow();
    ASSERT_TRUE(waitForBridges(2));
    QListWidget* list = bottom().bridgeList();
    ASSERT_EQ(list->count(), 2);
    // Measures each entry in the list's own font, so the fit check matches what is painted.
    const QFontMetrics metrics(list->font());
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        EXPECT_EQ(item->text(), QStringLiteral("USB-I2C converter N=SIM000%1, Ver2.5").arg(i + 1));
        // At the window's first size, each entry's full text has to fit in the viewport without
        // being elided.
        EXPECT_LE(list->visualItemRect(item).left() + metrics.horizontalAdvance(item->text()),
                  list->viewport()->width())
            << item->text().toStdString();
        // The tooltip repeats the full text, in case an entry is elided later.
        EXPECT_EQ(item->toolTip(), item->text());
    }
    // Middle elision keeps both ends of the entry visible, so the start of the text and the
    // version stay readable.
    EXPECT_EQ(list->textElideMode(), Qt::ElideMiddle);
}

} // namespace
