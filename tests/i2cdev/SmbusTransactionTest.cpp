/*
 * Checks smbusPec, a CRC-8 that can be chained over pieces, and SmbusTransaction::run. run turns
 * an SMBus request (address, PEC flag, direction, command, size, data array) into I2C messages on
 * a FakeI2cBus, as the kernel's SMBus emulation does. Results come back in the same data array.
 * Requests outside the formats fail with -EINVAL before any bus traffic. With PEC on, a checksum
 * byte is appended to writes and checked on reads, and a mismatch gives -EBADMSG.
 */
#include "FakeI2cBus.h"

#include "session/SmbusPec.h"
#include "session/SmbusTransaction.h"

#include <gtest/gtest.h>

#include <linux/i2c.h>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Fills the leading bytes of a zeroed Data from hex; the rest stay 0.
SmbusTransaction::Data dataOf(const char* bytes)
{
    SmbusTransaction::Data d{};
    const QByteArray b = hex(bytes);
    for (int i = 0; i < b.size(); ++i)
        d[size_t(i)] = quint8(b[i]);
    return d;
}

QByteArray head(const SmbusTransaction::Data& d, int n)
{
    return QByteArray(reinterpret_cast<const char*>(d.data()), n);
}

} // namespace

TEST(SmbusPec, IsCrc8WithPolynomial07)
{
    // 0xF4 is the usual CRC-8 check value for "123456789". An empty input leaves the start value,
    // 0.
    EXPECT_EQ(smbusPec(0, QByteArray("123456789")), 0xF4);
    EXPECT_EQ(smbusPec(0, QByteArray()), 0x00);
    // Running on from a partial value is the same as one pass.
    EXPECT_EQ(smbusPec(smbusPec(0, "1234"), "56789"), 0xF4);
}

TEST(SmbusTransaction, EachKindGoesOutAsTheKernelsMessagesAndReturnsItsData)
{
    struct Case
    {
        const char* what;
        int read;
        int size;
        const char* in;      // data given
        const char* replies; // what the target at 0x48 sends
        QStringList bus;
        const char* out; // leading data bytes after the call
    };
    // Every case uses command 0x07. Block kinds keep the count in byte 0. An I2C block write sends
    // only the counted bytes ("02aabb" becomes "aa bb"). An I2C block read reads byte 0 bytes and
    // returns count then data ("03" becomes r3, giving 03112233). A byte write sends the command
    // as its one byte.
    const QList<Case> cases{
        {"quick write", I2C_SMBUS_WRITE, I2C_SMBUS_QUICK, "", "", {"S 48 W P"}, ""},
        {"quick read", I2C_SMBUS_READ, I2C_SMBUS_QUICK, "", "", {"S 48 r0 P"}, ""},
        {"byte write", I2C_SMBUS_WRITE, I2C_SMBUS_BYTE, "", "", {"S 48 W 07 P"}, ""},
        {"byte read", I2C_SMBUS_READ, I2C_SMBUS_BYTE, "", "5a", {"S 48 r1 P"}, "5a"},
        {"byte data write",
         I2C_SMBUS_WRITE,
         I2C_SMBUS_BYTE_DATA,
         "c3",
         "",
         {"S 48 W 07 c3 P"},
         "c3"},
        {"byte data read",
         I2C_SMBUS_READ,
         I2C_SMBUS_BYTE_DATA,
         "",
         "5a",
         {"S 48 W 07", "R 48 r1 P"},
         "5a"},
        {"word write",
         I2C_SMBUS_WRITE,
         I2C_SMBUS_WORD_DATA,
         "3412",
         "",
         {"S 48 W 07 34 12 P"},
         "3412"},
        {"word read",
         I2C_SMBUS_READ,
         I2C_SMBUS_WORD_DATA,
         "",
         "cdab",
         {"S 48 W 07", "R 48 r2 P"},
         "cdab"},
        {"process call",
         I2C_SMBUS_WRITE,
         I2C_SMBUS_PROC_CALL,
         "3412",
         "cdab",
         {"S 48 W 07 34 12", "R 48 r2 P"},
         "cdab"},
        {"block write",
         I2C_SMBUS_WRITE,
         I2C_SMBUS_BLOCK_DATA,
         "03aabbcc",
         "",
         {"S 48 W 07 03 aa bb cc P"},
         "03aabbcc"},
        {"block read",
         I2C_SMBUS_READ,
         I2C_SMBUS_BLOCK_DATA,
         "",
         "02eeff",
         {"S 48 W 07", "R 48 r1", "C r2 P"},
         "02eeff"},
        {"I2C block write",
         I2C_SMBUS_WRITE,
         I2C_SMBUS_I2C_BLOCK_DATA,
         "02aabb",
         "",
         {"S 48 W 07 aa bb P"},
         "02aabb"},
        {"I2C block read",
         I2C_SMBUS_READ,
         I2C_SMBUS_I2C_BLOCK_DATA,
         "03",
         "112233",
         {"S 48 W 07", "R 48 r3 P"},
         "03112233"},
        {"block process call",
         I2C_SMBUS_WRITE,
         I2C_SMBUS_BLOCK_PROC_CALL,
         "0155",
         "0266 77",
         {"S 48 W 07 01 55", "R 48 r1", "C r2 P"},
         "026677"},
    };
    for (const Case& c : cases) {
        FakeI2cBus bus;
        bus.targets[0x48].replies = hex(c.replies);
        SmbusTransaction::Data d = dataOf(c.in);
        // PEC off, address 0x48, command 0x07; every kind is expected to succeed.
        EXPECT_EQ(SmbusTransaction::run(bus, 0x48, false, c.read, 0x07, c.size, d), 0) << c.what;
        EXPECT_EQ(bus.log, c.bus) << c.what;
        EXPECT_EQ(head(d, int(hex(c.out).size())), hex(c.out)) << c.what;
    }

    // The old I²C block read reads 32 bytes.
    FakeI2cBus bus;
    SmbusTransaction::Data d{};
    // The bus has no target at 0x48, hence -ENXIO. The log still shows the read asks for 32 bytes
    // whatever the data holds.
    EXPECT_EQ(
        SmbusTransaction::run(bus, 0x48, false, I2C_SMBUS_READ, 0, I2C_SMBUS_I2C_BLOCK_BROKEN, d),
        -ENXIO);
    EXPECT_EQ(bus.log, QStringList({"S 48 W 00", "R 48 r32 P"}));
}

