/*
 * Draws a LineSource's lines in a scroll area, asking only for the lines on screen, with a
 * selection kept as an anchor and a cursor position (line, column). Every column is m_charWidth
 * pixels wide. The vertical scroll value is the first line shown, and the horizontal value is in
 * pixels. Source changes are only scheduled: a single-shot frame timer gathers them into one
 * applyPendingChanges, which clamps the selection, resizes the scroll ranges, scrolls to the end
 * on request, repaints and tells screen readers. LineViewAccessible, installed once through a
 * factory, serves the same text by offsets into all lines joined with '\n'.
 */
#include "gui/LineView.h"

#include "gui/LineSource.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Pixels left of column 0. updateScrollRanges counts it on both sides of the text.
constexpr int Margin = 3;

} // namespace

// Screen readers read the view as a read-only multi-line text: the whole text of all lines
// joined with '\n', read by line, word or character at any offset, with the caret and the
// selection. Every query asks the source for the lines it covers only.
class LineViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    // The role is EditableText, but state() marks the text read-only.
    explicit LineViewAccessible(LineView* view) : QAccessibleWidget(view, QAccessible::EditableText)
    {}

    LineView* view() const { return static_cast<LineView*>(widget()); }

    // Hands out the text interface, so screen readers read by offsets; every other interface comes
    // from QAccessibleWidget.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The Value is only the lines on screen, not the whole text, which may hold millions of lines.
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return view()->visibleText();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // At most one selection exists; anything other than index 0 with a selection reports 0, 0.
        if (selectionIndex != 0 || !view()->hasSelection())
            return;
        *startOffset = int(view()->offsetOf(view()->selectionStart()));
        *endOffset = int(view()->offsetOf(view()->selectionEnd()));
    }
    int selectionCount() const override { return view()->hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override
    {
        // A second selection cannot exist, so adding one replaces selection 0.
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            view()->clearSelection();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            view()->setSelection(view()->positionOf(startOffset), view()->positionOf(endOffset));
    }

    // The caret is the selection's cursor end, as an offset into the joined text.
    int cursorPosition() const override { return int(view()->offsetOf(view()->m_cursor)); }
    void setCursorPosition(int position) override
    {
        // false: the caret moves without extending, so the selection collapses onto it, and
        // moveCursor scrolls it into view.
        view()->moveCursor(view()->positionOf(position), false);
    }

    QString text(int startOffset, int endOffset) const override
    {
        return view()->textRange(startOffset, endOffset);
    }
    int characterCount() const override
    {
        return view()->source() ? int(view()->source()->textLength()) : 0;
    }

    // Finds the segment holding offset, then the one holding the character just before that
    // segment. With lines "ab" and "cde" and a line boundary, offset 4 lies in [3, 6), and offset
    // 2 gives [0, 2), "ab".
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override
    {
        const auto [start, end] = segment(offset, type);
        // Nothing lies before a segment at the start of the text, and the whole text has nothing
        // before it.
        if (type == QAccessible::NoBoundary || start <= 0)
            return none(startOffset, endOffset);
        return textOf(segment(start - 1, type), startOffset, endOffset);
    }
    // With lines "ab" and "cde" and a line boundary, offset 1 lies in [0, 2). The end moves past
    // the break to 3, and segment(3) gives [3, 6), "cde".
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override
    {
        auto [start, end] = segment(offset, type);
        // A line's segment stops before its break, which still belongs to it.
        if (end < characterCount() && isLineType(type))
            ++end;
        // A segment that ends at the text's end has nothing after it.
        if (type == QAccessible::NoBoundary || end >= characterCount())
            return none(startOffset, endOffset);
        return textOf(segment(end, type), startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override
    {
        // offset equal to the length is accepted: it is the position after the last character.
        if (offset < 0 || offset > characterCount())
            return none(startOffset, endOffset);
        return textOf(segment(offset, type), startOffset, endOffset);
    }

    // Places the character by its column times the fixed column width and its line relative to the
    // first line shown, in screen coordinates. A line above the view gives a negative y.
    QRect characterRect(int offset) const override
    {
        const LineView* v = view();
        const LineView::Position p = v->positionOf(offset);
        const QPoint topLeft(
            int(Margin - v->horizontalScrollBar()->value() + qreal(p.column) * v->m_charWidth),
            int(p.line - v->firstVisibleLine()) * v->lineHeight());
        return QRect(v->viewport()->mapToGlobal(topLeft),
                     QSize(int(std::ceil(v->m_charWidth)), v->lineHeight()));
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const LineView* v = view();
        const QPoint at = v->viewport()->mapFromGlobal(point);
        // -1 for a point outside the viewport, as the text interface expects.
        if (!v->viewport()->rect().contains(at))
            return -1;
        return int(v->offsetOf(v->positionAt(at)));
    }
    // The end is scrolled into view first, then the start. When both cannot fit, the start stays
    // visible.
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        view()->ensureVisible(view()->positionOf(endIndex));
        view()->ensureVisible(view()->positionOf(startIndex));
    }
    // The text has no attributes: one run covering all of it.
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        Q_UNUSED(offset);
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    static bool isLineType(QAccessible::TextBoundaryType type)
    {
        return type == QAccessible::LineBoundary || type == QAccessible::SentenceBoundary ||
               type == QAccessible::ParagraphBoundary;
    }

    static QString none(int* startOffset, int* endOffset)
    {
        *startOffset = *endOffset = -1;
        return {};
    }

    // Writes the range to the out parameters and reads its text. Offsets are narrowed to int, as
    // the interface takes them.
    QString textOf(std::pair<qsizetype, qsizetype> range, int* startOffset, int* endOffset) const
    {
        *startOffset = int(range.first);
        *endOffset = int(range.second);
        return view()->textRange(range.first, range.second);
    }

    // The piece of text of the given kind that holds offset, as [start, end). A line (also a
    // sentence or paragraph: each line stands alone) without its break; a word as the text
    // boundary rules find it within its line, a line break standing alone.
    std::pair<qsizetype, qsizetype> segment(qsizetype offset,
                                            QAccessible::TextBoundaryType type) const
    {
        const LineSource* source = view()->source();
        const qsizetype length = characterCount();
        if (!source || length == 0)
            return {0, 0};
        // Offsets past either end fall back to the nearest end.
        offset = std::clamp<qsizetype>(offset, 0, length);
        switch (type) {
        case QAccessible::CharBoundary:
            // At the end of the text this is the empty range [length, length].
            return {offset, std::min(offset + 1, length)};
        case QAccessible::NoBoundary:
            return {0, length};
        case QAccessible::WordBoundary: {
            const qsizetype line = source->lineAt(offset);
            const qsizetype start = source->lineStart(line);
            const QString text = source->line(line);
            const qsizetype column = offset - start;
            // The offset is on the line's break (or at the text's end), which is a segment of one
            // character by itself.
            if (column >= text.size())
                return {offset, std::min(offset + 1, length)};
            QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
            // For "ab cd" at column 3, the previous boundary from 4 is 3 and the next from 3 is 5,
            // so the word is [3, 5). A missing boundary (-1) falls back to the line's start or
            // end.
            words.setPosition(column + 1);
            const qsizetype from = words.toPreviousBoundary();
            words.setPosition(column);
            const qsizetype to = words.toNextBoundary();
            return {start + std::max<qsizetype>(0, from), start + (to < 0 ? text.size() : to)};
        }
        case QAccessible::SentenceBoundary:
        case QAccessible::ParagraphBoundary:
        case QAccessible::LineBoundary: {
            const qsizetype line = source->lineAt(offset);
            const qsizetype start = source->lineStart(line);
            return {start, start + source->lineLength(line)};
        }
        }
        // Any other boundary type gives an empty range at the offset.
        return {offset, offset};
    }
};

namespace {

QAccessibleInterface* lineViewAccessibleFactory(const QString& className, QObject* object)
{
    // Matches by class name. Any other object gets null, so Qt asks its other factories.
    if (className == QLatin1String("LineView") && object && object->isWidgetType())
        return new LineViewAccessible(static_cast<LineView*>(object));
    return nullptr;
}

} // namespace

LineView::LineView(QWidget* parent) : QAbstractScrollArea(parent)
{
    // The static is initialised on the first construction only, so the factory is installed once
    // per process however many views exist.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(lineViewAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Single-shot: source changes within one frame lead to a single applyPendingChanges.
    m_frame.setSingleShot(true);
    m_frame.setInterval(FrameMs);
    connect(&m_frame, &QTimer::timeout, this, &LineView::applyPendingChanges);
    // The column width and line height must be set before any scroll range or position is
    // computed.
    updateMetrics();
}

void LineView::setSource(const LineSource* source)
{
    // The view stores only the pointer. The caller keeps the source alive while it is set.
    m_source = source;
    m_anchor = m_cursor = Position{};
    // Applied at once rather than at the next frame: the old source's ranges and selection must
    // not be used with the new one.
    applyPendingChanges();
    Q_EMIT copyAvailable(false);
}

void LineView::sourceChanged()
{
    // An active timer is not restarted, so a steady stream of changes still repaints once per
    // frame instead of waiting for a pause.
    if (!m_frame.isActive())
        m_frame.start();
}

void LineView::sourceInserted(qsizetype offset, qsizetype length)
{
    sourceChanged();
    // Insertions are gathered only for screen readers; without them the repaint is all that is
    // needed.
    if (length <= 0 || !QAccessible::isActive())
        return;
    // An insertion that starts inside or right at the end of the pending one joins it. Pending at
    // 10 with length 5 plus 3 characters at 15 becomes 10 with length 8.
    if (m_insertFrom >= 0 && offset >= m_insertFrom && offset <= m_insertFrom + m_insertLength) {
        m_insertLength += length;
        return;
    }
    if (m_insertFrom >= 0) {
        // Apart from the text waiting to be told: tell that first, where it now lies.
        if (offset < m_insertFrom)
            m_insertFrom += length;
        announceInsertion();
    }
    // The new insertion waits until the next frame's announceInsertion or until a later, separate
    // insertion.
    m_insertFrom = offset;
    m_insertLength = length;
}

void LineView::sourceAboutToClear()
{
    // A pending insertion is dropped, since its text is about to vanish. The removal reads the
    // whole text, so this must run while the source still holds it.
    m_insertFrom = -1;
    if (m_source && QAccessible::isActive() && m_source->lineCount() > 0) {
        QAccessibleTextRemoveEvent event(this, 0, textRange(0, m_source->textLength()));
        QAccessible::updateAccessibility(&event);
    }
}

void LineView::announceInsertion()
{
    if (m_insertFrom < 0)
        return;
    const qsizetype from = m_insertFrom;
    // Cleared before the accessibility check, so a pending insertion never outlives this call.
    m_insertFrom = -1;
    if (!QAccessible::isActive())
        return;
    // The text is read from the source now, so it includes everything merged into this insertion.
    QAccessibleTextInsertEvent event(this, int(from), textRange(from, from + m_insertLength));
    QAccessible::updateAccessibility(&event);
}

void LineView::scrollToEnd()
{
    // Done at the frame, after updateScrollRanges has counted the new lines; scrolling now would
    // stop at the old maximum.
    m_scrollToEndPending = true;
    sourceChanged();
}

void LineView::applyPendingChanges()
{
    // Also reached directly from setSource, which must cancel a frame still pending.
    m_frame.stop();
    // Lines may have gone (a clear), so anchor and cursor are brought back within the text. The
    // selection is reset only when one of them moved.
    const Position anchor = clamped(m_anchor);
    const Position cursor = clamped(m_cursor);
    if (anchor != m_anchor || cursor != m_cursor)
        setSelection(anchor, cursor);
    // The ranges come before the scroll to the end, so the maximum already counts the new lines.
    updateScrollRanges();
    if (m_scrollToEndPending) {
        m_scrollToEndPending = false;
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
    viewport()->update();
    // After the repaint state is set, screen readers hear the gathered insertion and then the new
    // visible text.
    announceInsertion();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, visibleText());
        QAccessible::updateAccessibility(&event);
    }
}

