/*
 * Builds the bottom control panel in one row: six action buttons in a two-by-three grid, a
 * send-all check box with the repeat count and scan period spin boxes, the list of detected
 * bridges, and a power group with three exclusive choices. Each control gets an object name and a
 * tool tip. The spin boxes take their upper limits from ScriptRunner's constants. The panel's
 * height is fixed, so the power group and the spacing are kept tight to fit.
 */
#include "gui/BottomPanel.h"

#include "script/ScriptRunner.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Turning off auto-default means the button never becomes the one Enter clicks when the panel sits
// inside a dialog.
QPushButton* button(const char* name, const QString& caption, const QString& hint, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setAutoDefault(false);
    return b;
}

// Each spin box starts at 0 with a range of 0 to maximum. For the repeat count, 0 is a valid
// setting that means repeat continuously.
QSpinBox* spinBox(const char* name, int maximum, int step, const QString& hint, QWidget* parent)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(0, maximum);
    s->setSingleStep(step);
    s->setValue(0);
    s->setToolTip(hint);
    return s;
}

} // namespace

BottomPanel::BottomPanel(QWidget* parent) : QWidget(parent)
{
    // The panel keeps the same height whatever the window does, so layouts only share out width.
    setFixedHeight(Height);

    m_reset = button("BtReset", QStringLiteral("Reset"),
                     QStringLiteral("Break current operation. Initialize USB-I2C bridge"), this);
    m_list = button("BtList", QStringLiteral("List"),
                    QStringLiteral("Find devices,which connected to current bridge "), this);
    m_send = button("BtSend", QStringLiteral("Send"), QStringLiteral("Send commands once"), this);
    m_stop =
        button("BtStop", QStringLiteral("Stop"),
               QStringLiteral("Stop \"Repeat\" or \"BURST\" mode.End of data collecting"), this);
    m_repeat =
        button("BtRepeat", QStringLiteral("Repeat"),
               QStringLiteral("Continuously perform commands. Use for data collecting"), this);
    m_toFile = button(
        "BtToFile", QStringLiteral("To file"),
        QStringLiteral("start to collect data in \"BURST\" mode and save this data to the file"),
        this);
    // The top row holds Reset, List and Send; the bottom row holds Stop, Repeat and To file.
    auto* buttons = new QGridLayout;
    buttons->setSpacing(2);
    buttons->addWidget(m_reset, 0, 0);
    buttons->addWidget(m_list, 0, 1);
    buttons->addWidget(m_send, 0, 2);
    buttons->addWidget(m_stop, 1, 0);
    buttons->addWidget(m_repeat, 1, 1);
    buttons->addWidget(m_toFile, 1, 2);

    m_sendAll = new QCheckBox(QStringLiteral("Send all strings:      "), this);
    m_sendAll->setObjectName(QStringLiteral("CbSendAll"));
    m_sendAll->setToolTip(QStringLiteral(
        "Send all commands , which present into Commands Window, when \"Send\" button pressed"));
    // The repeat count steps by 10 per arrow click, while the scan period steps by 1 ms.
    m_repeatCount =
        spinBox("SpinRepeatCount", ScriptRunner::MaxRepeatCount, 10,
                QStringLiteral("Quantity of Repeat transactions. 0- continuously"), this);
    m_scanPeriod = spinBox(
        "SpinScanPeriod", ScriptRunner::MaxScanPeriodMs, 1,
        QStringLiteral("Pause between commands packet ,when \"Repeat\" mode activated"), this);
    auto* repeatLabel = new QLabel(QStringLiteral("Repeat count:"), this);
    repeatLabel->setBuddy(m_repeatCount);
    auto* periodLabel = new QLabel(QStringLiteral("Scan period, ms:"), this);
    periodLabel->setBuddy(m_scanPeriod);
    auto* settings = new QGridLayout;
    settings->setSpacing(2);
    settings->addWidget(m_sendAll, 0, 0, 1, 2);
    settings->addWidget(repeatLabel, 1, 0);
    settings->addWidget(m_repeatCount, 1, 1);
    settings->addWidget(periodLabel, 2, 0);
    settings->addWidget(m_scanPeriod, 2, 1);

    m_bridges = new QListWidget(this);
    m_bridges->setObjectName(QStringLiteral("ListBox1"));
    m_bridges->setToolTip(
        QStringLiteral("Detected USB-I2C bridges  . Choose appropriate bridge here."));
    // A size smaller than the panel's text, so that an entry ("USB-I2C converter
    // N=SIM0001, Ver2") is whole at the window's first size; a longer one loses the middle of
    // its text, never its end (the version), and shows it whole in its tip.
    QFont listFont = m_bridges->font();
    // A font set in pixels reports a point size of -1, so the pixel size is scaled instead and
    // clamped to at least 1. For example, 12 px times 0.85 gives 10.2, which truncates to 10 px; a
    // 9 pt font becomes 7.65 pt.
    if (listFont.pointSizeF() > 0)
        listFont.setPointSizeF(listFont.pointSizeF() * 0.85);
    else
        listFont.setPixelSize(std::max(1, int(listFont.pixelSize() * 0.85)));
    m_bridges->setFont(listFont);
    m_bridges->setTextElideMode(Qt::ElideMiddle);
    m_bridges->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* bridgesLabel = new QLabel(QStringLiteral("Connected I2C-USB bridges:"), this);
    bridgesLabel->setBuddy(m_bridges);
    // A list view does not take its name from its label by itself.
    m_bridges->setAccessibleName(bridgesLabel->text());
    m_bridges->setAccessibleDescription(m_bridges->toolTip());
    auto* bridges = new QVBoxLayout;
    bridges->setSpacing(1);
    bridges->addWidget(bridgesLabel);
    // The stretch factor of 1 gives the list all the height its label leaves over.
    bridges->addWidget(m_bridges, 1);

    m_power = new QGroupBox(QStringLiteral("Power"), this);
    m_power->setObjectName(QStringLiteral("GroupPower"));
    m_external = new QRadioButton(QStringLiteral("External"), m_power);
    m_external->setObjectName(QStringLiteral("RBExt"));
    // The three radio buttons share one group box, so they are auto-exclusive and External is the
    // one checked at start.
    m_external->setChecked(true);
    m_5V = new QRadioButton(QStringLiteral("+5V"), m_power);
    m_5V->setObjectName(QStringLiteral("RB5V"));
    m_3V3 = new QRadioButton(QStringLiteral("+3.3V"), m_power);
    m_3V3->setObjectName(QStringLiteral("RB3V"));
    auto* power = new QVBoxLayout(m_power);
    // With no vertical margin or spacing, the three choices fit within the fixed panel height.
    power->setContentsMargins(6, 0, 6, 0);
    power->setSpacing(0);
    power->addWidget(m_external);
    power->addWidget(m_5V);
    power->addWidget(m_3V3);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(8);
    row->addLayout(buttons);
    row->addLayout(settings);
    // Only the bridge list's column has a stretch factor, so it takes any extra width while the
    // other parts stay at their natural size.
    row->addLayout(bridges, 1);
    row->addWidget(m_power);
}
