/*
 * Builds the platform (from a test factory if one is set, otherwise from the device options), then
 * the hub and the session for a CLI command. It prints the session's status-window lines to stdout
 * as they complete. SIGINT reaches the Qt event loop through a pipe: the handler writes one byte,
 * a socket notifier reads it and calls interrupted(). interrupted() runs onInterrupt the first
 * time and exits the process the second time.
 */
#include "cli/CliSession.h"

#include "cli/CliCommand.h"

#include <QSocketNotifier>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {
// Read and write ends of the signal pipe. They stay -1 until the first CliSession creates the
// pipe.
int interruptPipe[2] = {-1, -1};

CliSession::PlatformFactory& platformFactory()
{
    // A function-local static, so the factory exists before any constructor reads it, whatever the
    // order of static initialisation.
    static CliSession::PlatformFactory factory;
    return factory;
}

void onSigint(int)
{
    const char c = 1;
    // Only write() is called in the handler, because it is async-signal-safe. The result is
    // ignored, since a full pipe already holds a pending byte that the notifier will see.
    [[maybe_unused]] const ssize_t n = ::write(interruptPipe[1], &c, 1);
}
} // namespace

void CliSession::setPlatformFactory(PlatformFactory factory)
{
    platformFactory() = std::move(factory);
}

CliSession::CliSession(const DeviceOptions& options)
    : m_options(options),
      m_platform(platformFactory() ? platformFactory()(options) : options.createPlatform())
{
    m_hub = std::make_unique<BridgeHub>(*m_platform);
    m_session = std::make_unique<BridgeSession>(*m_hub, options.bridgeSerial(), &m_ui);
    MemoryStatusWindow& status = m_session->statusWindow();
    // A line is complete once the next one is added, except the line a Send still fills.
    connect(&status, &MemoryStatusWindow::lineAdded, this, [this](int index) {
        const int open = m_session->openStatusLine();
        printLines(open >= 0 ? qMin(index, open) : index);
    });
    connect(m_session.get(), &BridgeSession::statusLinesCompleted, this, &CliSession::flushStatus);
    // Once the window is cleared its numbering starts over, so the count of printed lines has to
    // start over as well.
    connect(&status, &MemoryStatusWindow::cleared, this, [this] { m_printed = 0; });

    // The pipe, notifier and handler are set up once per process, by the first session that
    // manages to create the pipe.
    if (interruptPipe[0] < 0 && ::pipe(interruptPipe) == 0) {
        auto* notifier = new QSocketNotifier(interruptPipe[0], QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            char c;
            [[maybe_unused]] const ssize_t n = ::read(interruptPipe[0], &c, 1);
            interrupted();
        });
        std::signal(SIGINT, onSigint);
    }
}

CliSession::~CliSession()
{
    // SIGINT goes back to its default action before the session it would act on is destroyed.
    std::signal(SIGINT, SIG_DFL);
    // The session is released before the hub it was built on. The hub is released before the
    // platform member, which is destroyed after this body.
    m_session.reset();
    m_hub.reset();
}

void CliSession::interrupted()
{
    // The second interrupt flushes output and calls _Exit, which skips destructors and atexit
    // handlers. 130 is the shell convention of 128 plus SIGINT's number 2.
    if (++m_interrupts > 1) {
        flushStatus();
        cli::out().flush();
        std::_Exit(130);
    }
    if (onInterrupt)
        onInterrupt();
}

bool CliSession::waitForBridge(int deadlineMs)
{
    m_hub->waitForEnumeration(deadlineMs);
    const QList<BridgeInfo> bridges = m_hub->bridges();
    if (bridges.isEmpty()) {
        cli::out().flush();
        cli::err() << "taviro-cli: no bridge found\n";
        cli::err().flush();
        return false;
    }
    if (!m_options.bridgeSerial().isEmpty() && m_hub->indexOf(m_options.bridgeSerial()) < 0) {
        QStringList serials;
        for (const BridgeInfo& b : bridges)
            serials << b.serial;
        cli::out().flush();
        cli::err() << "taviro-cli: no bridge with serial number '" << m_options.bridgeSerial()
                   << "'; present: " << serials.join(QStringLiteral(", ")) << "\n";
        cli::err().flush();
        return false;
    }
    // A bridge that never answers its version query is still the one to use.
    m_session->waitReady(deadlineMs);
    return m_session->connected();
}

int CliSession::bridgeRemoved()
{
    flushStatus();
    cli::err() << "taviro-cli: the bridge " << m_session->serial() << " was removed\n";
    cli::err().flush();
    return 1;
}

void CliSession::printLines(int upTo)
{
    const QStringList lines = m_session->statusWindow().lines();
    // m_printed persists between calls, so each line is printed only once. upTo is also capped at
    // the window's current size.
    for (; m_printed < upTo && m_printed < lines.size(); ++m_printed)
        cli::out() << lines[m_printed] << (lineSuffix ? lineSuffix(m_printed) : QString()) << "\n";
    cli::out().flush();
}

void CliSession::flushStatus()
{
    printLines(m_session->statusWindow().lineCount());
}
