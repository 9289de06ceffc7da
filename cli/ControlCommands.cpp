/*
 * Implements the list, power, speed and reset commands. Each one runs the shared parse(), which
 * handles help, device options and the count of positional arguments, then opens a CliSession,
 * waits for the bridge and issues a single request. For power and speed, confirmed() turns the
 * session error into an exit code and prints the state the bridge reports. list prints every
 * bridge with its firmware version, the selected bridge, and the state after a status refresh.
 */
#include "cli/ControlCommands.h"

#include "cli/CliSession.h"

#include <optional>

namespace {

const char* powerText(BridgeControl::PowerChoice power)
{
    // PowerExternal, and any value outside the listed enumerators, fall through to "External"
    // after the switch.
    switch (power) {
    case BridgeControl::Power5V:
        return "+5V";
    case BridgeControl::Power3V3:
        return "+3.3V";
    case BridgeControl::PowerExternal:
        break;
    }
    return "External";
}

const char* speedText(BridgeControl::SpeedItem speed)
{
    // Speed100K, and any value outside the listed enumerators, end up as "100K".
    switch (speed) {
    case BridgeControl::Speed400K:
        return "400K";
    case BridgeControl::Speed50K:
        return "50K";
    case BridgeControl::Speed100K:
        break;
    }
    return "100K";
}

// Parses the device options and expects exactly the given number of other arguments.
std::optional<int> parse(const CliCommand& command, QStringList& args, DeviceOptions& options,
                         int positional)
{
    // Help is checked before the device options are parsed, so it works even when other arguments
    // are invalid. The caller exits with 0.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        cli::out() << "usage: taviro-cli " << command.synopsis << "\n" << command.summary << "\n";
        cli::out().flush();
        return 0;
    }
    QString error;
    if (!options.parse(args, &error))
        return cli::usageError(command, error);
    // Any argument starting with '-' that is still there after the device options were taken is
    // unknown to these commands.
    for (const QString& arg : args)
        if (arg.startsWith(u'-'))
            return cli::usageError(command, QStringLiteral("unknown option '%1'").arg(arg));
    // For example, with one positional argument expected, an empty list reports "missing
    // argument", and {"5v", "x"} reports "unexpected 'x'", naming the last argument.
    if (args.size() != positional)
        return cli::usageError(command, args.size() < positional
                                            ? QStringLiteral("missing argument")
                                            : QStringLiteral("unexpected '%1'").arg(args.last()));
    return std::nullopt;
}

void printState(const BridgeSession& session)
{
    cli::out() << "target power: " << session.powerText() << "\n"
               << "power source: " << powerText(session.power()) << "\n"
               << "bus speed: " << speedText(session.speed()) << "\n";
    cli::out().flush();
}

int noReply()
{
    cli::out().flush();
    cli::err() << "taviro-cli: the bridge does not answer\n";
    cli::err().flush();
    return 1;
}

// The end of a bridge command confirmed by the status reply after it.
int confirmed(CliSession& cli, const SessionError& error)
{
    // Removal is checked first so that it gets its own message rather than the generic no-reply
    // one.
    if (error.kind == SessionError::Kind::BridgeRemoved)
        return cli.bridgeRemoved();
    // Unsupported is the only error treated as a reply that arrived: the reported state is
    // printed, then the exit code is 1.
    if (error && error.kind != SessionError::Kind::Unsupported)
        return noReply();
    printState(cli.session());
    if (error) {
        cli::err() << "taviro-cli: the bridge reports another setting\n";
        cli::err().flush();
        return 1;
    }
    return 0;
}

} // namespace

int runListCommand(const QStringList& arguments)
{
    QStringList args = arguments;
    DeviceOptions options;
    if (const std::optional<int> code = parse(ListCommand, args, options, 0))
        return *code;
    CliSession cli(options);
    if (!cli.waitForBridge(2000))
        return 1;
    // Versions are queried after the bridge wait, so each entry can show the firmware version when
    // it is known.
    cli.hub().learnVersions(2000);
    for (const BridgeInfo& b : cli.hub().bridges())
        cli::out() << BridgeList::entryTextOf(b.serial, b.versionKnown, b.firmwareMajor,
                                              b.firmwareMinor)
                   << "\n";
    cli::out() << "selected: " << cli.session().connectionText() << "\n";
    // A SessionError tests true when it holds an error, so only a failed refresh takes this
    // branch.
    if (const SessionError e = cli.session().refreshStatus())
        return e.kind == SessionError::Kind::BridgeRemoved ? cli.bridgeRemoved() : noReply();
    printState(cli.session());
    return 0;
}

int runPowerCommand(const QStringList& arguments)
{
    QStringList args = arguments;
    DeviceOptions options;
    if (const std::optional<int> code = parse(PowerCommand, args, options, 1))
        return *code;
    // Lowercased, so 5V, EXT and 3V3 are accepted as well.
    const QString choice = args.first().toLower();
    BridgeControl::PowerChoice power;
    if (choice == u"ext")
        power = BridgeControl::PowerExternal;
    else if (choice == u"5v")
        power = BridgeControl::Power5V;
    else if (choice == u"3v3")
        power = BridgeControl::Power3V3;
    else
        return cli::usageError(PowerCommand, QStringLiteral("power is ext, 5v or 3v3"));
    CliSession cli(options);
    if (!cli.waitForBridge())
        return 1;
    return confirmed(cli, cli.session().setPower(power));
}

int runSpeedCommand(const QStringList& arguments)
{
    QStringList args = arguments;
    DeviceOptions options;
    if (const std::optional<int> code = parse(SpeedCommand, args, options, 1))
        return *code;
    // No lowercasing is needed here, since the accepted values are digits only.
    const QString choice = args.first();
    BridgeControl::SpeedItem speed;
    if (choice == u"400")
        speed = BridgeControl::Speed400K;
    else if (choice == u"100")
        speed = BridgeControl::Speed100K;
    else if (choice == u"50")
        speed = BridgeControl::Speed50K;
    else
        return cli::usageError(SpeedCommand, QStringLiteral("speed is 400, 100 or 50"));
    CliSession cli(options);
    if (!cli.waitForBridge())
        return 1;
    return confirmed(cli, cli.session().setSpeed(speed));
}

int runResetCommand(const QStringList& arguments)
{
    QStringList args = arguments;
    DeviceOptions options;
    if (const std::optional<int> code = parse(ResetCommand, args, options, 0))
        return *code;
    CliSession cli(options);
    if (!cli.waitForBridge())
        return 1;
    const SessionError e = cli.session().reset();
    // Status lines from the reset are printed before its result is checked, including when it
    // failed.
    cli.flushStatus();
    if (e.kind == SessionError::Kind::BridgeRemoved)
        return cli.bridgeRemoved();
    if (e)
        return noReply();
    printState(cli.session());
    return 0;
}