void LineView::updateMetrics()
{
    const QFontMetricsF metrics(font());
    // The width of '0' serves as every column's width: positions and drawing assume a fixed-width
    // font. At least 1 pixel, as positions divide by it.
    m_charWidth = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('0')));
    m_lineHeight = std::max(1, int(std::ceil(metrics.lineSpacing())));
    m_ascent = int(std::ceil(metrics.ascent()));
    // One vertical step is one line, since the vertical value is a line number.
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(int(std::ceil(m_charWidth)));
}

void LineView::updateScrollRanges()
{
    // Vertical: with 100 lines and 20 on a page the range is 0..80, so the last page is full. The
    // count is clamped to int, the scroll bar's type.
    const qsizetype count = m_source ? m_source->lineCount() : 0;
    const int page = std::max(1, viewport()->height() / lineHeight());
    QScrollBar* vertical = verticalScrollBar();
    vertical->setPageStep(page);
    vertical->setRange(0, int(std::clamp<qsizetype>(count - page, 0, INT_MAX)));

    const qsizetype longest = m_source ? m_source->longestLine() : 0;
    // Horizontal, in pixels: one extra column for the caret or selected break after the longest
    // line, plus both margins. With 8-pixel columns and 50 characters this is 414, so a 300-pixel
    // viewport scrolls 0..114.
    const qreal textWidth = qreal(longest + 1) * m_charWidth + 2 * Margin;
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setPageStep(std::max(1, viewport()->width()));
    horizontal->setRange(0, std::max(0, int(std::ceil(textWidth)) - viewport()->width()));
}