TEST(SmbusTransaction, RequestsOutsideTheFormatsAreRefusedBeforeTheBus)
{
    struct Case
    {
        const char* what;
        int read;
        int size;
        const char* in;
    };
    // Size 9 and direction 2 are not formats. A block count of 0, or of 0x21 (33, one over the
    // 32-byte limit), is refused.
    const QList<Case> cases{
        {"unknown size", I2C_SMBUS_READ, 9, ""},
        {"unknown direction", 2, I2C_SMBUS_BYTE, ""},
        {"empty block", I2C_SMBUS_WRITE, I2C_SMBUS_BLOCK_DATA, "00"},
        {"33-byte block", I2C_SMBUS_WRITE, I2C_SMBUS_BLOCK_DATA, "21"},
        {"33-byte block call", I2C_SMBUS_WRITE, I2C_SMBUS_BLOCK_PROC_CALL, "21"},
        {"33-byte I2C block", I2C_SMBUS_READ, I2C_SMBUS_I2C_BLOCK_DATA, "21"},
    };
    for (const Case& c : cases) {
        FakeI2cBus bus;
        // operator[] creates the target, so a refusal cannot come from an absent address.
        bus.targets[0x48];
        SmbusTransaction::Data d = dataOf(c.in);
        EXPECT_EQ(SmbusTransaction::run(bus, 0x48, false, c.read, 0x07, c.size, d), -EINVAL)
            << c.what;
        EXPECT_EQ(bus.runs, 0) << c.what;
    }
}

TEST(SmbusTransaction, PecCoversAddressesAndDataAndABadOneIsEBADMSG)
{
    // A write carries the PEC of 0x90 07 c3 after its data.
    FakeI2cBus bus;
    bus.targets[0x48];
    SmbusTransaction::Data d = dataOf("c3");
    EXPECT_EQ(SmbusTransaction::run(bus, 0x48, true, I2C_SMBUS_WRITE, 0x07, I2C_SMBUS_BYTE_DATA, d),
              0);
    // The write checksum covers the address byte with the write bit (0x48 << 1 = 0x90), the
    // command and the data.
    const quint8 writePec = smbusPec(0, hex("9007c3"));
    EXPECT_EQ(
        bus.log,
        QStringList({QStringLiteral("S 48 W 07 c3 %1 P").arg(writePec, 2, 16, QLatin1Char('0'))}));

    // A read checks the PEC over 0x90 07 0x91 and the bytes read.
    const QByteArray word = hex("cdab");
    const quint8 readPec = smbusPec(0, hex("900791") + word);
    // The reply carries the correct PEC, so the read asks for three bytes, two data and one PEC
    // ("r3"). Its checksum also covers the read address byte 0x91 of the repeated start.
    bus.targets[0x48].replies = word + char(readPec);
    bus.log.clear();
    EXPECT_EQ(SmbusTransaction::run(bus, 0x48, true, I2C_SMBUS_READ, 0x07, I2C_SMBUS_WORD_DATA, d),
              0);
    EXPECT_EQ(bus.log, QStringList({"S 48 W 07", "R 48 r3 P"}));
    EXPECT_EQ(head(d, 2), word);

    // Flipping one bit of the PEC byte makes the check fail.
    bus.targets[0x48].replies = word + char(readPec ^ 0x01);
    EXPECT_EQ(SmbusTransaction::run(bus, 0x48, true, I2C_SMBUS_READ, 0x07, I2C_SMBUS_WORD_DATA, d),
              -EBADMSG);

    // A block read: the PEC byte follows the announced data.
    const QByteArray block = hex("021122");
    // The checksum includes the length byte. The continuation reads 2 data bytes plus the PEC ("C
    // r3").
    bus.targets[0x48].replies = block + char(smbusPec(0, hex("900791") + block));
    bus.log.clear();
    EXPECT_EQ(SmbusTransaction::run(bus, 0x48, true, I2C_SMBUS_READ, 0x07, I2C_SMBUS_BLOCK_DATA, d),
              0);
    EXPECT_EQ(bus.log, QStringList({"S 48 W 07", "R 48 r1", "C r3 P"}));
    EXPECT_EQ(head(d, 3), block);

    // Quick and I²C block transfers carry no PEC.
    bus.log.clear();
    EXPECT_EQ(SmbusTransaction::run(bus, 0x48, true, I2C_SMBUS_WRITE, 0, I2C_SMBUS_QUICK, d), 0);
    d = dataOf("0155");
    EXPECT_EQ(
        SmbusTransaction::run(bus, 0x48, true, I2C_SMBUS_WRITE, 0x07, I2C_SMBUS_I2C_BLOCK_DATA, d),
        0);
    // Neither log has a checksum byte: the quick write is bare and the I2C block write sends its
    // one counted byte 55.
    EXPECT_EQ(bus.log, QStringList({"S 48 W P", "S 48 W 07 55 P"}));
}
