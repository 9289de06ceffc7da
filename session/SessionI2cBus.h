#pragma once

#include "session/BridgeSession.h"
#include "session/I2cBus.h"

// The I²C rules' bus on a bridge session: segments go out as one session transaction each
// call, faults of the session become errno values. A long-lived server keeps the session's
// status-window text from growing without end.
class SessionI2cBus : public I2cBus
{
public:
    explicit SessionI2cBus(BridgeSession& session) : m_session(session) {}

    Result run(const QList<Segment>& segments) override;

    // The errno of a session error other than a missing ACK (those are per segment).
    static int errnoOf(const SessionError& error);

private:
    BridgeSession& m_session;
};
