#pragma once

#include <QString>
#include <QtGlobal>

// A bridge the hub sees: its serial number, its device path, and its firmware version once
// the bridge has reported it.
struct BridgeInfo
{
    QString serial;
    QString path;
    bool versionKnown = false;
    quint8 firmwareMajor = 0;
    quint8 firmwareMinor = 0;
    bool open = false; // a session holds it

    // "2.5", or empty while unknown.
    QString versionText() const
    {
        return versionKnown ? QStringLiteral("%1.%2").arg(firmwareMajor).arg(firmwareMinor)
                            : QString();
    }
};
