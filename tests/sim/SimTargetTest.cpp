// Targets played from their description, through the firmware's reports: pointers, wraps,
// read-only bits, write cycles, value sources, byte order, PEC; and the file's errors.

#include "sim/SimTarget.h"
#include "sim/SimFirmware.h"
#include "sim/TargetFile.h"
#include "support/GatedClock.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Bits of the control byte that run puts first in each payload: a read right after "w" sends
// Restart | Read | Stop = 0x0D, a plain "W" sends Start | Stop = 0x0A.
constexpr quint8 Read = 0x01, Start = 0x02, Restart = 0x04, Stop = 0x08;

// A bus with the targets of one description, and a clock the test sets.
class Bus
{
public:
    // Parses under the name t.ini, so errors read "t.ini:N: ...". The firmware always gets the
    // clock but gets targets only after a successful parse. On failure m_address stays 0 and ok()
    // tells the caller not to run operations.
    explicit Bus(const QByteArray& ini)
    {
        TargetFile file;
        m_ok = file.parse(ini, QStringLiteral("t.ini"));
        m_error = file.errorString().toStdString();
        m_fw.setClock(m_clock);
        if (m_ok) {
            m_fw.setTargets(file.targets());
            m_address = file.targets().value(0).address;
        }
    }
    bool ok() const { return m_ok; }
    const std::string& error() const { return m_error; }
    SimFirmware& firmware() { return m_fw; }
    void setTime(quint32 ms) { m_clock.set(ms); }

    // Runs a line of operations on the first target and returns what the bus saw:
    //   W b...  write with STOP     w b...  write, no STOP (a read may follow at once)
    //   R n     read n bytes, STOP  T ms    set the clock
    // A write gives "+" or "-" for its address and each byte; a read "+" or "-" and the
    // bytes in hex. A read right after "w" is sent with a repeated START.
    std::string run(const std::string& ops)
    {
        std::vector<std::string> tokens;
        std::istringstream in(ops);
        for (std::string t; in >> t;)
            tokens.push_back(t);
        std::string out;
        bool open = false;
        for (size_t i = 0; i < tokens.size();) {
            const std::string op = tokens[i++];
            std::vector<int> args;
            // A token ends the arguments when it is found inside "WwRT". Hex digits contain none
            // of those letters, so bytes always stay arguments.
            while (i < tokens.size() && std::string("WwRT").find(tokens[i]) == std::string::npos)
                args.push_back(std::stoi(tokens[i++], nullptr, op == "T" ? 10 : 16));
            // A clock change sends nothing, prints nothing and leaves open as it was, so "w 01 T 2
            // R 1" still reads with a repeated START.
            if (op == "T") {
                setTime(quint32(args.at(0)));
                continue;
            }
            const bool read = op == "R";
            const bool stop = op != "w";
            // A read's length is its one argument, and a write's is the number of bytes after it.
            // A bare "W" is an address-only write with n = 0, as used for ACK polling.
            const int n = read ? args.at(0) : int(args.size());
            // The payload is zero-filled to the firmware's fixed size: control byte, byte count,
            // 7-bit address, then the write data from offset 3.
            QByteArray p(SimFirmware::PayloadSize, 0);
            p[0] = char((open ? Restart : Start) | (read ? Read : 0) | (stop ? Stop : 0));
            p[1] = char(n);
            p[2] = char(m_address);
            for (size_t k = 0; !read && k < args.size(); ++k)
                p[3 + int(k)] = char(args[k]);
            const QByteArray r =
                m_fw.receive(reinterpret_cast<const quint8*>(p.constData()), int(p.size()))
                    .replies.value(0);
            if (!out.empty())
                out += ' ';
            // Bit 0 of reply byte 0 is the address ACK. Each byte after it is either a read data
            // byte or, for a write, a byte whose bit 0 is that data byte's ACK.
            out += (r[0] & 1) ? "+" : "-";
            for (int k = 0; k < n; ++k) {
                if (read)
                    out += ' ' + QByteArray(1, r[1 + k]).toHex().toUpper().toStdString();
                else
                    out += (r[1 + k] & 1) ? '+' : '-';
            }
            // Only a write without STOP leaves the transaction open, so only the operation right
            // after it gets Restart instead of Start.
            open = !stop;
        }
        return out;
    }

private:
    GatedClock m_clock;
    SimFirmware m_fw;
    bool m_ok = false;
    std::string m_error;
    quint8 m_address = 0;
};

