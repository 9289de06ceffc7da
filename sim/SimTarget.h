#pragma once

#include "sim/TargetDescription.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <utility>

// A chip on the simulated bus, played from its description: a register file behind a pointer
// of 0-2 bytes that auto-increments, wraps at the file's end or, for writes, at a page; bits
// that writes leave alone; a write cycle after STOP during which the address is not
// acknowledged; value sources latched into their registers as a read reaches them; and SMBus
// packet error checking. Times are the simulator's milliseconds, passed in, so a test can set
// them. Not thread-safe: the firmware calls it under its own lock.
class SimTarget
{
public:
    SimTarget(TargetDescription description, quint32 nowMs);

    const TargetDescription& description() const { return m_d; }
    QByteArray contents() const { return m_file; }

    // The target's address was sent; false (not acknowledged) while it is busy. repeated:
    // a repeated START that continues this target's transaction.
    bool start(bool read, bool repeated, quint32 nowMs);
    // A written byte; false when it is not acknowledged. last: the final byte before STOP.
    bool write(quint8 byte, bool last);
    // The next byte the target sends. last: the final byte before STOP, the PEC if it has one.
    quint8 read(bool last, quint32 nowMs);
    // STOP, or the transaction went on to another target.
    void stop(quint32 nowMs);

    static quint8 crc8(quint8 crc, quint8 byte); // SMBus PEC: polynomial 0x07, no reflection

private:
    int registers() const { return m_d.size / m_d.registerBytes; }
    int offset() const { return int(m_pointer) * m_d.registerBytes + m_byteInRegister; }
    bool insideFile() const { return m_pointer < quint32(registers()); }
    void advanceRead();
    void advanceWrite();
    void latchSources(quint32 nowMs);
    qint64 sample(const TargetDescription::Source& s, quint64 n) const;
    void rollBack();

    TargetDescription m_d;
    QByteArray m_file;
    quint32 m_startMs;
    QList<quint64> m_reads; // per source: samples taken so far

    quint32 m_pointer = 0;
    int m_byteInRegister = 0;
    int m_pointerBytesDue = 0;
    quint32 m_pointerValue = 0;
    bool m_reading = false;
    bool m_entered = false; // the read's next byte is the first of a register it just reached
    bool m_wroteData = false;
    bool m_busy = false;
    quint32 m_busySinceMs = 0;

    quint8 m_crc = 0;
    // What a write with a wrong PEC takes back: the pointer at the transaction's start and
    // each byte it changed, oldest first.
    quint32 m_pointerAtStart = 0;
    QList<std::pair<int, char>> m_journal;
};
