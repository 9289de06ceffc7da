/*
 * Simulates the bridge's firmware on 64-byte payloads. receive() logs each payload and, under one
 * mutex, passes it to the application decoder or the boot-loader decoder. In application mode, the
 * flag byte chooses speed, reset, burst start, boot-loader entry or an I²C transaction, which
 * transaction() runs against the SimTarget map, tracking the current target across repeated
 * starts. The boot loader moves from Probe through Writing (blocks 2..179 into m_flash) to
 * Written, and 0x99 copies the flash into the image and returns to the application. The private
 * helpers run with the mutex already held by their callers.
 */
#include "sim/SimFirmware.h"

#include "base/Clock.h"
#include "sim/SimTarget.h"
#include "sim/TargetFile.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace {

// 180 blocks of 64 bytes, 11520 bytes.
constexpr int ImageSize = (SimFirmware::LastBlock + 1) * SimFirmware::PayloadSize;
constexpr int VersionBlockOffset = 0x2CC0; // 8 bytes: ..., major, minor, 0x00, 0xA5
// How long the loader waits in Writing before it takes a new report as a fresh start rather than
// the next block.
constexpr auto LoaderIdleReset = std::chrono::milliseconds(1000);

// Flag bits of byte 0 of an output report.
constexpr quint8 FlagRead = 0x01;
constexpr quint8 FlagStart = 0x02;
constexpr quint8 FlagRestart = 0x04;
constexpr quint8 FlagStop = 0x08;
constexpr quint8 FlagReset = 0x10;
constexpr quint8 FlagSetSpeed = 0x20;
// A bit of the count byte, not the flag byte: it asks for burst streaming, and the low six bits
// give the record length.
constexpr quint8 CountBurst = 0x40;

QString hex(const QByteArray& bytes)
{
    // Upper-case hex with spaces, e.g. bytes 0x02 0x01 0x80 give "02 01 80".
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

} // namespace

SimFirmware::SimFirmware()
    : m_image(ImageSize, char(0xFF)), m_clock(&SteadyClock::instance()),
      m_flash(ImageSize, char(0xFF))
{
    // The eight-byte version block is zeroed, then given 2 and 5 as major and minor and 0xA5 in
    // its last byte; every other image byte stays 0xFF.
    for (int i = 0; i < 8; ++i)
        m_image[VersionBlockOffset + i] = 0;
    m_image[VersionBlockOffset + 4] = 2;
    m_image[VersionBlockOffset + 5] = 5;
    m_image[VersionBlockOffset + 7] = char(0xA5);
    restoreDefaultTargets();
}

SimFirmware::~SimFirmware() = default;

QByteArray SimFirmware::reply(quint8 p0) const
{
    // Every reply is a full zero-filled payload with its status or code in byte 0.
    QByteArray r(PayloadSize, 0);
    r[0] = char(p0);
    return r;
}

SimTarget* SimFirmware::target(quint8 address) const
{
    const auto it = m_targets.find(address);
    return it == m_targets.end() ? nullptr : it->second.get();
}

SimFirmware::Response SimFirmware::receive(const quint8* payload, int size)
{
    std::array<quint8, PayloadSize> p{};
    // A short payload is zero-padded and a long one is cut to 64 bytes, so the decoders may read
    // any of the 64 bytes; a negative size copies nothing.
    std::copy_n(payload, std::clamp(size, 0, PayloadSize), p.begin());
    std::lock_guard lock(m_mutex);
    // The raw log keeps the padded payload, whatever the mode then does with it.
    m_rawLog.append(QByteArray(reinterpret_cast<const char*>(p.data()), PayloadSize));
    return m_mode == Mode::Application ? receiveApplication(p.data()) : receiveBootLoader(p.data());
}

