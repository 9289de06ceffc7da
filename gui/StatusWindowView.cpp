/*
 * Shows status lines in bold fixed-width text, read through its own StatusLineSource. Each change
 * edits the store first and then tells the LineView the exact range of characters that was added,
 * or brackets a clear with the about-to-clear and changed calls. The context menu only calls the
 * optional onClearWindow and onSelectAll callbacks.
 */
#include "gui/StatusWindowView.h"

#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QMenu>

StatusWindowView::StatusWindowView(QWidget* parent) : LineView(parent)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setBold(true);
    setFont(font);
    setSource(&m_source);
    setAccessibleName(QStringLiteral("Status window"));
}

void StatusWindowView::addLine(const QString& text)
{
    // A line after others comes with the break before it.
    const qsizetype at = m_source.textLength();
    // This is read before the append, which changes the count.
    const bool first = m_source.lineCount() == 0;
    m_source.store().append(text);
    // With "ab" already stored, adding "cd" reports 3 characters at offset 2: the break and "cd".
    // A first line reports only its own length.
    sourceInserted(at, text.size() + (first ? 0 : 1));
}

void StatusWindowView::appendToLastLine(const QString& text)
{
    // With no lines yet, text meant for the last line becomes the first line.
    if (m_source.lineCount() == 0) {
        addLine(text);
        return;
    }
    appendToLine(int(m_source.lineCount() - 1), text);
}

void StatusWindowView::appendToLine(int index, const QString& text)
{
    // An index outside the store is ignored.
    if (index < 0 || index >= m_source.lineCount())
        return;
    // The end of the line is measured before appendTo changes its length.
    const qsizetype at = m_source.lineStart(index) + m_source.lineLength(index);
    m_source.store().appendTo(index, text);
    sourceInserted(at, text.size());
}

void StatusWindowView::clear()
{
    sourceAboutToClear();
    m_source.store().clear();
    sourceChanged();
}

void StatusWindowView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    // An unset callback leaves the item doing nothing; the menu is local and exec blocks until it
    // closes.
    connect(menu.addAction(QStringLiteral("Clear Window")), &QAction::triggered, this, [this] {
        if (onClearWindow)
            onClearWindow();
    });
    menu.addSeparator();
    connect(menu.addAction(QStringLiteral("Select All")), &QAction::triggered, this, [this] {
        if (onSelectAll)
            onSelectAll();
    });
    menu.exec(event->globalPos());
}
