#pragma once

#include "base/UiPort.h"

#include <QString>

// The UI port of a session that a program drives: nobody is there to answer, so a box that
// offers a choice is answered No (or Cancel), a file choice is cancelled, and the box's text
// is kept so that the operation can return it as its error.
class SessionUiPort : public UiPort
{
public:
    Button messageBox(const QString& text, const QString& caption, Icon icon,
                      Buttons buttons) override;
    QString chooseFile(const FileRequest& request) override;
    void beep() override {}

    QString lastText() const { return m_text; }
    QString lastCaption() const { return m_caption; }
    int boxes() const { return m_boxes; }

private:
    QString m_text;
    QString m_caption;
    int m_boxes = 0;
};