qsizetype LineView::firstVisibleLine() const
{
    return verticalScrollBar()->value();
}

int LineView::visibleLineCount() const
{
    // One more than the full lines that fit, for a partly shown line at the bottom.
    return viewport()->height() / lineHeight() + 1;
}

QString LineView::visibleText() const
{
    if (!m_source)
        return {};
    const qsizetype first = firstVisibleLine();
    // Never past the last line.
    const qsizetype last = std::min(m_source->lineCount(), first + visibleLineCount());
    QStringList lines;
    for (qsizetype i = first; i < last; ++i)
        lines.append(m_source->line(i));
    return lines.join(QLatin1Char('\n'));
}

QString LineView::textRange(qsizetype start, qsizetype end) const
{
    if (!m_source)
        return {};
    start = std::max<qsizetype>(0, start);
    end = std::min(end, m_source->textLength());
    if (start >= end)
        return {};
    QString text;
    text.reserve(end - start);
    // Starts at the line holding start. For lines "ab" and "cde", textRange(1, 5) gives "b", the
    // break at 2, then "cd", so "b\ncd". The last line's break position equals the text's length,
    // which is never below end, so no break follows it.
    for (qsizetype i = m_source->lineAt(start); i < m_source->lineCount(); ++i) {
        const qsizetype lineStart = m_source->lineStart(i);
        if (lineStart >= end)
            break;
        const qsizetype length = m_source->lineLength(i);
        const qsizetype from = std::max<qsizetype>(0, start - lineStart);
        const qsizetype to = std::min(end - lineStart, length);
        if (to > from)
            text += QStringView(m_source->line(i)).mid(from, to - from);
        // The line's break, where the range holds it (the last line has none).
        if (lineStart + length >= start && lineStart + length < end)
            text += QLatin1Char('\n');
    }
    return text;
}