// Every description gets a section at 0x50, so the write address byte on the wire is 0xA0 and the
// read address byte is 0xA1, as the PEC test uses.
QByteArray target(const char* keys)
{
    return QByteArray("[chip]\nAddress = 0x50\n") + keys;
}

struct Case
{
    const char* name;
    const char* keys;
    const char* ops;
    const char* expected;
};

// Each case gets a fresh Bus, so memory, pointer and source state never carry over. A failed
// ASSERT returns from this helper and skips the remaining cases.
void runCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        Bus bus(target(c.keys));
        ASSERT_TRUE(bus.ok()) << c.name << ": " << bus.error();
        EXPECT_EQ(bus.run(c.ops), c.expected) << c.name;
    }
}

// PointerMask 0x03 turns pointer 0x05 into 0x01, which reads 02. With RegisterBytes 2 and no
// auto-increment, register 1 is bytes 2 and 3, so a three-byte read gives 56 78 56.
TEST(SimTarget, PointerWidthsAndWraps)
{
    // For one pointer byte: "W 02 AA" acknowledges address, pointer and data (+++), "w 01" sets
    // the pointer (++), and "R 3" reads 02, the new AA and 04. In the page case, 0x1E and 0x1F
    // take 01 02 and the rest wraps to 0x00 and 0x01 of the 32-byte page. A read from 0x1E runs on
    // into the unwritten 0x20 and 0x21.
    runCases({
        {"no pointer: every transaction starts at byte 0",
         "Size = 4\nPointerBytes = 0\nContents = 01 02 03 04\n", "R 3 R 6 W AA BB R 2",
         "+ 01 02 03 + 01 02 03 04 01 02 +++ + AA BB"},
        {"one pointer byte", "Size = 4\nContents = 01 02 03 04\n", "W 02 AA w 01 R 3",
         "+++ ++ + 02 AA 04"},
        {"two pointer bytes, high byte first", "Size = 4096\nPointerBytes = 2\n",
         "W 01 02 AA BB w 01 03 R 1 w 00 02 R 1", "+++++ +++ + BB +++ + 00"},
        {"reads wrap at the end of the file", "Size = 4\nContents = 01 02 03 04\n", "w 03 R 3",
         "++ + 04 01 02"},
        {"writes wrap at the end of the file", "Size = 4\n", "W 03 AA BB w 00 R 4",
         "++++ ++ + BB 00 00 AA"},
        {"writes wrap at the page, reads go on", "Size = 64\nPageSize = 32\n",
         "W 1E 01 02 03 04 w 1E R 4 w 00 R 2", "++++++ ++ + 01 02 00 00 ++ + 03 04"},
        {"no auto-increment: the register repeats",
         "Size = 4\nAutoIncrement = no\n"
         "Contents = 01 02 03 04\n",
         "w 01 R 3", "++ + 02 02 02"},
        {"16-bit registers without auto-increment",
         "Size = 4\nRegisterBytes = 2\nAutoIncrement = no\nContents = 12 34 56 78\n", "w 01 R 3",
         "++ + 56 78 56"},
        {"the pointer mask drops the high bits",
         "Size = 4\nPointerMask = 0x03\n"
         "Contents = 01 02 03 04\n",
         "w 05 R 1", "++ + 02"},
        {"a pointer outside the file: writes NACK, reads 0xFF", "Size = 4\n", "W 08 AA w 08 R 2",
         "++- ++ + FF FF"},
    });
}

