/*
 * Shows the burst file's lines in a LineView, under a row holding the "File name :" button, the
 * file label and "Clear", and keeps that view in step with the capture. FileTabSource lets the
 * view read the BurstCapture's FileTabLines directly. Their signals drive the view: appended lines
 * become an insertion at the end of the text, aboutToClear and cleared bracket an emptying, and
 * shownChanged hides or shows the view. The buttons and the context menu hand their clicks to the
 * capture.
 */
#include "gui/FileTabView.h"

#include "gui/LineSource.h"
#include "gui/LineView.h"
#include "script/BurstCapture.h"
#include "script/FileTabLines.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The File tab's lines as the line view asks for them, rendered from the record bytes.
class FileTabSource : public LineSource
{
public:
    // Keeps a reference to the capture's lines, not a copy, so every query reads them as they are
    // now; textLength comes from LineSource, built on lineStart.
    explicit FileTabSource(const FileTabLines& lines) : m_lines(lines) {}
    qsizetype lineCount() const override { return m_lines.lineCount(); }
    QString line(qsizetype index) const override { return m_lines.line(index); }
    qsizetype longestLine() const override { return m_lines.longestLine(); }
    qsizetype lineStart(qsizetype index) const override { return m_lines.lineStart(index); }
    qsizetype lineAt(qsizetype offset) const override { return m_lines.lineAt(offset); }

private:
    const FileTabLines& m_lines;
};

} // namespace

FileTabView::FileTabView(BurstCapture& burst, QWidget* parent)
    : QWidget(parent), m_burst(burst), m_source(std::make_unique<FileTabSource>(burst.fileTab()))
{
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    m_fileName = new QPushButton(QStringLiteral("File name :"), this);
    m_fileName->setToolTip(QStringLiteral("File name ,where the \"BURST\" data should be written"));
    m_fileName->setAccessibleDescription(m_fileName->toolTip());
    // Starts with the capture's current label; the fileLabelChanged connection below keeps it
    // current afterwards.
    m_label = new QLabel(burst.fileLabel(), this);
    // Screen readers announce the label by its text, the file name; what it is, as its
    // description.
    m_label->setAccessibleDescription(QStringLiteral("Burst file name"));
    m_clear = new QPushButton(QStringLiteral("Clear"), this);
    row->addWidget(m_fileName);
    row->addWidget(m_label, 1);
    row->addWidget(m_clear);
    layout->addLayout(row);

    m_view = new LineView(this);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setBold(true);
    m_view->setFont(font);
    m_view->setSource(m_source.get());
    m_view->setAccessibleName(QStringLiteral("Burst data"));
    m_view->setProperty("helpKeyword", QStringLiteral("1104"));
    // The menu is shown by the customContextMenuRequested handler below, mapped from viewport
    // coordinates to screen coordinates.
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_view, 1);

    m_menu = new QMenu(this);
    // Same action as the Clear button: both call Button2Click, and the capture empties the lines,
    // which reaches the view through aboutToClear and cleared.
    m_menu->addAction(QStringLiteral("Clear Window"), this, [this] { m_burst.Button2Click(); });
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Select All"), m_view, &LineView::selectAll);
    connect(m_view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_menu->popup(m_view->mapToGlobal(at)); });

    connect(m_fileName, &QPushButton::clicked, this, [this] { m_burst.Button1Click(); });
    connect(m_clear, &QPushButton::clicked, this, [this] { m_burst.Button2Click(); });
    connect(&burst, &BurstCapture::fileLabelChanged, this,
            [this] { m_label->setText(m_burst.fileLabel()); });
    FileTabLines& lines = burst.fileTab();
    // The second argument is not needed: the inserted text always runs to the current end of the
    // text.
    connect(&lines, &FileTabLines::appended, m_view, [this](qsizetype first, qsizetype) {
        // Lines after others come with the break before them.
        const qsizetype at = first == 0 ? 0 : m_source->lineStart(first) - 1;
        m_view->sourceInserted(at, m_source->textLength() - at);
    });
    // aboutToClear reaches the view while the lines still exist, so the view can report to screen
    // readers what is removed; cleared then schedules the redraw of the empty text.
    connect(&lines, &FileTabLines::aboutToClear, m_view, &LineView::sourceAboutToClear);
    connect(&lines, &FileTabLines::cleared, m_view, &LineView::sourceChanged);
    connect(&lines, &FileTabLines::shownChanged, this,
            [this] { m_view->setVisible(m_burst.fileTab().isShown()); });
    // Matches the current state once at construction; later changes come through shownChanged.
    m_view->setVisible(lines.isShown());
}

FileTabView::~FileTabView() = default;
