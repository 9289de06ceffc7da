#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// What one segment of a transaction did on the bus. A segment longer than 32 bytes went out as
// continuation segments; its result is one piece.
struct SegmentResult
{
    bool start = false;   // began with START
    bool restart = false; // began with a repeated START
    bool stop = false;    // ended with STOP
    bool read = false;
    quint8 address = 0;       // 7-bit; meaningful when the segment began with an address
    bool addressAck = false;  // the address was acknowledged
    QByteArray written;       // the bytes written
    QList<bool> writeAcks;    // each written byte's ACK
    QByteArray bytesRead;     // the bytes read (0xFF where the read failed)
    bool timedOut = false;    // an exchange of the segment got no reply
    bool acknowledged = true; // nothing of it went unacknowledged (the status text's "+")

    bool addressed() const { return start || restart; }
};
