/*
 * Records each box's text and caption and counts it, then answers No before Cancel before Ok;
 * every file request comes back empty.
 */
#include "session/SessionUiPort.h"

UiPort::Button SessionUiPort::messageBox(const QString& text, const QString& caption, Icon,
                                         Buttons buttons)
{
    m_text = text;
    m_caption = caption;
    ++m_boxes;
    if (buttons & int(Button::No))
        return Button::No;
    if (buttons & int(Button::Cancel))
        return Button::Cancel;
    return Button::Ok;
}

QString SessionUiPort::chooseFile(const FileRequest&)
{
    return QString();
}
