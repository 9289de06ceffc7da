/*
 * Serves one bridge as a Linux I²C adapter node. It reads --number and the device options, checks
 * that CUSE is usable before opening anything, finds the bridge, opens a session on it and starts
 * an I2cDevServer on that session's bus. The event loop then runs until one of three things
 * happens: a signal arrives, the kernel ends the device, or the bridge is removed. Once the node
 * exists, its path is printed on stdout. After a removal the server fails requests, and the
 * program exits when no files are open or when a grace timer runs out, whichever comes first.
 */
#include "app/DeviceOptions.h"
#include "i2cdev/I2cDevServer.h"
#include "session/BridgeHub.h"
#include "session/BridgeSession.h"
#include "session/SessionI2cBus.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// How long open files get ENODEV after the bridge went away before the node goes.
constexpr int GoneGraceMs = 2000;

int signalPipe[2] = {-1, -1};

// The handler only writes one byte to the pipe, since write is async-signal-safe and Qt calls are
// not; the notifier on the read end then exits the event loop.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

QTextStream& err()
{
    static QTextStream s(stderr);
    return s;
}

int fail(const QString& message, int code = 1)
{
    err() << "taviro-i2c-dev: " << message << "\n";
    err().flush();
    return code;
}

const char* const Usage =
    "usage: taviro-i2c-dev [--bridge SERIAL | --simulate [--targets FILE]] [--number N]\n"
    "Serves one bridge as the Linux I2C adapter /dev/i2c-N (default: the first free number\n"
    "from 20) until interrupted or until the bridge goes away.\n";

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::fputs(Usage, stdout);
        return 0;
    }
    int number = -1;
    // --number is taken out before DeviceOptions parses, because neither that parser nor the
    // leftover check below knows it; for "--number 21 --simulate", number becomes 21 and args
    // keeps "--simulate".
    const int at = int(args.indexOf(QLatin1String("--number")));
    if (at >= 0) {
        bool ok = false;
        // A trailing --number with no value leaves ok false, so it fails with exit code 2 just
        // like a non-number or a negative one.
        number = at + 1 < args.size() ? args[at + 1].toInt(&ok) : -1;
        if (!ok || number < 0)
            return fail(QStringLiteral("--number takes a number from 0 up\n") +
                            QString::fromLatin1(Usage).trimmed(),
                        2);
        args.remove(at, 2);
    }
    DeviceOptions options;
    QString error;
    if (!options.parse(args, &error))
        return fail(error, 2);
    // Anything DeviceOptions did not consume is reported as unknown, naming only the first such
    // argument.
    if (!args.isEmpty())
        return fail(QStringLiteral("unknown argument '%1'\n").arg(args.first()) +
                        QString::fromLatin1(Usage).trimmed(),
                    2);

    // Before anything is opened: the adapter cannot exist without CUSE.
    if (const QString problem = I2cDevServer::cuseProblem(); !problem.isEmpty())
        return fail(problem);

    const std::unique_ptr<HidPlatform> platform = options.createPlatform();
    BridgeHub hub(*platform);
    // Waits for enumeration first so that the emptiness and serial checks below see every attached
    // bridge.
    hub.waitForEnumeration();
    if (hub.bridges().isEmpty())
        return fail(QStringLiteral("no bridge found"));
    if (!options.bridgeSerial().isEmpty() && hub.indexOf(options.bridgeSerial()) < 0)
        return fail(
            QStringLiteral("no bridge with serial number '%1'").arg(options.bridgeSerial()));
    BridgeSession session(hub, options.bridgeSerial());
    session.waitReady();
    if (!session.connected())
        return fail(QStringLiteral("the bridge cannot be opened"));
    SessionI2cBus bus(session);

    I2cDevServer server(bus);
    if (number < 0)
        number = I2cDevServer::firstFreeNumber();
    if (!server.start(number, &error))
        return fail(error);

    // If the pipe cannot be made, no handlers are installed and the signals keep their default
    // action.
    if (::pipe(signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&] { app.exit(0); });
        for (const int sig : {SIGINT, SIGTERM, SIGHUP})
            std::signal(sig, onSignal);
    }
    // Both connections to ready are made only after start() returns, which relies on ready coming
    // later from the event loop, as the header says.
    QObject::connect(&server, &I2cDevServer::ready, &app, [&] {
        std::printf("%s\n", qPrintable(server.path()));
        std::fflush(stdout);
    });
    bool created = false;
    // created separates a node the kernel refused, where ended comes without ready, from a channel
    // that closed after the node existed.
    QObject::connect(&server, &I2cDevServer::ready, &app, [&] { created = true; });
    QObject::connect(&server, &I2cDevServer::ended, &app, [&] {
        if (!created)
            fail(
                QStringLiteral("the kernel refused %1 (is the number in use?)").arg(server.path()));
        app.exit(1);
    });

    // The bridge went away: calls fail with ENODEV until the files are closed (or for a
    // moment), then the node goes and the program ends.
    QTimer grace;
    // On removal, calls fail with ENODEV, the grace timer starts, and a 20 ms poll exits as soon
    // as openFiles() reaches zero.
    QObject::connect(&session, &BridgeSession::bridgeRemoved, &app, [&] {
        server.setGone();
        fail(QStringLiteral("the bridge %1 was removed").arg(session.serial()));
        grace.start(GoneGraceMs);
        // The poll timer is parented to app, so it is deleted with the application.
        QTimer* poll = new QTimer(&app);
        QObject::connect(poll, &QTimer::timeout, &app, [&] {
            if (server.openFiles() == 0)
                app.exit(1);
        });
        poll->start(20);
    });
    QObject::connect(&grace, &QTimer::timeout, &app, [&] { app.exit(1); });
    return app.exec();
}
