#pragma once

#include "session/I2cBus.h"
#include "session/I2cMessage.h"

#include <QList>

// The I2C_RDWR rule on a bus: the messages form one transaction, joined by repeated STARTs,
// with one STOP at the end. A read with I2C_M_RECV_LEN reads the length byte first and then
// as many bytes as it says. Faults come back as the kernel's I2C fault codes.
class I2cTransfer
{
public:
    // The most messages one transfer takes (I2C_RDWR_IOCTL_MAX_MSGS).
    static constexpr int MaxMessages = 42;
    // The flags a message may carry (I2C_M_DMA_SAFE means nothing here and is let through).
    static constexpr quint16 SupportedFlags = 0x0001 | 0x0200 | 0x0400;

    // Runs the messages; read messages get their bytes. Returns 0, or a negative errno:
    // EINVAL (no message, too many, an address beyond 7 bits, a RECV_LEN message that is not
    // a read or has no length byte), EOPNOTSUPP (a flag the bridge cannot honour), ENXIO (an
    // address not acknowledged), EREMOTEIO (a data byte not acknowledged), ETIMEDOUT, EPROTO
    // (an announced block length outside 1..32), or the bus's own fault (ENODEV, ...).
    static int run(I2cBus& bus, QList<I2cMessage>& messages);

    // The fault of a bus result: its own fault, a time-out, then the first missing ACK.
    static int faultOf(const I2cBus::Result& result, const QList<I2cBus::Segment>& segments);
};
