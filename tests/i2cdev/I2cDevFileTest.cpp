/*
 * Checks I2cDevFile, which answers the i2c-dev ioctls (settings, I2C_FUNCS, I2C_RDWR, I2C_SMBUS)
 * and plain read and write on top of a FakeI2cBus. An ioctl whose argument points into caller
 * memory is answered in rounds. Each Reply either asks for a retry or gives a final result. A
 * retry lists regions to fetch into `in` and regions the outcome goes to. A final reply carries
 * outData, which is laid over those regions in order. Caller plays that round trip against this
 * process's own memory, so tests pass real stack structs and read the results back from them.
 */
#include "FakeI2cBus.h"

#include "session/I2cDevFile.h"

#include <gtest/gtest.h>

#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <cstring>

namespace {

// Plays the kernel's part of an unrestricted ioctl: fetches the regions a retry asks for
// from this process's memory, and writes the out data back where the last retry said.
struct Caller
{
    I2cDevFile& file;

    int ioctl(unsigned int cmd, quint64 arg)
    {
        QByteArray in;
        quint64 outSize = 0;
        QList<I2cDevFile::Region> outs;
        int retries = 0;
        for (;;) {
            const I2cDevFile::Reply r = file.ioctl(cmd, arg, in, outSize);
            if (!r.retry) {
                if (r.result >= 0) {
                    qsizetype at = 0;
                    for (const I2cDevFile::Region& o : outs) {
                        std::memcpy(reinterpret_cast<void*>(quintptr(o.address)),
                                    r.outData.constData() + at, o.size);
                        at += qsizetype(o.size);
                    }
                    EXPECT_EQ(at, r.outData.size());
                }
                return r.result;
            }
            // Stops a request that never settles: after four retries the test fails and -1 is
            // returned instead of looping forever.
            if (++retries > 4) {
                ADD_FAILURE() << "the ioctl keeps asking for more";
                return -1;
            }
            in.clear();
            for (const I2cDevFile::Region& i : r.in)
                in.append(reinterpret_cast<const char*>(quintptr(i.address)), qsizetype(i.size));
            outs = r.out;
            outSize = 0;
            for (const I2cDevFile::Region& o : outs)
                outSize += o.size;
        }
    }
    // Passes a pointer as its numeric address, the form a user pointer takes in an ioctl argument,
    // so the regions the file asks for resolve back to this object.
    template <typename T> int ioctl(unsigned int cmd, T* arg)
    {
        return ioctl(cmd, quint64(reinterpret_cast<quintptr>(arg)));
    }
};

// Byte i of target 0x50 holds i, so a read from register r returns r, r+1, …; register 0x10 gives
// 10 11 12 13.
FakeI2cBus eepromBus()
{
    FakeI2cBus bus;
    for (int i = 0; i < 256; ++i)
        bus.targets[0x50].memory[size_t(i)] = quint8(i);
    return bus;
}

} // namespace

TEST(I2cDevFile, SettingsAndFunctionality)
{
    FakeI2cBus bus;
    I2cDevFile file(bus);
    Caller caller{file};
    struct Case
    {
        unsigned int cmd;
        quint64 arg;
        int result;
    };
    // Address 0x80 is beyond 7 bits and ten-bit mode is refused, both with -EINVAL; an unknown
    // command gives -ENOTTY. The value arguments need no retry round.
    const QList<Case> cases{
        {I2C_SLAVE, 0x50, 0}, {I2C_SLAVE_FORCE, 0x51, 0}, {I2C_SLAVE, 0x80, -EINVAL},
        {I2C_TENBIT, 0, 0},   {I2C_TENBIT, 1, -EINVAL},   {I2C_PEC, 1, 0},
        {I2C_RETRIES, 3, 0},  {I2C_TIMEOUT, 25, 0},       {0x0799, 0, -ENOTTY},
    };
    for (const Case& c : cases)
        EXPECT_EQ(caller.ioctl(c.cmd, c.arg), c.result) << std::hex << c.cmd << " " << c.arg;
    EXPECT_EQ(file.address(), 0x51) << "a refused address leaves the one set";
    EXPECT_TRUE(file.pec());
    EXPECT_EQ(file.retries(), 3);
    // I2C_TIMEOUT counts in units of 10 ms, so the 25 passed in reads back as 250.
    EXPECT_EQ(file.timeoutMs(), 250);

    unsigned long funcs = 0;
    EXPECT_EQ(caller.ioctl(I2C_FUNCS, &funcs), 0);
    EXPECT_EQ(funcs, I2C_FUNC_I2C | I2C_FUNC_SMBUS_EMUL_ALL);
    EXPECT_FALSE(funcs & (I2C_FUNC_10BIT_ADDR | I2C_FUNC_NOSTART | I2C_FUNC_PROTOCOL_MANGLING));
    // Neither the settings nor I2C_FUNCS put anything on the bus.
    EXPECT_EQ(bus.runs, 0);
}