SimFirmware::Response SimFirmware::receiveApplication(const quint8* p)
{
    Response response;
    const quint8 flags = p[0];
    const quint8 count = p[1];
    // Only a report with a start or repeated start carries an address in byte 2.
    const bool addressed = flags & (FlagStart | FlagRestart);
    // Collects the bytes that matter for the text log; it starts with flags and count, and each
    // branch appends what it reads.
    QByteArray significant(reinterpret_cast<const char*>(p), 2);

    if (flags & FlagSetSpeed) {
        if (flags & FlagRestart)
            significant.append(char(p[2]));
        // The speed code comes from the flags: restart gives 0x04, stop gives 0x08, and neither
        // gives 0x00; with both, restart wins and gives 0x04.
        m_busSpeed = (flags & FlagRestart) ? 0x04 : (flags & FlagStop) ? 0x08 : 0x00;
        response.replies.append(reply(0x00));
    } else if (flags & FlagReset) {
        m_streaming = false;
        m_current = nullptr;
        m_busSpeed = 0x00;
        response.replies.append(reply(0x00));
    } else if ((count & CountBurst) && addressed && (flags & FlagRead)) {
        // A burst start sends no reply; with burst unsupported it is only logged, because
        // m_streaming stays false.
        significant.append(char(p[2]));
        m_streaming = m_burstSupported;
        // The record length is the count's low six bits clamped to 1..62, so count 0x40 gives 1
        // and 0x7F gives 62.
        m_burstAddress = p[2];
        // A record of 63 bytes and its status byte would not fit into a report at all.
        m_burstCount = std::clamp(count & 0x3F, 1, 62);
    } else if (addressed && p[2] == 0x82 && !(flags & FlagRead) && (count & 0x3F) == 0) {
        // A write of no bytes to 0x82 enters the boot loader with no reply. The flash starts as a
        // copy of the image, and leaveBus tells the transport to re-attach.
        significant.append(char(p[2]));
        m_streaming = false;
        m_mode = Mode::BootLoader;
        m_stage = LoaderStage::Probe;
        m_flash = m_image;
        response.leaveBus = true;
    } else {
        // Any other report ends a stream first (the burst end is the all-zero report).
        m_streaming = false;
        response.replies.append(transaction(p, significant));
    }
    // Burst starts and boot-loader entry are logged too, although they send no reply.
    m_log.append(hex(significant));
    return response;
}

QByteArray SimFirmware::transaction(const quint8* p, QByteArray& significant)
{
    const quint8 flags = p[0];
    const bool read = flags & FlagRead;
    const bool addressed = flags & (FlagStart | FlagRestart);
    // Index of the first data byte: 2 without an address, 3 after one.
    int data = 2;
    int n = p[1] & 0x3F;
    QByteArray r = reply(0x00);

    const quint32 now = m_clock->nowMs();
    if (addressed) {
        const quint8 address = p[2];
        significant.append(char(address));
        data = 3;
        // Without power no target answers, so the start goes unacknowledged.
        SimTarget* t = powered() ? target(address) : nullptr;
        // A repeated start to the same target goes on with its transaction; any other start
        // ends the previous one.
        const bool repeated = (flags & FlagRestart) && m_currentAcked && m_current == t;
        // The previous target gets a stop only if it had acknowledged its start.
        if (m_current && m_currentAcked && !repeated)
            m_current->stop(now);
        m_current = nullptr;
        m_currentAcked = false;
        if (address == 0x80) {
            // The bridge's status register and power source selector.
            r[0] = char(0x01 | (powered() ? 0x04 : 0) | (m_externalPower ? 0x02 : 0));
            if (read) {
                // A read returns the power source, then the bus speed, then zeros.
                const quint8 bytes[] = {m_powerSource, m_busSpeed};
                for (int i = 0; i < std::min(n, 63); ++i)
                    r[1 + i] = char(i < 2 ? bytes[i] : 0);
            } else {
                // A write to 0x80 carries at most 61 bytes (64 minus flags, count and address). A
                // first byte of 0..2 selects the power source and is answered 1; any other value
                // is ignored and answered 0.
                n = std::min(n, PayloadSize - data);
                significant.append(reinterpret_cast<const char*>(p + data), n);
                if (n >= 1 && p[data] <= 2)
                    m_powerSource = p[data];
                for (int i = 0; i < n; ++i)
                    r[1 + i] = char(i == 0 && p[data] <= 2 ? 1 : 0);
            }
            return r;
        }
        // Register 0x81 reads the image's eight-byte version block padded with zeros; a write to
        // 0x81 falls through to the targets.
        if (address == 0x81 && read) {
            r[0] = 0x01;
            for (int i = 0; i < std::min(n, 63); ++i)
                r[1 + i] = i < 8 ? m_image[VersionBlockOffset + i] : char(0);
            return r;
        }
        // A busy target refuses the start, so m_current stays null and every byte of this report
        // is unacknowledged.
        if (t && t->start(read, repeated, now)) {
            m_current = t;
            m_currentAcked = true;
        }
    }

    // A report without an address continues the transaction of m_current, if one is open.
    const bool acked = m_current && m_currentAcked;
    const bool stop = flags & FlagStop;
    r[0] = char(acked ? 0x01 : 0x00);
    if (read) {
        const int count = std::min(n, 63);
        for (int i = 0; i < count; ++i)
            r[1 + i] = char(acked ? m_current->read(stop && i == count - 1, now) : 0xFF);
    } else {
        n = std::min(n, PayloadSize - data);
        significant.append(reinterpret_cast<const char*>(p + data), n);
        for (int i = 0; i < n; ++i)
            r[1 + i] =
                char(acked && m_current->write(p[data + i], stop && i == n - 1) ? 0x01 : 0x00);
    }
    // A stop closes the transaction, so the next report without an address reaches no target.
    if (stop && m_current) {
        m_current->stop(now);
        m_current = nullptr;
        m_currentAcked = false;
    }
    return r;
}

