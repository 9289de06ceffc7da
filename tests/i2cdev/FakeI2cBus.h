#pragma once

#include "session/I2cBus.h"

#include <QMap>
#include <QStringList>

#include <array>
#include <cerrno>

// A bus with register-file targets (a one-byte pointer that a write sets and that reads and
// writes advance), a log of every segment in the bus's own notation, and faults on demand.
class FakeI2cBus : public I2cBus
{
public:
    struct Target
    {
        std::array<quint8, 256> memory{};
        quint8 pointer = 0;
        int nackFromByte = -1; // written bytes from this index on get no ACK
        QByteArray replies;    // when set, reads take these bytes in turn instead
    };

    QMap<quint8, Target> targets;
    QStringList log;      // "S 50 W 10 20", "R 50 r2", "C r3 P"...
    int fault = 0;        // the next runs fail with this errno
    bool timeOut = false; // every segment times out
    int runs = 0;

    Result run(const QList<Segment>& segments) override
    {
        ++runs;
        Result r;
        r.fault = fault;
        if (fault)
            return r;
        for (const Segment& s : segments) {
            SegmentResult out;
            QString line;
            if (s.begin != Segment::Begin::Continue) {
                line = QStringLiteral("%1 %2 ")
                           .arg(s.begin == Segment::Begin::Start ? "S" : "R")
                           .arg(s.address, 2, 16, QLatin1Char('0'));
                m_current = targets.contains(s.address) ? &targets[s.address] : nullptr;
                m_written = 0;
                out.addressAck = m_current != nullptr;
            } else {
                line = QStringLiteral("C ");
            }
            if (s.read) {
                line += QStringLiteral("r%1").arg(s.readCount);
                for (int i = 0; i < s.readCount; ++i)
                    out.bytesRead.append(char(m_current ? readByte() : 0xFF));
            } else {
                line += QStringLiteral("W");
                for (const char c : s.data) {
                    line += QStringLiteral(" %1").arg(quint8(c), 2, 16, QLatin1Char('0'));
                    out.writeAcks << (m_current && writeByte(quint8(c)));
                }
            }
            if (s.stop)
                line += QStringLiteral(" P");
            out.timedOut = timeOut;
            log << line;
            r.segments << out;
        }
        return r;
    }

private:
    quint8 readByte()
    {
        if (!m_current->replies.isEmpty()) {
            const quint8 b = quint8(m_current->replies.at(0));
            m_current->replies.remove(0, 1);
            return b;
        }
        return m_current->memory[m_current->pointer++];
    }
    bool writeByte(quint8 b)
    {
        const int index = m_written++;
        if (m_current->nackFromByte >= 0 && index >= m_current->nackFromByte)
            return false;
        if (index == 0)
            m_current->pointer = b;
        else
            m_current->memory[m_current->pointer++] = b;
        return true;
    }

    Target* m_current = nullptr;
    int m_written = 0;
};