qsizetype LineView::offsetOf(Position position) const
{
    if (!m_source)
        return 0;
    // A position beyond the text counts as the end of the text.
    const Position p = clamped(position);
    return m_source->lineStart(p.line) + p.column;
}

LineView::Position LineView::positionOf(qsizetype offset) const
{
    if (!m_source || m_source->lineCount() == 0)
        return {};
    offset = std::clamp<qsizetype>(offset, 0, m_source->textLength());
    const qsizetype line = m_source->lineAt(offset);
    // An offset on a line's break maps to the end of that line, since the column is capped at the
    // line's length.
    return {line, std::min(offset - m_source->lineStart(line), m_source->lineLength(line))};
}

qsizetype LineView::lineLength(qsizetype line) const
{
    return m_source ? m_source->lineLength(line) : 0;
}

LineView::Position LineView::endOfText() const
{
    const qsizetype count = m_source ? m_source->lineCount() : 0;
    if (count == 0)
        return {};
    return {count - 1, lineLength(count - 1)};
}

LineView::Position LineView::clamped(Position position) const
{
    const qsizetype count = m_source ? m_source->lineCount() : 0;
    if (count == 0)
        return {};
    // A line past the last one gives the end of the text, not the same column on the last line.
    if (position.line >= count)
        return endOfText();
    position.line = std::max<qsizetype>(0, position.line);
    position.column = std::clamp<qsizetype>(position.column, 0, lineLength(position.line));
    return position;
}

LineView::Position LineView::positionAt(const QPoint& point) const
{
    // A point above the viewport gives a negative row, so a drag above the top selects and scrolls
    // upward.
    const qsizetype row =
        point.y() >= 0 ? point.y() / lineHeight() : -1 - (-point.y() / lineHeight());
    const qreal x = point.x() + horizontalScrollBar()->value() - Margin;
    // Rounded to the nearest column boundary: a click on the right half of a character puts the
    // caret after it.
    Position position{firstVisibleLine() + row, qsizetype(std::lround(x / m_charWidth))};
    // Above the first line means the start of the text.
    if (position.line < 0)
        return {0, 0};
    return clamped(position);
}

