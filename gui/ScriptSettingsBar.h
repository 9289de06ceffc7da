#pragma once

#include <QFrame>

class MainModel;
class QLabel;
class QPushButton;

// The bar above the command editor that offers the settings file of the script just opened
// ("This script has its own variable settings (demo.ini)." with "Use them" and "Not now"):
// shown while the model offers one, never modal; the buttons are the model's use and decline.
class ScriptSettingsBar : public QFrame
{
    Q_OBJECT

public:
    explicit ScriptSettingsBar(MainModel& model, QWidget* parent = nullptr);

    QLabel* label() const { return m_label; }
    QPushButton* useButton() const { return m_use; }
    QPushButton* notNowButton() const { return m_notNow; }

private:
    void follow();

    MainModel& m_model;
    QLabel* m_label = nullptr;
    QPushButton* m_use = nullptr;
    QPushButton* m_notNow = nullptr;
};