TEST(I2cDevFile, RdwrFetchesTheMessagesAndTheirBuffersAndFillsTheReads)
{
    FakeI2cBus bus = eepromBus();
    I2cDevFile file(bus);
    Caller caller{file};
    quint8 reg = 0x10;
    quint8 got[4] = {};
    i2c_msg msgs[2] = {{0x50, 0, 1, &reg}, {0x50, I2C_M_RD, 4, got}};
    i2c_rdwr_ioctl_data request{msgs, 2};
    // I2C_RDWR returns the number of messages run, 2, and the read lands in `got`.
    EXPECT_EQ(caller.ioctl(I2C_RDWR, &request), 2);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(got), 4), QByteArray::fromHex("10111213"));
    EXPECT_EQ(bus.log, QStringList({"S 50 W 10", "R 50 r4 P"}));

    // A block read: the length byte and the data land in the buffer, the rest stays.
    bus.targets[0x30].replies = QByteArray::fromHex("02aabb");
    quint8 block[40];
    std::memset(block, 0xEE, sizeof block);
    block[0] = 1;
    // As with the kernel's i2c-dev, block[0] says how many bytes besides the data are expected (1:
    // only the length byte), and len must leave room for 32 data bytes plus those. 33 passes; the
    // 32 below gives -EINVAL.
    i2c_msg blockRead{0x30, I2C_M_RD | I2C_M_RECV_LEN, 33, block};
    i2c_rdwr_ioctl_data one{&blockRead, 1};
    EXPECT_EQ(caller.ioctl(I2C_RDWR, &one), 1);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(block), 5), QByteArray::fromHex("02aabbeeee"));

    // A block buffer too small for 32 bytes, and an absent target.
    blockRead.len = 32;
    block[0] = 1;
    EXPECT_EQ(caller.ioctl(I2C_RDWR, &one), -EINVAL);
    // No target at 0x51, so the whole transfer fails with -ENXIO before any read reaches `got`.
    msgs[0].addr = 0x51;
    got[0] = 0x77;
    EXPECT_EQ(caller.ioctl(I2C_RDWR, &request), -ENXIO);
    EXPECT_EQ(got[0], 0x77) << "a failed transfer writes nothing back";
    // 43 is one past the kernel's limit of 42 messages per I2C_RDWR.
    request.nmsgs = 43;
    EXPECT_EQ(caller.ioctl(I2C_RDWR, &request), -EINVAL);
}

TEST(I2cDevFile, SmbusRunsOnTheAddressSetWithPecWhenOn)
{
    FakeI2cBus bus = eepromBus();
    I2cDevFile file(bus);
    Caller caller{file};
    // I2C_SMBUS requests carry no address; they run on the one set here.
    ASSERT_EQ(caller.ioctl(I2C_SLAVE, 0x50), 0);

    i2c_smbus_data data{};
    i2c_smbus_ioctl_data request{I2C_SMBUS_READ, 0x20, I2C_SMBUS_WORD_DATA, &data};
    EXPECT_EQ(caller.ioctl(I2C_SMBUS, &request), 0);
    // Memory 0x20 and 0x21 hold 0x20 and 0x21, sent low byte first, so the word is 0x2120.
    EXPECT_EQ(data.word, 0x2120);

    data.byte = 0x99;
    request = {I2C_SMBUS_WRITE, 0x30, I2C_SMBUS_BYTE_DATA, &data};
    EXPECT_EQ(caller.ioctl(I2C_SMBUS, &request), 0);
    // A byte-data write stores its byte at the command register.
    EXPECT_EQ(bus.targets[0x50].memory[0x30], 0x99);

    // Quick needs no data; others without it are refused.
    request = {I2C_SMBUS_WRITE, 0, I2C_SMBUS_QUICK, nullptr};
    EXPECT_EQ(caller.ioctl(I2C_SMBUS, &request), 0);
    request = {I2C_SMBUS_READ, 0, I2C_SMBUS_BYTE_DATA, nullptr};
    EXPECT_EQ(caller.ioctl(I2C_SMBUS, &request), -EINVAL);

    // PEC on: the plain EEPROM sends no PEC, so the byte after the data does not match.
    ASSERT_EQ(caller.ioctl(I2C_PEC, 1), 0);
    bus.log.clear();
    request = {I2C_SMBUS_READ, 0x20, I2C_SMBUS_BYTE_DATA, &data};
    EXPECT_EQ(caller.ioctl(I2C_SMBUS, &request), -EBADMSG);
    // With PEC on, the read asks for two bytes, the data byte and the PEC byte ("r2"). The EEPROM
    // just returns its next memory byte there.
    EXPECT_EQ(bus.log, QStringList({"S 50 W 20", "R 50 r2 P"}));

    ASSERT_EQ(caller.ioctl(I2C_SLAVE, 0x33), 0);
    request = {I2C_SMBUS_WRITE, 0, I2C_SMBUS_QUICK, nullptr};
    // I2C_SLAVE accepts an address nobody answers; the failure shows only at the transfer, as
    // -ENXIO.
    EXPECT_EQ(caller.ioctl(I2C_SMBUS, &request), -ENXIO);
}

TEST(I2cDevFile, ReadAndWriteAreSingleTransfersToTheAddressSet)
{
    FakeI2cBus bus = eepromBus();
    I2cDevFile file(bus);
    // A value argument needs no fetched input, so a direct call with empty input and size 0 gets
    // its final result at once.
    ASSERT_EQ(file.ioctl(I2C_SLAVE, 0x50, {}, 0).result, 0);
    EXPECT_EQ(file.write(QByteArray::fromHex("40 01 02")), 3);
    EXPECT_EQ(file.write(QByteArray::fromHex("40")), 1);
    QByteArray bytes;
    EXPECT_EQ(file.read(2, bytes), 2);
    EXPECT_EQ(bytes, QByteArray::fromHex("0102"));
    // Each call is one transaction ending in a stop. "40 01 02" stores 01 02 at 0x40, and "40"
    // alone moves the pointer back, so the read returns them.
    EXPECT_EQ(bus.log, QStringList({"S 50 W 40 01 02 P", "S 50 W 40 P", "S 50 r2 P"}));
    // A read larger than MaxTransfer is cut to MaxTransfer bytes.
    EXPECT_EQ(file.read(100000, bytes), I2cDevFile::MaxTransfer);

    bus.fault = ENODEV;
    // A bus fault comes back as the negated errno.
    EXPECT_EQ(file.write(QByteArray::fromHex("40")), -ENODEV);
}