void LineView::setSelection(Position anchor, Position cursor)
{
    const bool had = hasSelection();
    m_anchor = anchor;
    m_cursor = cursor;
    viewport()->update();
    // copyAvailable is emitted only when there comes to be a selection or there ceases to be one,
    // not on every change of it.
    if (had != hasSelection())
        Q_EMIT copyAvailable(hasSelection());
}

void LineView::selectAll()
{
    setSelection({0, 0}, endOfText());
}

void LineView::clearSelection()
{
    setSelection(m_cursor, m_cursor);
}

QString LineView::selectedText() const
{
    if (!m_source || !hasSelection())
        return {};
    // Both ends are clamped, so a selection left over from longer text reads only lines that
    // exist.
    const Position start = clamped(selectionStart());
    const Position end = clamped(selectionEnd());
    QString text;
    for (qsizetype i = start.line; i <= end.line; ++i) {
        const QString line = m_source->line(i);
        const qsizetype from = i == start.line ? start.column : 0;
        const qsizetype to = i == end.line ? end.column : line.size();
        if (i != start.line)
            text += QLatin1Char('\n');
        text += QStringView(line).mid(from, std::max<qsizetype>(0, to - from));
    }
    return text;
}

void LineView::copy() const
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void LineView::ensureVisible(Position position)
{
    QScrollBar* vertical = verticalScrollBar();
    const int page = std::max(1, viewport()->height() / lineHeight());
    // Scrolls by whole lines, only as far as needed: a line above the view becomes the top line,
    // and one below it becomes the bottom line.
    if (position.line < vertical->value())
        vertical->setValue(int(position.line));
    else if (position.line >= vertical->value() + page)
        vertical->setValue(int(position.line - page + 1));

    QScrollBar* horizontal = horizontalScrollBar();
    // The column's pixel x without the margin. It is compared with the visible range so that the
    // column plus both margins fits within the viewport's width.
    const int x = int(qreal(position.column) * m_charWidth);
    if (x < horizontal->value())
        horizontal->setValue(x);
    else if (x + Margin * 2 > horizontal->value() + viewport()->width())
        horizontal->setValue(x + Margin * 2 - viewport()->width());
}

void LineView::moveCursor(Position cursor, bool extend)
{
    // Clamped first, so the keys below may push past any edge: Left at column 0 stays at 0 rather
    // than moving to the previous line.
    cursor = clamped(cursor);
    setSelection(extend ? m_anchor : cursor, cursor);
    ensureVisible(cursor);
}

void LineView::keyPressEvent(QKeyEvent* event)
{
    // Select all and copy come first, before the arrow keys are read.
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    // Page Up and Page Down move by the full lines that fit, the same page as the scroll range's
    // page step.
    const int page = std::max(1, viewport()->height() / lineHeight());
    Position cursor = m_cursor;
    switch (event->key()) {
    case Qt::Key_Up:
        cursor.line -= 1;
        break;
    case Qt::Key_Down:
        cursor.line = std::min(cursor.line + 1, endOfText().line);
        break;
    case Qt::Key_PageUp:
        cursor.line -= page;
        break;
    case Qt::Key_PageDown:
        cursor.line = std::min(cursor.line + page, endOfText().line);
        break;
    case Qt::Key_Left:
        cursor.column -= 1;
        break;
    case Qt::Key_Right:
        cursor.column += 1;
        break;
    case Qt::Key_Home:
        cursor = control ? Position{} : Position{cursor.line, 0};
        break;
    case Qt::Key_End:
        cursor = control ? endOfText() : Position{cursor.line, lineLength(cursor.line)};
        break;
    // Keys not handled here go to QAbstractScrollArea.
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    cursor.line = std::max<qsizetype>(0, cursor.line);
    moveCursor(cursor, extend);
}

void LineView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const Position position = positionAt(event->position().toPoint());
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    // Shift+click keeps the anchor and extends to the click; a plain click places both ends there.
    setSelection(extend ? m_anchor : position, position);
    m_dragging = true;
}

void LineView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    const QPoint point = event->position().toPoint();
    const Position position = positionAt(point);
    setSelection(m_anchor, position);
    // A drag outside the viewport scrolls toward the pointer, but only as mouse moves arrive.
    if (!viewport()->rect().contains(point))
        ensureVisible(position);
}

void LineView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
}

void LineView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Only the left button selects a word, and only when there is text.
    if (event->button() != Qt::LeftButton || !m_source || m_source->lineCount() == 0)
        return;
    // A word is a run of characters without blanks: a byte, a mark, a key word.
    const Position at = positionAt(event->position().toPoint());
    const QString line = m_source->line(at.line);
    // With "AB 12 CD", a double-click at column 4 widens to the blanks around it and selects
    // columns 3..5, "12".
    qsizetype start = std::min(at.column, line.size());
    qsizetype end = start;
    while (start > 0 && !line.at(start - 1).isSpace())
        --start;
    while (end < line.size() && !line.at(end).isSpace())
        ++end;
    setSelection({at.line, start}, {at.line, end});
}