bool SimFirmware::streaming() const
{
    std::lock_guard lock(m_mutex);
    return m_mode == Mode::Application && m_streaming;
}

QByteArray SimFirmware::nextBurstReport()
{
    std::lock_guard lock(m_mutex);
    QByteArray r(PayloadSize, 0);
    const int n = m_burstCount;
    // Records of n+1 bytes (status, then data) are packed into 63 bytes: n = 4 gives 12 records,
    // and n = 62 gives one.
    const int records = 63 / (n + 1);
    SimTarget* t = powered() ? target(m_burstAddress) : nullptr;
    const quint32 now = m_clock->nowMs();
    for (int k = 0; k < records; ++k) {
        char* record = r.data() + k * (n + 1);
        // Each record is a whole transaction of its own: a start, n reads, then a stop.
        const bool acked = t && t->start(true, false, now);
        record[0] = char(acked ? 0x01 : 0x00);
        for (int i = 0; i < n; ++i) {
            if (m_burstCounter)
                record[1 + i] = char(i < 8 ? (m_recordsStreamed >> (8 * i)) & 0xFF : 0);
            else
                record[1 + i] = char(acked ? t->read(i == n - 1, now) : 0xFF);
        }
        if (acked)
            t->stop(now);
        ++m_recordsStreamed;
    }
    ++m_reportsStreamed;
    return r;
}

