/*
 * Exercises LineView over a LineSource through its selection calls, mouse clicks, keys, clipboard
 * copy and the Qt accessible text interface. ListSource serves the lines from an in-memory list
 * and counts line() calls, so tests can check both what the view presents and how many lines it
 * fetches. After editing the list, a test calls sourceChanged(). Some effects show only after the
 * view's next frame, and tests wait for those with waitFor. Accessible offsets treat the lines as
 * joined by single line breaks, with no break after the last line.
 */
#include "gui/LineView.h"
#include "gui/LineSource.h"

#include "support/WaitFor.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Tests replace the public lines list before calling sourceChanged(); reads is mutable because
// line() is const.
class ListSource : public LineSource
{
public:
    qsizetype lineCount() const override { return lines.size(); }
    QString line(qsizetype index) const override
    {
        ++reads;
        return lines.at(index);
    }
    qsizetype longestLine() const override
    {
        // Counts characters, and gives 0 for an empty list.
        qsizetype longest = 0;
        for (const QString& l : lines)
            longest = std::max(longest, l.size());
        return longest;
    }
    // Plain sums: the tests' sources are small, the count of line() calls is what they watch.
    qsizetype lineStart(qsizetype index) const override
    {
        // An index past the end is clamped to the line count. For "abc" and "defgh", index 1 gives
        // 4 and any index of 2 or more gives 10.
        qsizetype start = 0;
        for (qsizetype i = 0; i < std::min(index, lines.size()); ++i)
            start += lines.at(i).size() + 1;
        return start;
    }
    qsizetype lineAt(qsizetype offset) const override
    {
        qsizetype line = 0;
        // next is the start of line + 1, and the loop advances while that start is at or before
        // offset, stopping at the last line. For "abc" and "defgh", offset 3 (the break) gives 0
        // and offset 4 gives 1. An empty list gives 0, because value(0) yields an empty string.
        for (qsizetype next = lines.value(0).size() + 1; line + 1 < lines.size() && next <= offset;
             next += lines.at(line).size() + 1)
            ++line;
        return line;
    }
    QStringList lines;
    mutable int reads = 0;
};

class LineViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Shown at a fixed size so the viewport has real geometry for mouse positions and scroll
        // ranges.
        view.resize(300, 200);
        view.setSource(&source);
        view.show();
    }

    void press(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // A click; with Shift it extends the selection from the anchor the previous click set.
        QTest::mousePress(view.viewport(), Qt::LeftButton, modifiers, at);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, modifiers, at);
    }

    // source is declared before view, so the view, which holds a pointer to it, is destroyed
    // first.
    ListSource source;
    LineView view;
};

TEST_F(LineViewTest, SelectAllThenCopyGivesEveryLine)
{
    for (int i = 0; i < 5000; ++i)
        source.lines.append(QStringLiteral("line %1").arg(i));
    view.sourceChanged();
    view.selectAll();
    view.copy();
    const QStringList copied = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
    // Exactly 5000 pieces means one break between lines and none after the last.
    ASSERT_EQ(copied.size(), 5000);
    EXPECT_EQ(copied.front(), QStringLiteral("line 0"));
    EXPECT_EQ(copied.back(), QStringLiteral("line 4999"));
}

TEST_F(LineViewTest, SelectionRunsFromAnchorToCursorAcrossLines)
{
    source.lines = {QStringLiteral("s A0+ 00+ p "), QStringLiteral("Timeout"),
                    QStringLiteral("s A1+ 12+ p ")};
    view.sourceChanged();
    const int lineHeight = QFontMetrics(view.font()).lineSpacing();
    const qreal cell = QFontMetricsF(view.font()).horizontalAdvance(QLatin1Char('0'));
    // From column 2 of the first line to column 5 of the last; Shift extends from the anchor.
    press(QPoint(int(3 + 2 * cell), lineHeight / 2));
    press(QPoint(int(3 + 5 * cell), 2 * lineHeight + lineHeight / 2), Qt::ShiftModifier);
    EXPECT_EQ(view.selectedText(), QStringLiteral("A0+ 00+ p \nTimeout\ns A1+"));
}

