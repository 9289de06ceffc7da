/*
 * Builds the I²C messages for one SMBus transaction, runs them through I2cTransfer::run, then
 * checks the PEC and copies what was read back into data. A write becomes one message. A read that
 * needs a command first is a command write followed by a read. A block read flags its one-byte
 * read with I2C_M_RECV_LEN, so its length comes from the target. With PEC, the CRC of the first
 * message is carried as a starting value into the check of the final read.
 */
#include "SmbusTransaction.h"

#include "session/I2cTransfer.h"
#include "session/SmbusPec.h"

#include <linux/i2c.h>

#include <cerrno>
#include <cstring>

namespace {

quint16 wordOf(const SmbusTransaction::Data& data)
{
    quint16 w = 0;
    // Host byte order matches the word's layout in Data; memcpy avoids an unaligned or aliasing
    // read.
    std::memcpy(&w, data.data(), sizeof w);
    return w;
}

void setWord(SmbusTransaction::Data& data, quint16 w)
{
    std::memcpy(data.data(), &w, sizeof w);
}

QByteArray bytes(std::initializer_list<quint8> list)
{
    QByteArray b;
    for (const quint8 v : list)
        b.append(char(v));
    return b;
}

// The PEC of a message: its address byte (with the direction bit), then its bytes.
quint8 messagePec(quint8 crc, const I2cMessage& m, int length)
{
    // The seven-bit address shifted left with the read flag as its low bit, e.g. address 0x50 read
    // gives 0xA1.
    crc = smbusPec(crc, bytes({quint8((m.address << 1) | (m.flags & I2C_M_RD))}));
    return smbusPec(crc, m.buffer.left(length));
}

} // namespace

int SmbusTransaction::run(I2cBus& bus, quint8 address, bool pec, int read, quint8 command, int size,
                          Data& data)
{
    if (read != I2C_SMBUS_READ && read != I2C_SMBUS_WRITE)
        return -EINVAL;
    // The broken I²C block variant is sent as I²C block data, and a read of it asks for the full
    // 32 bytes.
    if (size == I2C_SMBUS_I2C_BLOCK_BROKEN) {
        size = I2C_SMBUS_I2C_BLOCK_DATA;
        if (read == I2C_SMBUS_READ)
            data[0] = I2C_SMBUS_BLOCK_MAX;
    }
    const bool reading = read == I2C_SMBUS_READ;
    const I2cMessage command1{address, 0, bytes({command})};
    const auto readOf = [&](int n, quint16 more = 0) {
        return I2cMessage{address, quint16(I2C_M_RD | more), QByteArray(n, '\0')};
    };
    const auto block = [&](int n) {
        return QByteArray(reinterpret_cast<const char*>(data.data()) + 1, n);
    };

    QList<I2cMessage> m;
    switch (size) {
    case I2C_SMBUS_QUICK:
        m << I2cMessage{address, quint16(reading ? I2C_M_RD : 0), {}};
        break;
    case I2C_SMBUS_BYTE:
        if (reading)
            m << readOf(1);
        else
            m << command1;
        break;
    case I2C_SMBUS_BYTE_DATA:
        if (reading)
            m << command1 << readOf(1);
        else
            m << I2cMessage{address, 0, bytes({command, data[0]})};
        break;
    case I2C_SMBUS_WORD_DATA:
    case I2C_SMBUS_PROC_CALL: {
        const quint16 w = wordOf(data);
        const I2cMessage write{address, 0, bytes({command, quint8(w), quint8(w >> 8)})};
        if (size == I2C_SMBUS_PROC_CALL)
            m << write << readOf(2);
        else if (reading)
            m << command1 << readOf(2);
        else
            m << write;
        break;
    }
    case I2C_SMBUS_BLOCK_DATA:
    case I2C_SMBUS_BLOCK_PROC_CALL:
        // A block data read cannot know its length in advance, so it reads one byte flagged
        // I2C_M_RECV_LEN and the target's count decides the rest.
        if (reading && size == I2C_SMBUS_BLOCK_DATA) {
            m << command1 << readOf(1, I2C_M_RECV_LEN);
            break;
        }
        // A block write or block process call carries data[0] bytes taken from data[1]; an empty
        // or oversize block is refused before anything is sent.
        if (data[0] < 1 || data[0] > I2C_SMBUS_BLOCK_MAX)
            return -EINVAL;
        m << I2cMessage{address, 0,
                        bytes({command}) + QByteArray(1, char(data[0])) + block(data[0])};
        if (size == I2C_SMBUS_BLOCK_PROC_CALL)
            m << readOf(1, I2C_M_RECV_LEN);
        break;
    case I2C_SMBUS_I2C_BLOCK_DATA:
        if (data[0] > I2C_SMBUS_BLOCK_MAX)
            return -EINVAL;
        if (reading)
            m << command1 << readOf(data[0]);
        else
            m << I2cMessage{address, 0, bytes({command}) + block(data[0])};
        break;
    default:
        return -EINVAL;
    }

    // PEC: appended to a lone write; expected after the last byte of a read.
    const bool withPec = pec && size != I2C_SMBUS_QUICK && size != I2C_SMBUS_I2C_BLOCK_DATA;
    quint8 partial = 0;
    I2cMessage& lastMessage = m.last();
    const bool endsWithRead = lastMessage.flags & I2C_M_RD;
    if (withPec) {
        // A single write gets its PEC appended. With several messages, the first message's CRC
        // becomes the starting value for the read, and the read gets one extra byte to receive the
        // PEC.
        if (m.size() == 1 && !endsWithRead)
            lastMessage.buffer.append(
                char(messagePec(0, lastMessage, int(lastMessage.buffer.size()))));
        else if (m.size() > 1)
            partial = messagePec(0, m.first(), int(m.first().buffer.size()));
        if (endsWithRead)
            lastMessage.buffer.append('\0');
    }

    if (const int fault = I2cTransfer::run(bus, m))
        return fault;

    const QByteArray& got = m.last().buffer;
    if (withPec && endsWithRead) {
        // n is the received length without the PEC byte; the CRC runs over the read message's
        // address byte and those n bytes, continuing from partial.
        const int n = int(got.size()) - 1;
        if (messagePec(partial, m.last(), n) != quint8(got.at(n)))
            return -EBADMSG;
    }
    // Writes return here and copy nothing back.
    if (!endsWithRead)
        return 0;
    switch (size) {
    case I2C_SMBUS_BYTE:
    case I2C_SMBUS_BYTE_DATA:
        data[0] = quint8(got.at(0));
        break;
    case I2C_SMBUS_WORD_DATA:
    case I2C_SMBUS_PROC_CALL:
        setWord(data, quint16(quint8(got.at(0)) | quint8(got.at(1)) << 8));
        break;
    case I2C_SMBUS_I2C_BLOCK_DATA:
        for (int i = 0; i < data[0]; ++i)
            data[size_t(i) + 1] = quint8(got.at(i));
        break;
    case I2C_SMBUS_BLOCK_DATA:
    case I2C_SMBUS_BLOCK_PROC_CALL:
        // got[0] is the length the target reported; bytes 0 to that length are copied, so data
        // keeps the layout of length followed by bytes.
        for (int i = 0; i <= quint8(got.at(0)); ++i)
            data[size_t(i)] = quint8(got.at(i));
        break;
    }
    return 0;
}
