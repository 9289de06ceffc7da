/*
 * Emulates one I²C target as a register file with a pointer. start() opens a transaction and
 * starts the SMBus CRC-8 with the address byte. write() first collects pointer bytes, then stores
 * data, and read() returns register bytes, refreshing generated sources when a register is
 * entered. With PEC, the last written byte must equal the running CRC or the transaction's writes
 * are undone from a journal, and the last read byte is the CRC. stop() starts the write-cycle busy
 * time, during which start() refuses.
 */
#include "sim/SimTarget.h"

#include <QtMath>

#include <cmath>

namespace {

// The noise: a fixed pseudo-random value per sample, so a read gives the same as it did
// the last time the simulator ran.
quint64 splitMix(quint64 x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

} // namespace

SimTarget::SimTarget(TargetDescription description, quint32 nowMs)
    : m_d(std::move(description)), m_file(m_d.contents), m_startMs(nowMs),
      m_reads(m_d.sources.size(), 0)
{}

quint8 SimTarget::crc8(quint8 crc, quint8 byte)
{
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
        crc = quint8((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    return crc;
}

bool SimTarget::start(bool read, bool repeated, quint32 nowMs)
{
    if (m_busy) {
        // The unsigned difference still measures elapsed time when the millisecond counter wraps.
        if (quint32(nowMs - m_busySinceMs) < quint32(m_d.busyMs))
            return false;
        m_busy = false;
    }
    // A repeated start keeps the CRC, the journal and the saved pointer, so one PEC covers the
    // combined transaction and a bad one undoes all its writes.
    if (!repeated) {
        m_crc = 0;
        m_pointerAtStart = m_pointer;
        m_journal.clear();
    }
    m_crc = crc8(m_crc, quint8(m_d.address << 1 | (read ? 1 : 0)));
    // A target without pointer bytes starts every transaction at register 0.
    if (m_d.pointerBytes == 0)
        m_pointer = 0;
    m_byteInRegister = 0;
    // Only a write begins with pointer bytes; a read starts at the current pointer and latches
    // sources on its first byte.
    m_pointerBytesDue = read ? 0 : m_d.pointerBytes;
    m_pointerValue = 0;
    m_entered = read;
    return true;
}

bool SimTarget::write(quint8 byte, bool last)
{
    // The PEC byte is compared before it enters the CRC and is never stored.
    if (m_d.pec && last) {
        const bool good = byte == m_crc;
        if (!good)
            rollBack();
        m_crc = crc8(m_crc, byte);
        return good;
    }
    m_crc = crc8(m_crc, byte);
    if (m_pointerBytesDue > 0) {
        // Pointer bytes are big endian, so 0x01 then 0x20 give 0x0120, which is then masked if a
        // mask is set.
        m_pointerValue = m_pointerValue << 8 | byte;
        if (--m_pointerBytesDue == 0) {
            m_pointer = m_d.pointerMask ? m_pointerValue & m_d.pointerMask : m_pointerValue;
            m_byteInRegister = 0;
        }
        return true;
    }
    if (!insideFile())
        return false;
    const int at = offset();
    // Bits set in readOnly keep their stored value: with keep 0xF0, stored 0xA5 and byte 0x3C, the
    // result is 0xAC.
    const quint8 keep = quint8(m_d.readOnly[at]);
    const char value = char((quint8(m_file[at]) & keep) | (byte & ~keep));
    if (m_d.pec)
        m_journal.append({at, m_file[at]});
    m_file[at] = value;
    m_wroteData = true;
    advanceWrite();
    return true;
}

quint8 SimTarget::read(bool last, quint32 nowMs)
{
    // The PEC byte is returned without moving the pointer.
    if (m_d.pec && last)
        return m_crc;
    if (m_entered) {
        m_entered = false;
        latchSources(nowMs);
    }
    const quint8 byte = insideFile() ? quint8(m_file[offset()]) : 0xFF;
    m_crc = crc8(m_crc, byte);
    advanceRead();
    return byte;
}

void SimTarget::stop(quint32 nowMs)
{
    // Only a transaction that stored data makes the target busy.
    if (m_wroteData && m_d.busyMs > 0) {
        m_busy = true;
        m_busySinceMs = nowMs;
    }
    m_wroteData = false;
    m_journal.clear();
}

void SimTarget::advanceRead()
{
    // The pointer moves only after a register's last byte, so 2-byte registers advance every
    // second read.
    if (++m_byteInRegister < m_d.registerBytes)
        return;
    m_byteInRegister = 0;
    if (!m_d.autoIncrement)
        return;
    // A pointer set beyond the file stays there and reads 0xFF, as no register answers.
    if (insideFile())
        m_pointer = m_pointer + 1 == quint32(registers()) ? 0 : m_pointer + 1;
    // The next read latches the sources of the register just reached.
    m_entered = true;
}

void SimTarget::advanceWrite()
{
    if (!m_d.autoIncrement) {
        m_byteInRegister = (m_byteInRegister + 1) % m_d.registerBytes;
        return;
    }
    int next = offset() + 1;
    // Page writes wrap inside their page: with page size 16, a write at 15 continues at 0.
    if (m_d.pageSize > 0 && next % m_d.pageSize == 0)
        next -= m_d.pageSize;
    else if (next == m_d.size)
        next = 0;
    m_pointer = quint32(next / m_d.registerBytes);
    m_byteInRegister = next % m_d.registerBytes;
}

void SimTarget::latchSources(quint32 nowMs)
{
    if (!insideFile())
        return;
    for (qsizetype i = 0; i < m_d.sources.size(); ++i) {
        const TargetDescription::Source& s = m_d.sources[i];
        // Only sources whose first byte lies in the register being entered are refreshed.
        if (quint32(s.firstByte / m_d.registerBytes) != m_pointer)
            continue;
        // Time-driven sources use milliseconds since creation; the others count their own reads.
        const quint64 n = s.withTime ? quint64(quint32(nowMs - m_startMs)) : m_reads[i]++;
        const auto value = quint64(sample(s, n));
        for (int k = 0; k < s.bytes; ++k) {
            const int at = s.firstByte + (s.bigEndian ? s.bytes - 1 - k : k);
            m_file[at] = char(value >> (8 * k));
        }
    }
}

qint64 SimTarget::sample(const TargetDescription::Source& s, quint64 n) const
{
    using Wave = TargetDescription::Source::Wave;
    // Period 0 means the index never wraps.
    const quint64 x = s.period ? n % s.period : n;
    const double o = s.offset;
    const double a = s.amplitude;
    switch (s.wave) {
    case Wave::Constant:
        return std::llround(o);
    case Wave::Counter:
        return std::llround(o) + qint64(x);
    case Wave::Ramp:
        // Ramps from o−a to o+a over the period: with o 0, a 10 and period 11, it gives −10, −8,
        // …, 10.
        return s.period > 1 ? std::llround(o - a + 2 * a * double(x) / double(s.period - 1))
                            : std::llround(o);
    case Wave::Sine:
        return std::llround(o + a * std::sin(2 * M_PI * double(x) / double(s.period)));
    case Wave::Square:
        // High for the first half of the period, low for the second.
        return std::llround(2 * x < s.period ? o + a : o - a);
    case Wave::Noise: {
        // The top 53 bits of the hash form a fraction in [0, 1), which is then mapped onto o ± a.
        const double u = double(splitMix(s.seed * 0x100000001B3ull ^ n) >> 11) * 0x1.0p-53;
        return std::llround(o + a * (2 * u - 1));
    }
    }
    return 0;
}

void SimTarget::rollBack()
{
    // Restored newest first, so a byte written twice gets back its value from before the
    // transaction.
    for (auto it = m_journal.crbegin(); it != m_journal.crend(); ++it)
        m_file[it->first] = it->second;
    m_journal.clear();
    m_pointer = m_pointerAtStart;
    m_byteInRegister = 0;
    m_wroteData = false;
}