TEST_F(LineViewTest, CatchesUpWithTheSourceOncePerFrameAndFollowsTheEnd)
{
    for (int i = 0; i < 1000; ++i)
        source.lines.append(QString::number(i));
    view.sourceChanged();
    view.scrollToEnd();
    // Nothing moves before the frame; then the last line is shown.
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 0);
    // waitFor lets the next frame run; 1000 lines overflow the 200-pixel view, so the range
    // becomes nonzero.
    ASSERT_TRUE(waitFor([&] { return view.verticalScrollBar()->maximum() > 0; }));
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    EXPECT_TRUE(view.visibleText().endsWith(QStringLiteral("999")));
}

TEST_F(LineViewTest, ASelectionBeyondAShrunkSourceIsClamped)
{
    source.lines = {QStringLiteral("abc"), QStringLiteral("defgh")};
    view.sourceChanged();
    view.selectAll();
    source.lines = {QStringLiteral("x")};
    view.sourceChanged();
    ASSERT_TRUE(waitFor([&] { return view.selectionEnd().line == 0; }));
    EXPECT_EQ(view.selectedText(), QStringLiteral("x"));
    source.lines.clear();
    view.sourceChanged();
    // With no lines left there is nothing to clamp to, so the selection is dropped.
    ASSERT_TRUE(waitFor([&] { return !view.hasSelection(); }));
    EXPECT_TRUE(view.selectedText().isEmpty());
}

TEST_F(LineViewTest, KeysMoveAndExtendTheSelection)
{
    source.lines = {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")};
    view.sourceChanged();
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedText(), QStringLiteral("second"));
    // Ctrl+Shift+End extends from the same anchor to the end of the text.
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view.selectedText(), QStringLiteral("second\nthird"));
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.selectedText(), QStringLiteral("first\nsecond\nthird"));
}