SimFirmware::Response SimFirmware::receiveBootLoader(const quint8* p)
{
    Response response;
    const auto now = std::chrono::steady_clock::now();
    // A host that gave up half-way starts again with a probe; after a pause the loader
    // listens for one instead of taking it as the next block.
    if (m_stage == LoaderStage::Writing && now - m_lastLoaderReport > LoaderIdleReset)
        m_stage = LoaderStage::Probe;
    // The pause is measured from the previous loader report of any kind.
    m_lastLoaderReport = now;

    if (m_stage == LoaderStage::Writing) {
        const QByteArray block(reinterpret_cast<const char*>(p), PayloadSize);
        m_log.append(hex(block));
        // Each report is stored whole as the next block, starting at block 2.
        m_flash.replace(m_nextBlock * PayloadSize, PayloadSize, block);
        // The configured block is acknowledged with the following number, e.g. block 5 as 6.
        const int ack = m_nextBlock == m_wrongAckAt ? m_nextBlock + 1 : m_nextBlock;
        QByteArray r = reply(0x00);
        r[1] = char(ack);
        response.replies.append(r);
        // After block 179 the stage becomes Written, and later reports go to the command switch.
        if (++m_nextBlock > LastBlock)
            m_stage = LoaderStage::Written;
        // Counts from the first block, so after block 2 alone it is 1.
        m_blocksWritten = m_nextBlock - FirstBlock;
        return response;
    }

    switch (p[0]) {
    case 0xFF:
        m_log.append(QStringLiteral("FF"));
        m_stage = LoaderStage::Probe;
        // Each configured busy reply is used up by one probe; after that the probe is answered
        // 0xFF.
        if (m_probeBusy > 0) {
            --m_probeBusy;
            response.replies.append(reply(0x01));
        } else {
            response.replies.append(reply(0xFF));
        }
        break;
    case 0xAA:
        m_log.append(QStringLiteral("AA"));
        // A busy version request is answered 0xFF and leaves the stage unchanged; otherwise the
        // loader code opens Writing at block 2.
        if (m_versionBusy > 0) {
            --m_versionBusy;
            response.replies.append(reply(0xFF));
        } else {
            response.replies.append(reply(m_loaderCode));
            m_stage = LoaderStage::Writing;
            m_nextBlock = FirstBlock;
            m_blocksWritten = 0;
        }
        break;
    case 0x00: {
        m_log.append(hex(QByteArray(reinterpret_cast<const char*>(p), 2)));
        const int block = p[1];
        // With replies off, a verify request is only logged. A block outside 2..179 reads back as
        // zeros, and the corrupt block has the low bit of byte 10 flipped.
        if (!m_verifyReplies)
            break;
        QByteArray r(PayloadSize, 0);
        if (block >= FirstBlock && block <= LastBlock)
            r = m_flash.mid(block * PayloadSize, PayloadSize);
        if (block == m_corruptVerifyAt)
            r[10] = char(r[10] ^ 0x01);
        response.replies.append(r);
        break;
    }
    case 0x99:
        m_log.append(QStringLiteral("99"));
        // Only a complete write replaces blocks 2..179 of the image; an interrupted one leaves the
        // image as it was, and either way the firmware returns to the application.
        if (m_stage == LoaderStage::Written)
            m_image.replace(FirstBlock * PayloadSize, (LastBlock - FirstBlock + 1) * PayloadSize,
                            m_flash.mid(FirstBlock * PayloadSize));
        enterApplication();
        response.leaveBus = true;
        break;
    default:
        m_log.append(hex(QByteArray(1, char(p[0]))));
        // Any unknown command is answered 0x01.
        response.replies.append(reply(0x01));
        break;
    }
    return response;
}

void SimFirmware::reboot()
{
    std::lock_guard lock(m_mutex);
    m_streaming = false;
    m_current = nullptr;
    m_busSpeed = 0x00;
    m_stage = LoaderStage::Probe;
}

void SimFirmware::enterApplication()
{
    m_mode = Mode::Application;
    m_stage = LoaderStage::Probe;
    m_current = nullptr;
    m_streaming = false;
    m_busSpeed = 0x00;
}

SimFirmware::Mode SimFirmware::mode() const
{
    std::lock_guard lock(m_mutex);
    return m_mode;
}

quint8 SimFirmware::powerSource() const
{
    std::lock_guard lock(m_mutex);
    return m_powerSource;
}

quint8 SimFirmware::busSpeedCode() const
{
    std::lock_guard lock(m_mutex);
    return m_busSpeed;
}

bool SimFirmware::targetPowered() const
{
    std::lock_guard lock(m_mutex);
    return powered();
}

bool SimFirmware::powered() const
{
    // Powered by either internal source (1 or 2) or by external power.
    return m_powerSource != 0 || m_externalPower;
}

quint8 SimFirmware::versionMajor() const
{
    std::lock_guard lock(m_mutex);
    return quint8(m_image[VersionBlockOffset + 4]);
}

quint8 SimFirmware::versionMinor() const
{
    std::lock_guard lock(m_mutex);
    return quint8(m_image[VersionBlockOffset + 5]);
}

QByteArray SimFirmware::eeprom() const
{
    return targetContents(EepromAddress);
}

QByteArray SimFirmware::targetContents(quint8 address) const
{
    std::lock_guard lock(m_mutex);
    const SimTarget* t = target(address);
    return t ? t->contents() : QByteArray();
}

void SimFirmware::setExternalPower(bool present)
{
    std::lock_guard lock(m_mutex);
    m_externalPower = present;
}

void SimFirmware::setVersion(quint8 major, quint8 minor)
{
    std::lock_guard lock(m_mutex);
    m_image[VersionBlockOffset + 4] = char(major);
    m_image[VersionBlockOffset + 5] = char(minor);
}

