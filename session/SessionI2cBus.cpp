/*
 * Adapts I2cBus to a BridgeSession: run copies each bus segment into the session's own Segment
 * type, runs them as one session transaction, clears the status window, and copies per-segment
 * ACKs, read bytes and time-outs back. errnoOf turns the session's error into the result's fault.
 */
#include "SessionI2cBus.h"

#include <cerrno>

int SessionI2cBus::errnoOf(const SessionError& error)
{
    switch (error.kind) {
    case SessionError::Kind::None:
    // A missing ACK is not a call fault: I2cTransfer::faultOf finds it in the segments' ACKs and
    // reports ENXIO or EREMOTEIO.
    case SessionError::Kind::NotAcknowledged:
        return 0;
    case SessionError::Kind::Timeout:
        return ETIMEDOUT;
    case SessionError::Kind::BridgeRemoved:
    case SessionError::Kind::NoBridge:
        return ENODEV;
    case SessionError::Kind::AccessDenied:
        return EACCES;
    case SessionError::Kind::Busy:
        return EBUSY;
    case SessionError::Kind::Unsupported:
        return EOPNOTSUPP;
    case SessionError::Kind::Interrupted:
        return EINTR;
    default:
        return EIO;
    }
}

I2cBus::Result SessionI2cBus::run(const QList<Segment>& segments)
{
    // Unqualified Segment here is I2cBus::Segment; ::Segment is the session's type.
    QList<::Segment> out;
    for (const Segment& s : segments) {
        ::Segment t;
        t.begin = s.begin == Segment::Begin::Start           ? ::Segment::Begin::Start
                  : s.begin == Segment::Begin::RepeatedStart ? ::Segment::Begin::RepeatedStart
                                                             : ::Segment::Begin::Continue;
        t.address = s.address;
        t.read = s.read;
        t.data = s.data;
        t.readCount = s.readCount;
        t.stop = s.stop;
        out << t;
    }
    SessionError error;
    const LineResult line = m_session.transaction(out, &error);
    // Only the last transaction's text would ever be looked at.
    m_session.statusWindow().clear();

    Result r;
    r.fault = errnoOf(error);
    // An exchange cut off by an unplug times out before the removal is seen.
    if (r.fault == ETIMEDOUT && !m_session.connected())
        r.fault = ENODEV;
    for (const ::SegmentResult& s : line.segments) {
        SegmentResult piece;
        piece.addressAck = s.addressAck;
        piece.writeAcks = s.writeAcks;
        piece.bytesRead = s.bytesRead;
        piece.timedOut = s.timedOut;
        r.segments << piece;
    }
    return r;
}
