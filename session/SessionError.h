#pragma once

#include <QString>
#include <QtGlobal>

// What went wrong in a session operation, as a value: the kind decides how a caller reacts
// (a Python caller maps it to an exception), the message is for people.
struct SessionError
{
    enum class Kind {
        None,
        Syntax,          // a script line does not compile: line, column
        NotAcknowledged, // an address or data byte got no ACK: segment, byte, address
        Timeout,         // the bridge did not answer an exchange in time
        BridgeRemoved,   // the session's bridge went away
        NoBridge,        // no bridge (with the serial asked for) is attached
        AccessDenied,    // the bridge's device cannot be opened for reading and writing
        Busy,            // another operation of this session runs, or another session holds it
        Unsupported,     // the bridge cannot do what was asked
        Interrupted,     // the caller's interrupt check ended the operation
        File,            // a file could not be read or written
        Refused,         // the firmware upgrade refused the file or the bridge's version
        Failed,          // the operation ended without its result (upgrade, burst start)
    };

    Kind kind = Kind::None;
    QString message;
    int line = 0;       // Syntax, NotAcknowledged: 1-based line of the script (0: none)
    int column = 0;     // Syntax: 0-based column
    int segment = -1;   // NotAcknowledged: 0-based segment of the transaction
    int byte = -1;      // NotAcknowledged: 0-based data byte of the segment; -1 the address
    quint8 address = 0; // NotAcknowledged: 7-bit address of the segment

    explicit operator bool() const { return kind != Kind::None; }

    static SessionError make(Kind kind, const QString& message)
    {
        SessionError e;
        e.kind = kind;
        e.message = message;
        return e;
    }
};
