/*
 * Shows a framed, tool-tip coloured bar with a label and two buttons whose clicks go straight to
 * the model's use and decline slots. The bar keeps no state of its own: follow re-reads the
 * offered file and the UseSettings flag from the model each time the model signals a change to
 * either. The bar stays hidden whenever no file is offered.
 */
#include "gui/ScriptSettingsBar.h"

#include "app/MainModel.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

ScriptSettingsBar::ScriptSettingsBar(MainModel& model, QWidget* parent)
    : QFrame(parent), m_model(model)
{
    setFrameShape(QFrame::StyledPanel);
    // The colours of a tool tip: a note beside the work, not a warning.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    m_label = new QLabel(this);
    m_label->setForegroundRole(QPalette::ToolTipText);
    m_use = new QPushButton(QStringLiteral("Use them"), this);
    m_notNow = new QPushButton(QStringLiteral("Not now"), this);
    layout->addWidget(m_label, 1);
    layout->addWidget(m_use);
    layout->addWidget(m_notNow);

    // The buttons never hide the bar themselves; it changes only when follow runs on the model's
    // signals.
    connect(m_use, &QPushButton::clicked, &m_model, &MainModel::useOfferedSettings);
    connect(m_notNow, &QPushButton::clicked, &m_model, &MainModel::declineOfferedSettings);
    connect(&m_model, &MainModel::offeredSettingsChanged, this, &ScriptSettingsBar::follow);
    connect(&m_model, &MainModel::actionsChanged, this, &ScriptSettingsBar::follow);
    // Brings the bar into line with the model at once, so it starts hidden when no file is on
    // offer.
    follow();
}

void ScriptSettingsBar::follow()
{
    const QString file = m_model.offeredSettingsFile();
    // The Use button follows the model's action flag on its own, apart from whether a file is
    // offered.
    m_use->setEnabled(m_model.actions().UseSettings);
    // Only the file name is shown, so "scripts/demo.ini" reads as "demo.ini". With no file, the
    // old text stays but the bar is hidden.
    if (!file.isEmpty())
        m_label->setText(QStringLiteral("This script has its own variable settings (%1).")
                             .arg(QFileInfo(file).fileName()));
    setVisible(!file.isEmpty());
}