void SimFirmware::addAckTarget(quint8 address)
{
    std::lock_guard lock(m_mutex);
    m_current = nullptr;
    // m_current is cleared first, because replacing a target destroys the object it may point to.
    m_targets[address] =
        std::make_unique<SimTarget>(TargetFile::ackTarget(address), m_clock->nowMs());
}

void SimFirmware::removeTarget(quint8 address)
{
    std::lock_guard lock(m_mutex);
    m_current = nullptr;
    m_targets.erase(address);
}

void SimFirmware::clearTargets()
{
    std::lock_guard lock(m_mutex);
    m_current = nullptr;
    m_targets.clear();
}

void SimFirmware::restoreDefaultTargets()
{
    // Takes the lock through setTargets; the constructor also reaches here.
    setTargets(TargetFile::defaults());
}

void SimFirmware::setTargets(const QList<TargetDescription>& targets)
{
    std::lock_guard lock(m_mutex);
    m_current = nullptr;
    m_targets.clear();
    const quint32 now = m_clock->nowMs();
    for (const TargetDescription& d : targets)
        m_targets[d.address] = std::make_unique<SimTarget>(d, now);
}

void SimFirmware::setClock(const Clock& clock)
{
    std::lock_guard lock(m_mutex);
    m_clock = &clock;
}

bool SimFirmware::hasTarget(quint8 address) const
{
    std::lock_guard lock(m_mutex);
    return target(address) != nullptr;
}

void SimFirmware::setBurstCounter(bool on)
{
    std::lock_guard lock(m_mutex);
    m_burstCounter = on;
}

void SimFirmware::setBurstSupported(bool supported)
{
    std::lock_guard lock(m_mutex);
    m_burstSupported = supported;
}

quint64 SimFirmware::burstReportsStreamed() const
{
    std::lock_guard lock(m_mutex);
    return m_reportsStreamed;
}

quint64 SimFirmware::burstRecordsStreamed() const
{
    std::lock_guard lock(m_mutex);
    return m_recordsStreamed;
}

void SimFirmware::setProbeBusyReplies(int count)
{
    std::lock_guard lock(m_mutex);
    m_probeBusy = count;
}

void SimFirmware::setBootLoaderVersionCode(quint8 code)
{
    std::lock_guard lock(m_mutex);
    m_loaderCode = code;
}

void SimFirmware::setVersionRequestBusyReplies(int count)
{
    std::lock_guard lock(m_mutex);
    m_versionBusy = count;
}

void SimFirmware::setWrongBlockAckAt(int block)
{
    std::lock_guard lock(m_mutex);
    m_wrongAckAt = block;
}

void SimFirmware::setVerifyReplies(bool on)
{
    std::lock_guard lock(m_mutex);
    m_verifyReplies = on;
}

void SimFirmware::setCorruptVerifyAt(int block)
{
    std::lock_guard lock(m_mutex);
    m_corruptVerifyAt = block;
}

int SimFirmware::blocksWritten() const
{
    std::lock_guard lock(m_mutex);
    return m_blocksWritten;
}

QByteArray SimFirmware::flashBlock(int block) const
{
    std::lock_guard lock(m_mutex);
    if (block < 0 || block > LastBlock)
        return {};
    return m_flash.mid(block * PayloadSize, PayloadSize);
}

// Copies that share no data with the lists the firmware thread appends to, so that a test may
// read the log while reports arrive (ThreadSanitizer cannot see the reference counting inside
// an uninstrumented Qt).
QStringList SimFirmware::log() const
{
    std::lock_guard lock(m_mutex);
    QStringList copy;
    copy.reserve(m_log.size());
    for (const QString& line : m_log)
        copy.append(QString(line.constData(), line.size()));
    return copy;
}

QList<QByteArray> SimFirmware::rawLog() const
{
    std::lock_guard lock(m_mutex);
    QList<QByteArray> copy;
    copy.reserve(m_rawLog.size());
    for (const QByteArray& report : m_rawLog)
        copy.append(QByteArray(report.constData(), report.size()));
    return copy;
}

void SimFirmware::clearLog()
{
    std::lock_guard lock(m_mutex);
    m_log.clear();
    m_rawLog.clear();
}