// "W 0F FF 11 22" sets the two-byte pointer to 0x0FFF and writes 11 there. The 22 lands at 0x0FE0,
// the start of that page. The reads come at 100 ms and are acknowledged. 0x0000 was never written
// and reads FF.
TEST(SimTarget, TheFillAndThePageOfA24C32)
{
    QFile file(QStringLiteral(TAVIRO_EXAMPLES "/targets/eeprom-24c32.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    Bus bus(file.readAll());
    ASSERT_TRUE(bus.ok()) << bus.error();
    EXPECT_EQ(bus.run("W 0F FF 11 22"), "+++++");
    bus.setTime(100);
    EXPECT_EQ(bus.run("w 0F FF R 1 w 0F E0 R 1 w 00 00 R 1"), "+++ + 11 +++ + 22 +++ + FF");
    EXPECT_EQ(bus.firmware().targetContents(0x50).size(), 4096);
}

// A read-only byte is still acknowledged but keeps its value. With mask 0xF0 on a byte holding F0,
// writing 0B keeps the high nibble: F0 | 0B = FB. For a 16-bit register the mask's high byte
// covers the first byte on the wire, so 0xFF00 on register 1 keeps 56 and takes BB.
TEST(SimTarget, ReadOnlyBytesAndMasks)
{
    runCases({
        {"a read-only byte is acknowledged and kept",
         "Size = 4\nContents = 01 02 03 04\n"
         "ReadOnly = 1\n",
         "W 00 AA BB CC w 00 R 3", "+++++ ++ + AA 02 CC"},
        {"a range", "Size = 4\nContents = 01 02 03 04\nReadOnly = 1-2\n",
         "W 00 AA BB CC DD w 00 R 4", "++++++ ++ + AA 02 03 DD"},
        {"a bit mask keeps those bits", "Size = 2\nContents = 01 F0\nReadOnly = 1/0xF0\n",
         "W 01 0B w 01 R 1", "+++ ++ + FB"},
        {"the mask of a 16-bit register is big-endian",
         "Size = 4\nRegisterBytes = 2\nContents = 12 34 56 78\nReadOnly = 1/0xFF00\n",
         "W 01 AA BB w 01 R 2", "++++ ++ + 56 BB"},
    });
}

// The write at 1000 ms starts a 5 ms cycle: the address is refused at 1004 and accepted at 1005.
// While busy, even setting the pointer is NACKed and the read gives FF. A write with data starts a
// cycle; one with only the pointer does not.
TEST(SimTarget, TheAddressIsNotAcknowledgedDuringTheWriteCycle)
{
    Bus bus(target("Size = 16\nBusyTime = 5 ms\n"));
    ASSERT_TRUE(bus.ok()) << bus.error();
    bus.setTime(1000);
    EXPECT_EQ(bus.run("W 00 AA"), "+++");
    EXPECT_EQ(bus.run("W"), "-") << "ACK polling during the write cycle";
    EXPECT_EQ(bus.run("w 00 R 1"), "-- - FF");
    bus.setTime(1004);
    EXPECT_EQ(bus.run("W"), "-");
    bus.setTime(1005);
    EXPECT_EQ(bus.run("W"), "+") << "the cycle is over";
    EXPECT_EQ(bus.run("w 00 R 1"), "++ + AA");
    EXPECT_EQ(bus.run("W 00"), "++") << "setting the pointer starts no write cycle";
    EXPECT_EQ(bus.run("R 1"), "+ AA");
    // Elapsed time is taken modulo 2^32: from 0xFFFFFFFE to 2 is 4 ms, still busy, and at 3 it is
    // 5 ms, so the cycle has ended.
    bus.setTime(0xFFFFFFFE);
    EXPECT_EQ(bus.run("W 01 BB T 2 W"), "+++ -") << "the clock's wrap does not end the cycle";
    bus.setTime(3);
    EXPECT_EQ(bus.run("W"), "+");
}

// The first samples of each source, read one register read at a time.
TEST(SimTarget, EachValueSourceFromItsFirstSample)
{
    struct SourceCase
    {
        const char* keys;
        std::vector<int> samples;
    };
    // The counter steps once per sample and with Period 3 returns to its Offset after three
    // values. From 32766 in two signed bytes it wraps to -32768. The ramp climbs -10, -5, 0, 5, 10
    // and restarts. With Period in ms the wave follows the clock, which stays at 0 here, so every
    // sample is the value at time 0.
    const std::vector<SourceCase> cases = {
        {"Source1.Wave = constant\nSource1.Offset = -7\n", {-7, -7, -7}},
        {"Source1.Wave = counter\nSource1.Offset = 10\nSource1.Period = 3\n", {10, 11, 12, 10, 11}},
        {"Source1.Wave = counter\nSource1.Offset = 32766\n", {32766, 32767, -32768}},
        {"Source1.Wave = ramp\nSource1.Amplitude = 10\nSource1.Period = 5\n",
         {-10, -5, 0, 5, 10, -10}},
        {"Source1.Wave = sine\nSource1.Amplitude = 100\nSource1.Offset = 50\n"
         "Source1.Period = 4\n",
         {50, 150, 50, -50, 50}},
        {"Source1.Wave = square\nSource1.Amplitude = 5\nSource1.Offset = 1\n"
         "Source1.Period = 4\n",
         {6, 6, -4, -4, 6}},
        {"Source1.Wave = sine\nSource1.Amplitude = 100\nSource1.Period = 4 ms\n", {0, 0, 0}},
    };
    for (const SourceCase& c : cases) {
        Bus bus(target("Size = 2\nPointerBytes = 0\nSource1.Register = 0\nSource1.Bytes = 2\n"
                       "Source1.Endian = big\n") +
                c.keys);
        ASSERT_TRUE(bus.ok()) << c.keys << bus.error();
        for (size_t i = 0; i < c.samples.size(); ++i) {
            char hex[8];
            // A sample is printed as two hex bytes, high byte first. For -7, -7 >> 8 = -1 gives FF
            // and quint8(-7) gives F9.
            std::snprintf(hex, sizeof hex, " %02X %02X", quint8(c.samples[i] >> 8),
                          quint8(c.samples[i]));
            EXPECT_EQ(bus.run("R 2"), "+" + std::string(hex)) << c.keys << " sample " << i;
        }
    }
}

// A 4 ms period is a quarter turn per ms, so the samples at 1, 2, 3 and 4 ms are 100 (64), 0, -100
// (9C as a signed byte) and 0. The two reads at 0 ms both give 00: a time-based source does not
// advance from read to read.
TEST(SimTarget, SourcesThatAdvanceWithTime)
{
    Bus bus(target("Size = 1\nPointerBytes = 0\nSource1.Register = 0\nSource1.Bytes = 1\n"
                   "Source1.Wave = sine\nSource1.Amplitude = 100\nSource1.Period = 4 ms\n"));
    ASSERT_TRUE(bus.ok()) << bus.error();
    EXPECT_EQ(bus.run("R 1 R 1 T 1 R 1 T 2 R 1 T 3 R 1 T 4 R 1"), "+ 00 + 00 + 64 + 00 + 9C + 00");
}

// Two buses from the same description must give the same ten samples. Each sample must lie within
// Offset ± Amplitude, 80 to 120, and more than three distinct values show that it varies.
TEST(SimTarget, NoiseIsTheSameEveryRunAndStaysInItsRange)
{
    const QByteArray ini = target("Size = 1\nPointerBytes = 0\nSource1.Register = 0\n"
                                  "Source1.Bytes = 1\nSource1.Signed = no\nSource1.Wave = noise\n"
                                  "Source1.Offset = 100\nSource1.Amplitude = 20\n");
    Bus a(ini), b(ini);
    ASSERT_TRUE(a.ok()) << a.error();
    const std::string ops = "R 1 R 1 R 1 R 1 R 1 R 1 R 1 R 1 R 1 R 1";
    const std::string samples = a.run(ops);
    EXPECT_EQ(b.run(ops), samples);
    std::istringstream in(samples);
    std::string token;
    std::set<int> seen;
    while (in >> token)
        if (token != "+") {
            const int v = std::stoi(token, nullptr, 16);
            EXPECT_GE(v, 80);
            EXPECT_LE(v, 120);
            seen.insert(v);
        }
    EXPECT_GT(seen.size(), 3u);
}

// -2 in two bytes is FF FE big-endian and FE FF little-endian. The 4-byte case without Endian
// reads 04 03 02 01, so the default order is little-endian. In the latch case the counter on
// register 2 gives 00 on the first pass and 01 on the second, while a read from register 3 gets
// the plain byte 00.
TEST(SimTarget, BytesSignAndByteOrder)
{
    runCases({
        {"2 bytes big-endian",
         "Size = 4\nSource1.Register = 0\nSource1.Wave = constant\n"
         "Source1.Bytes = 2\nSource1.Endian = big\nSource1.Offset = -2\n",
         "w 00 R 2", "++ + FF FE"},
        {"2 bytes little-endian",
         "Size = 4\nSource1.Register = 0\nSource1.Wave = constant\n"
         "Source1.Bytes = 2\nSource1.Endian = little\n"
         "Source1.Offset = -2\n",
         "w 00 R 2", "++ + FE FF"},
        {"4 bytes big-endian",
         "Size = 4\nSource1.Register = 0\nSource1.Wave = constant\n"
         "Source1.Bytes = 4\nSource1.Endian = big\n"
         "Source1.Offset = 0x01020304\n",
         "w 00 R 4", "++ + 01 02 03 04"},
        {"4 bytes little-endian",
         "Size = 4\nSource1.Register = 0\nSource1.Wave = constant\n"
         "Source1.Bytes = 4\nSource1.Offset = 0x01020304\n",
         "w 00 R 4", "++ + 04 03 02 01"},
        {"1 byte unsigned",
         "Size = 4\nSource1.Register = 2\nSource1.Wave = constant\n"
         "Source1.Bytes = 1\nSource1.Signed = no\nSource1.Offset = 200\n",
         "w 02 R 1", "++ + C8"},
        {"a source is latched when a read reaches its register",
         "Size = 4\nSource1.Register = 2\nSource1.Wave = counter\nSource1.Bytes = 1\n",
         "w 00 R 4 w 00 R 4 w 03 R 1", "++ + 00 00 00 00 ++ + 00 00 01 00 ++ + 00"},
    });
}

// Folds the bytes through SimTarget::crc8 from 0, in the order they cross the bus.
quint8 pec(std::initializer_list<int> bytes)
{
    quint8 crc = 0;
    for (int b : bytes)
        crc = SimTarget::crc8(crc, quint8(b));
    return crc;
}

TEST(SimTarget, PacketErrorChecking)
{
    // The check value of CRC-8 with polynomial 0x07.
    quint8 crc = 0;
    for (char c : std::string("123456789"))
        crc = SimTarget::crc8(crc, quint8(c));
    EXPECT_EQ(crc, 0xF4);

    // With PEC on, a three-byte read returns two data bytes followed by the PEC instead of a third
    // memory byte.
    Bus bus(target("Size = 4\nPEC = yes\nContents = 11 22 33 44\n"));
    ASSERT_TRUE(bus.ok()) << bus.error();
    char expected[64];
    // A read word: address, command, repeated start, two data bytes and the PEC.
    std::snprintf(expected, sizeof expected, "++ + 22 33 %02X",
                  pec({0xA0, 0x01, 0xA1, 0x22, 0x33}));
    EXPECT_EQ(bus.run("w 01 R 3"), expected);

    // A write with the right PEC takes effect; one with a wrong PEC is refused whole.
    const auto hex = [](int b) { return QByteArray(1, char(b)).toHex().toStdString(); };
    // The PEC over write address 0xA0, pointer 0x02 and data 0xAB. Sent last, it lets all four
    // bytes be acknowledged and AB is stored at byte 2.
    const int good = pec({0xA0, 0x02, 0xAB});
    EXPECT_EQ(bus.run("W 02 AB " + hex(good)), "++++");
    EXPECT_EQ(bus.firmware().targetContents(0x50).toHex().toStdString(), "1122ab44");
    // good ^ 1 differs in one bit, so the PEC byte is NACKed and neither 55 nor 66 is stored.
    EXPECT_EQ(bus.run("W 00 55 66 " + hex(good ^ 1)), "++++-");
    EXPECT_EQ(bus.firmware().targetContents(0x50).toHex().toStdString(), "1122ab44");
    // The good write left the pointer at 3 and the refused one did not move it, so R 2 reads 44
    // and then the PEC over 0xA1 and 0x44.
    std::snprintf(expected, sizeof expected, "+ 44 %02X", pec({0xA1, 0x44}));
    EXPECT_EQ(bus.run("R 2"), expected) << "the refused write left the pointer where it was";
}

TEST(TargetFile, ErrorsAreToldWithTheirLine)
{
    struct ErrorCase
    {
        const char* text;
        const char* expected;
    };
    const std::vector<ErrorCase> cases = {
        {"[a]\nAddress = 0x50\nColour = red\n", "t.ini:3: unknown key 'Colour'"},
        {"[a]\nAddress = 0x50\nSource1.Colour = red\n", "t.ini:3: unknown key 'Source1.Colour'"},
        {"[a]\nAddress = 0x80\n", "t.ini:2: Address 0x80 is above 0x7F"},
        {"[a]\nAddress = 0x50\n\n[b]\nAddress = 80\n",
         "t.ini:5: Address 0x50 is used twice (first on line 2)"},
        {"[a]\nSize = 4\n", "t.ini:1: the target 'a' has no Address"},
        {"[a]\nAddress = 0x50\nFill = 0x100\n", "t.ini:3: Fill 0x100 is not from 0 to 255"},
        {"[a]\nAddress = 0x50\nSize = 2\nContents = 01 02 03\n",
         "t.ini:4: Contents has 3 bytes, the file only 2"},
        {"[a]\nAddress = 0x50\nContents = 1G\n",
         "t.ini:3: Contents are hexadecimal bytes ('00 1F A0'), not '1G'"},
        {"[a]\nAddress = 0x50\nSize = 4\nSource1.Register = 3\nSource1.Wave = constant\n",
         "t.ini:4: Source1.Register 3 with 2 bytes is outside the file of 4 bytes"},
        {"[a]\nAddress = 0x50\nSize = 4\nReadOnly = 2-4\n",
         "t.ini:4: ReadOnly register 4 is outside the file (registers 0 to 3)"},
        {"[a]\nAddress = 0x50\nSource1.Register = 0\nSource1.Wave = constant\n"
         "Source1.Signed = no\nSource1.Offset = 70000\n",
         "t.ini:6: Source1 takes values from 70000 to 70000, which do not fit 2 unsigned bytes "
         "(0 to 65535)"},
        {"[a]\nAddress = 0x50\nSource1.Register = 0\nSource1.Wave = sine\nSource1.Bytes = 1\n"
         "Source1.Period = 10\nSource1.Amplitude = 200\n",
         "t.ini:7: Source1 takes values from -200 to 200, which do not fit 1 signed bytes (-128 "
         "to 127)"},
        {"[a]\nAddress = 0x50\nSource1.Register = 0\nSource1.Wave = sine\n",
         "t.ini:4: a sine needs a Period"},
        {"[a]\nAddress = 0x50\nSource2.Wave = sine\n", "t.ini:3: Source2 has no Register"},
        {"[a]\nAddress = 0x50\nSize = 4\nsize = 8\n",
         "t.ini:4: Size is given twice in [a] (first on line 3)"},
        {"Address = 0x50\n", "t.ini:1: 'Address' stands before the first [target] section"},
        {"[a]\nAddress = 0x50\njust words\n",
         "t.ini:3: 'just words' is neither a [target] nor a 'key = value' line"},
        {"[a]\nAddress = 0x50\nPageSize = 3\n",
         "t.ini:3: PageSize 3 does not divide the file of 256 bytes into whole pages of whole "
         "registers"},
        {"[a]\nAddress = 0x50\nBusyTime = soon\n", "t.ini:3: BusyTime 'soon' is not a number"},
    };
    for (const ErrorCase& c : cases) {
        TargetFile file;
        EXPECT_FALSE(file.parse(c.text, QStringLiteral("t.ini"))) << c.text;
        EXPECT_EQ(file.errorString().toStdString(), c.expected) << c.text;
        EXPECT_TRUE(file.targets().isEmpty()) << "nothing half-loaded: " << c.text;
    }
}

// Every .ini in the examples' targets folder, at least four of them, must load with at least one
// target. default.ini must match TargetFile::defaults() target by target in address, contents and
// number of sources. A file that does not exist must fail with a message naming it.
TEST(TargetFile, TheBuiltInTargetsAreTheShippedFileAndEveryExampleLoads)
{
    const QDir dir(QStringLiteral(TAVIRO_EXAMPLES "/targets"));
    const QStringList files = dir.entryList({QStringLiteral("*.ini")});
    EXPECT_GE(files.size(), 4);
    for (const QString& name : files) {
        TargetFile file;
        EXPECT_TRUE(file.load(dir.filePath(name))) << file.errorString().toStdString();
        EXPECT_FALSE(file.targets().isEmpty()) << name.toStdString();
        if (name == QLatin1String("default.ini")) {
            ASSERT_EQ(file.targets().size(), TargetFile::defaults().size());
            for (qsizetype i = 0; i < file.targets().size(); ++i) {
                EXPECT_EQ(file.targets()[i].address, TargetFile::defaults()[i].address);
                EXPECT_EQ(file.targets()[i].contents, TargetFile::defaults()[i].contents);
                EXPECT_EQ(file.targets()[i].sources.size(),
                          TargetFile::defaults()[i].sources.size());
            }
        }
    }
    TargetFile missing;
    EXPECT_FALSE(missing.load(dir.filePath(QStringLiteral("no-such.ini"))));
    EXPECT_NE(missing.errorString().indexOf(QLatin1String("no-such.ini")), -1);
}

} // namespace