void LineView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The page steps and the horizontal range depend on the viewport's size.
    updateScrollRanges();
}

void LineView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // The column width and line height change with the font, and so do every range and position
    // built on them.
    if (event->type() == QEvent::FontChange) {
        updateMetrics();
        updateScrollRanges();
        viewport()->update();
    }
}

void LineView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    if (!m_source)
        return;
    painter.setFont(font());
    const QPalette& colors = palette();
    const qsizetype count = m_source->lineCount();
    const qsizetype first = firstVisibleLine();
    // Only the lines on screen are asked of the source, so drawing costs the same for a million
    // lines as for ten.
    const qsizetype last = std::min(count, first + visibleLineCount());
    const int scrollX = horizontalScrollBar()->value();
    // The first column even partly shown. The width plus 2 columns covers partly shown columns at
    // both edges.
    const qsizetype firstColumn = qsizetype(std::max(0.0, (scrollX - Margin) / m_charWidth));
    const qsizetype columns = qsizetype(viewport()->width() / m_charWidth) + 2;
    const Position selStart = selectionStart();
    const Position selEnd = selectionEnd();
    const bool selection = hasSelection();
    // The x of a column's left edge, after the margin and the horizontal scroll.
    const auto columnX = [&](qsizetype column) {
        return qreal(Margin - scrollX) + qreal(column) * m_charWidth;
    };

    std::vector<qsizetype> cuts;
    for (qsizetype i = first; i < last; ++i) {
        const QString text = m_source->line(i);
        const int top = int(i - first) * lineHeight();

        // Selected columns of this line; a selection that goes on past the line's end also
        // covers one cell for the line break.
        qsizetype selFrom = 0;
        qsizetype selTo = 0;
        if (selection && i >= selStart.line && i <= selEnd.line) {
            selFrom = i == selStart.line ? selStart.column : 0;
            // On lines before the selection's last line the highlight runs to text.size() + 1, so
            // the break shows as one selected cell.
            selTo = i == selEnd.line ? selEnd.column : text.size() + 1;
            if (selTo > selFrom)
                painter.fillRect(QRectF(columnX(selFrom), top, qreal(selTo - selFrom) * m_charWidth,
                                        lineHeight()),
                                 colors.brush(QPalette::Highlight));
        }

        const qsizetype from = std::min(firstColumn, text.size());
        const qsizetype to = std::min(firstColumn + columns, text.size());
        // A line with no characters in the visible columns still has its selection background
        // drawn above; only its text is skipped.
        if (from >= to)
            continue;
        const QList<LineSource::Span> spans = m_source->spans(i, text);
        // Cut points split the visible columns into runs of one colour: the visible ends, the
        // selection's edges and each span's edges. For "hello world" with 2..5 selected and a red
        // span at 6..11, the runs are 0-2, 2-5 highlighted, 5-6, and 6-11 red.
        cuts.assign({from, to});
        for (const qsizetype cut : {selFrom, selTo})
            if (cut > from && cut < to)
                cuts.push_back(cut);
        for (const LineSource::Span& span : spans)
            for (const qsizetype cut : {span.start, span.start + span.length})
                if (cut > from && cut < to)
                    cuts.push_back(cut);
        std::sort(cuts.begin(), cuts.end());
        // Sorted and without repeats, each pair of neighbours is one non-empty run.
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

        for (size_t c = 0; c + 1 < cuts.size(); ++c) {
            const qsizetype a = cuts[c];
            const qsizetype b = cuts[c + 1];
            QColor color = colors.color(QPalette::Text);
            // Selected text takes the highlight colour over any span. Among overlapping spans, the
            // last one holding the run's start wins.
            if (a >= selFrom && a < selTo) {
                color = colors.color(QPalette::HighlightedText);
            } else {
                for (const LineSource::Span& span : spans)
                    if (a >= span.start && a < span.start + span.length)
                        color = span.color;
            }
            painter.setPen(color);
            // Each run is placed by its column, not by the width of the text drawn before it, in
            // keeping with the fixed column width.
            painter.drawText(QPointF(columnX(a), top + m_ascent), text.mid(a, b - a));
        }
    }
}
