/*
 * Checks I2cTransfer::run, which runs a list of I2cMessage on a FakeI2cBus as one transaction,
 * fills read buffers in place and returns 0 or a negative errno as the kernel would. Formats it
 * cannot do are refused before any bus traffic. Block reads take their length from the first byte
 * received. The tests compare the bus log and the buffers after each run.
 */
#include "FakeI2cBus.h"

#include "session/I2cTransfer.h"

#include <gtest/gtest.h>

#include <linux/i2c.h>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// A write message with the given hex payload. r below builds a read whose zeroed buffer size is
// the byte count to read.
I2cMessage w(quint16 address, const char* bytes, quint16 flags = 0)
{
    return {address, flags, hex(bytes)};
}

I2cMessage r(quint16 address, int count, quint16 flags = 0)
{
    return {address, quint16(I2C_M_RD | flags), QByteArray(count, '\0')};
}

FakeI2cBus eepromBus()
{
    FakeI2cBus bus;
    for (int i = 0; i < 256; ++i)
        bus.targets[0x50].memory[size_t(i)] = quint8(i ^ 0xA5);
    return bus;
}

} // namespace

TEST(I2cTransfer, MessagesBecomeOneTransactionWithRepeatedStartsAndOneStop)
{
    FakeI2cBus bus = eepromBus();
    QList<I2cMessage> m{w(0x50, "10"), r(0x50, 4)};
    EXPECT_EQ(I2cTransfer::run(bus, m), 0);
    EXPECT_EQ(bus.log, QStringList({"S 50 W 10", "R 50 r4 P"}));
    EXPECT_EQ(m[1].buffer, hex("b5b4b7b6"));

    bus.log.clear();
    QList<I2cMessage> three{w(0x50, "20 01 02"), w(0x50, "20"), r(0x50, 2)};
    EXPECT_EQ(I2cTransfer::run(bus, three), 0);
    // Later messages open with a repeated start ("R") and only the last one stops. The read
    // returns 01 02, the bytes the first message stored at 0x20, not the memory pattern.
    EXPECT_EQ(bus.log, QStringList({"S 50 W 20 01 02", "R 50 W 20", "R 50 r2 P"}));
    EXPECT_EQ(three[2].buffer, hex("0102"));
    EXPECT_EQ(bus.runs, 2) << "one bus run per transfer";
}

TEST(I2cTransfer, FaultsAreTheKernelsCodes)
{
    struct Case
    {
        const char* what;
        QList<I2cMessage> messages;
        int expected;
        int busFault = 0;
        bool timeOut = false;
        int nackFrom = -1;
    };
    // One message past the kernel's limit of 42.
    QList<I2cMessage> tooMany;
    for (int i = 0; i < 43; ++i)
        tooMany << w(0x50, "00");
    // The last three fields set up faults: the bus errno, a time-out, and the data byte index from
    // which 0x50 stops acknowledging (-1: never).
    const QList<Case> cases{
        {"no message", {}, -EINVAL},
        {"43 messages", tooMany, -EINVAL},
        {"address beyond 7 bits", {w(0x80, "00")}, -EINVAL},
        {"10-bit address", {w(0x50, "00", I2C_M_TEN)}, -EOPNOTSUPP},
        {"no start", {w(0x50, "00"), w(0x50, "01", I2C_M_NOSTART)}, -EOPNOTSUPP},
        {"ignore NAK", {w(0x50, "00", I2C_M_IGNORE_NAK)}, -EOPNOTSUPP},
        {"forced stop", {w(0x50, "00", I2C_M_STOP)}, -EOPNOTSUPP},
        {"length from a write", {w(0x50, "01", I2C_M_RECV_LEN)}, -EINVAL},
        {"absent address", {w(0x51, "00"), r(0x51, 1)}, -ENXIO},
        {"absent second address", {w(0x50, "00"), r(0x51, 1)}, -ENXIO},
        {"data byte not acknowledged", {w(0x50, "00 01 02")}, -EREMOTEIO, 0, false, 2},
        {"time-out", {r(0x50, 1)}, -ETIMEDOUT, 0, true},
        {"bridge gone", {r(0x50, 1)}, -ENODEV, ENODEV},
    };
    // Taken by value because run writes read data into the messages and the list is const.
    for (Case c : cases) {
        FakeI2cBus bus = eepromBus();
        bus.fault = c.busFault;
        bus.timeOut = c.timeOut;
        bus.targets[0x50].nackFromByte = c.nackFrom;
        EXPECT_EQ(I2cTransfer::run(bus, c.messages), c.expected) << c.what;
        if (c.expected == -EINVAL || c.expected == -EOPNOTSUPP) {
            EXPECT_EQ(bus.runs, 0) << c.what << ": refused before any bus traffic";
        }
    }
}

TEST(I2cTransfer, ABlockReadTakesItsLengthFromTheFirstByte)
{
    FakeI2cBus bus;
    bus.targets[0x30].replies = hex("03 aa bb cc 99 dd");
    // The one-byte buffer takes the length byte. 03 then reads three more bytes as a continuation
    // ("C r3") inside the same transaction, and the next message still gets its own read, 99.
    QList<I2cMessage> m{w(0x30, "07"), {0x30, I2C_M_RD | I2C_M_RECV_LEN, hex("00")}, r(0x30, 1)};
    EXPECT_EQ(I2cTransfer::run(bus, m), 0);
    EXPECT_EQ(bus.log, QStringList({"S 30 W 07", "R 30 r1", "C r3", "R 30 r1 P"}));
    EXPECT_EQ(m[1].buffer, hex("03 aa bb cc"));
    EXPECT_EQ(m[2].buffer, hex("99"));

    // Two bytes asked besides the data: the length byte and a PEC byte.
    bus.log.clear();
    bus.targets[0x30].replies = hex("02 11 22 77");
    // The buffer's starting size gives the bytes besides the data. With 2, the continuation reads
    // the length plus one (2 + 1 = "C r3"), and the buffer ends as length, data and PEC.
    QList<I2cMessage> pec{{0x30, I2C_M_RD | I2C_M_RECV_LEN, hex("0000")}};
    EXPECT_EQ(I2cTransfer::run(bus, pec), 0);
    EXPECT_EQ(bus.log, QStringList({"S 30 r1", "C r3 P"}));
    EXPECT_EQ(pec[0].buffer, hex("02 11 22 77"));
}

TEST(I2cTransfer, ABlockLengthOutsideOneTo32IsAProtocolErrorAndTheBusIsReleased)
{
    // Block lengths 0, 33 and 255 are refused. The transfer still ends with a one-byte read and a
    // stop, so the target is not left holding the bus.
    for (const char* length : {"00", "21", "ff"}) {
        FakeI2cBus bus;
        bus.targets[0x30].replies = hex(length);
        QList<I2cMessage> m{w(0x30, "07"), {0x30, I2C_M_RD | I2C_M_RECV_LEN, hex("01")}};
        EXPECT_EQ(I2cTransfer::run(bus, m), -EPROTO) << length;
        EXPECT_EQ(bus.log, QStringList({"S 30 W 07", "R 30 r1", "C r1 P"})) << length;
    }
    // 32 is the longest block.
    FakeI2cBus bus;
    bus.targets[0x30].replies = hex("20") + QByteArray(32, 'x');
    QList<I2cMessage> m{{0x30, I2C_M_RD | I2C_M_RECV_LEN, hex("01")}};
    EXPECT_EQ(I2cTransfer::run(bus, m), 0);
    // Length 0x20 is accepted; the buffer grows from 1 to 1 + 32 bytes.
    EXPECT_EQ(m[0].buffer.size(), 33);
}