TEST_F(LineViewTest, ScreenReadersReadTheLinesAsOneText)
{
    source.lines = {QStringLiteral("s A0+ 00+ p "), QStringLiteral("Timeout"), QString(),
                    QStringLiteral("r 48+ 12 p ")};
    view.sourceChanged();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(a);
    QAccessibleTextInterface* text = a->textInterface();
    ASSERT_TRUE(text);
    const QString whole = source.lines.join(QLatin1Char('\n'));
    EXPECT_EQ(text->characterCount(), whole.size());
    EXPECT_EQ(text->text(0, text->characterCount()), whole);
    EXPECT_EQ(text->text(6, 16), whole.mid(6, 10));

    // Pieces at, before and after an offset: [start, end) and their text.
    struct Case
    {
        int offset;
        QAccessible::TextBoundaryType type;
        enum { At, Before, After } where;
        int start, end;
        QString text;
    };
    const int timeout = 13; // "Timeout" starts here
    const int last = 22;    // "r 48+ 12 p " starts here
    // A line owns its trailing break, so offset 20 still gives Timeout. The empty line is the
    // zero-length piece 21..21. Asking before the first line or after the last gives -1, -1 and
    // empty text. The word at last + 3 is "48" at 24..26, bounded by the space and the plus.
    const Case cases[] = {
        {15, QAccessible::LineBoundary, Case::At, timeout, timeout + 7, QStringLiteral("Timeout")},
        {20, QAccessible::LineBoundary, Case::At, timeout, timeout + 7, QStringLiteral("Timeout")},
        {21, QAccessible::LineBoundary, Case::At, 21, 21, QString()},
        {15, QAccessible::LineBoundary, Case::Before, 0, 12, QStringLiteral("s A0+ 00+ p ")},
        {15, QAccessible::LineBoundary, Case::After, 21, 21, QString()},
        {21, QAccessible::LineBoundary, Case::After, last, last + 11,
         QStringLiteral("r 48+ 12 p ")},
        {3, QAccessible::LineBoundary, Case::Before, -1, -1, QString()},
        {last + 3, QAccessible::LineBoundary, Case::After, -1, -1, QString()},
        {3, QAccessible::CharBoundary, Case::At, 3, 4, QStringLiteral("0")},
        {3, QAccessible::CharBoundary, Case::After, 4, 5, QStringLiteral("+")},
        {15, QAccessible::WordBoundary, Case::At, timeout, timeout + 7, QStringLiteral("Timeout")},
        {last + 3, QAccessible::WordBoundary, Case::At, last + 2, last + 4, QStringLiteral("48")},
        {0, QAccessible::NoBoundary, Case::At, 0, int(whole.size()), whole},
    };
    for (const Case& c : cases) {
        // Starting at -2 makes an untouched out-parameter fail, and keeps it distinct from the -1
        // the edge cases expect.
        int start = -2;
        int end = -2;
        const QString got = c.where == Case::At ? text->textAtOffset(c.offset, c.type, &start, &end)
                            : c.where == Case::Before
                                ? text->textBeforeOffset(c.offset, c.type, &start, &end)
                                : text->textAfterOffset(c.offset, c.type, &start, &end);
        EXPECT_EQ(got, c.text) << c.offset << " " << c.type << " " << int(c.where);
        EXPECT_EQ(start, c.start) << c.offset << " " << c.type << " " << int(c.where);
        EXPECT_EQ(end, c.end) << c.offset << " " << c.type << " " << int(c.where);
    }

    // The selection and the caret, both ways.
    text->setSelection(0, 2, timeout + 4);
    EXPECT_EQ(view.selectedText(), QStringLiteral("A0+ 00+ p \nTime"));
    int start = 0;
    int end = 0;
    ASSERT_EQ(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    EXPECT_EQ(std::pair(start, end), std::pair(2, timeout + 4));
    EXPECT_EQ(text->cursorPosition(), timeout + 4);
    text->removeSelection(0);
    EXPECT_EQ(text->selectionCount(), 0);
    text->setCursorPosition(last + 1);
    EXPECT_EQ(view.selectionEnd(), (LineView::Position{3, 1}));
    QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_EQ(text->cursorPosition(), 21);

    // A character's box is where the view draws it.
    const QRect box = text->characterRect(timeout + 2);
    // A point a quarter of the box width left of its centre, still inside the box, maps back to
    // timeout + 2, the 'm' of Timeout.
    EXPECT_EQ(text->offsetAtPoint(box.center() - QPoint(box.width() / 4, 0)), timeout + 2);
}

TEST_F(LineViewTest, AScreenReadersQueryReadsOnlyTheLinesItNeeds)
{
    // Each line is 12 characters with two hex digits, so line k starts at 13·k and the text is
    // 20000·13 − 1 = 259999 characters long.
    for (int i = 0; i < 20'000; ++i)
        source.lines.append(QStringLiteral("s A0+ %1+ p ").arg(i % 256, 2, 16, QLatin1Char('0')));
    view.sourceChanged();
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&view)->textInterface();
    // Reset here so that only the queries below count.
    source.reads = 0;
    const int length = text->characterCount();
    int start = 0;
    int end = 0;
    EXPECT_EQ(text->textAtOffset(length - 3, QAccessible::LineBoundary, &start, &end),
              source.lines.last());
    // The middle of the text falls on a line break: a piece of its own.
    EXPECT_EQ(text->textAtOffset(length / 2, QAccessible::WordBoundary, &start, &end),
              QStringLiteral("\n"));
    // length − 20 falls in the second-to-last line, so this range spans two lines and a break.
    EXPECT_EQ(text->text(length - 20, length), source.lines.join(QLatin1Char('\n')).right(20));
    // At most five fetches across 20000 lines means each query reads only the lines around its
    // offsets.
    EXPECT_LE(source.reads, 5);
}

} // namespace
