#pragma once

#include <QByteArray>
#include <QtGlobal>

// One segment of a transaction as a caller gives it: how it begins, the 7-bit address and
// direction, the bytes to write or the number to read, and whether a STOP ends it.
struct Segment
{
    enum class Begin { Start, RepeatedStart, Continue };

    Begin begin = Begin::Start;
    quint8 address = 0;
    bool read = false;
    QByteArray data; // written bytes (write segments)
    int readCount = 0;
    bool stop = true;

    static Segment write(quint8 address, const QByteArray& bytes, bool stop = true)
    {
        Segment s;
        s.address = address;
        s.data = bytes;
        s.stop = stop;
        return s;
    }
    static Segment readBytes(quint8 address, int count, bool stop = true)
    {
        Segment s;
        s.address = address;
        s.read = true;
        s.readCount = count;
        s.stop = stop;
        return s;
    }
};
