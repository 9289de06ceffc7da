#pragma once

#include "session/I2cBus.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// One open file of an i2c-dev node: the requests of <linux/i2c-dev.h> (ioctl, read, write)
// decoded and run on a bus. The caller's memory is reached the way an unrestricted ioctl of a
// character device in user space reaches it: a request that needs memory it was not given
// answers with the regions to fetch (and to fill), and is asked again with their contents.
class I2cDevFile
{
public:
    // A piece of the caller's memory.
    struct Region
    {
        quint64 address = 0;
        quint64 size = 0;
        bool operator==(const Region&) const = default;
    };

    struct Reply
    {
        bool retry = false; // fetch `in`, make room for `out`, and ask again
        QList<Region> in;   // retry: what the request reads, in this order
        QList<Region> out;  // retry: what the request writes, in this order
        int result = 0;     // done: the ioctl's value, or a negative errno
        QByteArray outData; // done: the contents of the out regions, one after the other
    };

    // What I2C_FUNCS reports: plain I²C and every SMBus transaction, with PEC.
    static quint64 functionality();
    // The longest read or write (and I2C_RDWR message) the interface takes.
    static constexpr int MaxTransfer = 8192;

    explicit I2cDevFile(I2cBus& bus) : m_bus(bus) {}

    // cmd and arg as the ioctl got them; in: the contents of the in regions asked for so far;
    // outSize: the room for out data the caller has.
    Reply ioctl(unsigned int cmd, quint64 arg, const QByteArray& in, quint64 outSize);
    // read() and write() after I2C_SLAVE: one transfer to the address set. A result below 0
    // is a negative errno.
    int read(quint64 count, QByteArray& bytes);
    int write(const QByteArray& bytes);

    int address() const { return m_address; }
    bool pec() const { return m_pec; }
    int retries() const { return m_retries; }
    int timeoutMs() const { return m_timeoutMs; }

private:
    Reply rdwr(quint64 arg, const QByteArray& in, quint64 outSize);
    Reply smbus(quint64 arg, const QByteArray& in, quint64 outSize);

    I2cBus& m_bus;
    int m_address = 0;
    bool m_pec = false;
    int m_retries = 0;
    int m_timeoutMs = 1000;
};
