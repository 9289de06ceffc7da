#pragma once

#include "app/DeviceOptions.h"
#include "cli/TerminalUiPort.h"
#include "session/BridgeHub.h"
#include "session/BridgeSession.h"

#include <QObject>

#include <functional>
#include <memory>

// A bridge session behind a command that talks to bridges: the platform chosen by the device
// options, the hub over it, a session on the bridge asked for, and the terminal as the UI
// port. Status-window lines are printed on stdout as each one is completed.
class CliSession : public QObject
{
    Q_OBJECT

public:
    explicit CliSession(const DeviceOptions& options);
    ~CliSession() override;

    BridgeHub& hub() { return *m_hub; }
    BridgeSession& session() { return *m_session; }
    TerminalUiPort& ui() { return m_ui; }

    // Waits until the bridges are listed and the session's bridge has reported its version (at
    // most deadlineMs). False, with the reason on stderr, when there is none.
    bool waitForBridge(int deadlineMs = 3000);

    // Prints the status lines not printed yet (the last one too, complete or not).
    void flushStatus();

    // The run ended because the session's bridge went away: says which one on stderr. Returns
    // the exit code of a failed run.
    int bridgeRemoved();

    // Text printed after a status line (by its index), e.g. its time; empty: nothing.
    std::function<QString(int statusLine)> lineSuffix;

    // SIGINT once: onInterrupt; twice: exit(130).
    std::function<void()> onInterrupt;

    // Where the commands' platform comes from: the device options' choice, unless a test
    // gives bridges of its own (to take them away while a command runs). Empty: the default.
    using PlatformFactory = std::function<std::unique_ptr<HidPlatform>(const DeviceOptions&)>;
    static void setPlatformFactory(PlatformFactory factory);

private:
    void printLines(int upTo);
    void interrupted();

    DeviceOptions m_options;
    std::unique_ptr<HidPlatform> m_platform;
    TerminalUiPort m_ui;
    std::unique_ptr<BridgeHub> m_hub;
    std::unique_ptr<BridgeSession> m_session;
    int m_printed = 0;
    int m_interrupts = 0;
};
