#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// The bus as the I2C_RDWR and SMBus rules see it: one call runs a list of segments as one
// stretch of bus traffic and says, per segment, what the targets acknowledged and what they
// sent. A segment without STOP leaves the bus held, and the next call may go on with a
// continuation segment (a block read whose length the target sends first).
class I2cBus
{
public:
    struct Segment
    {
        enum class Begin { Start, RepeatedStart, Continue };

        Begin begin = Begin::Start;
        quint8 address = 0; // 7-bit
        bool read = false;
        QByteArray data; // written bytes (write segments)
        int readCount = 0;
        bool stop = true;
    };

    struct SegmentResult
    {
        bool addressAck = false; // meaningful for segments that began with an address
        QList<bool> writeAcks;   // each written byte's ACK
        QByteArray bytesRead;
        bool timedOut = false;
    };

    struct Result
    {
        QList<SegmentResult> segments; // one per segment that went out
        int fault = 0; // errno of a fault beside the segments' own (ENODEV, ETIMEDOUT, EBUSY, ...)
    };

    virtual ~I2cBus() = default;
    virtual Result run(const QList<Segment>& segments) = 0;
};
