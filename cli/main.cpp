/*
 * Entry point of taviro-cli. It moves device options written before the command to the end of the
 * command's arguments, and handles --help and --version itself. Anything else goes to the
 * sub-command whose name matches the first remaining argument, and main returns that command's
 * exit code.
 */
#include "cli/BurstCommand.h"
#include "cli/CheckCommand.h"
#include "cli/CliCommand.h"
#include "cli/CompileCommand.h"
#include "cli/ControlCommands.h"
#include "cli/ConvertCommand.h"
#include "cli/DevicesCommand.h"
#include "cli/MakeImageCommand.h"
#include "cli/RunCommand.h"
#include "cli/ScanCommand.h"
#include "cli/UpgradeCommand.h"

#include <QCoreApplication>

#include <array>

namespace {

// Every sub-command, in the order --help lists them.
// One entry per line, so that new commands merge cleanly.
// clang-format off
const std::array Commands = {
    BurstCommand,
    CheckCommand,
    CompileCommand,
    ConvertCommand,
    DevicesCommand,
    ListCommand,
    MakeImageCommand,
    PowerCommand,
    ResetCommand,
    RunCommand,
    ScanCommand,
    SpeedCommand,
    UpgradeCommand,
};
// clang-format on

void printHelp(QTextStream& s)
{
    // Each command adds its synopsis line and an indented summary under this header, in the order
    // of Commands.
    s << "usage: taviro-cli COMMAND [OPTIONS] [ARGS]\n"
         "       taviro-cli --help | --version\n\n"
         "Host tool for the USB HID I2C bridge, without a window.\n\n"
         "Commands:\n";
    for (const CliCommand& c : Commands)
        s << "  " << QString::fromLatin1(c.synopsis) << "\n      " << c.summary << "\n";
    s << "\nWith --simulate, --targets [SERIAL=]FILE puts the targets a description file gives on\n"
         "the simulated bus (docs/targets.md), for every bridge or the one with that serial.\n";
    s << "\nExit codes: 0 success, 1 failure (syntax error, no bridge, file error), 2 bad usage,\n"
         "3 some transaction was not acknowledged or timed out.\n";
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("taviro-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVIRO_VERSION));

    QStringList args = QCoreApplication::arguments().mid(1);
    // The device options may also stand before the command ("taviro-cli --simulate list");
    // they go to the command with the rest of its arguments.
    QStringList deviceOptions;
    // These are prefix tests, so "--simulate=2" and "--bridge=X" are taken as single tokens;
    // options written after the command name are left where they are.
    while (!args.isEmpty() && (args.first().startsWith(QLatin1String("--simulate")) ||
                               args.first().startsWith(QLatin1String("--targets")) ||
                               args.first().startsWith(QLatin1String("--bridge")))) {
        deviceOptions << args.takeFirst();
        // The separate-value forms also take the next argument: "--bridge SERIAL run a.iic" moves
        // both "--bridge" and "SERIAL".
        if ((deviceOptions.last() == QLatin1String("--bridge") ||
             deviceOptions.last() == QLatin1String("--targets")) &&
            !args.isEmpty())
            deviceOptions << args.takeFirst();
    }
    // If nothing is left, even after only device options, help goes to stderr and the exit is 2,
    // bad usage.
    if (args.isEmpty()) {
        printHelp(cli::err());
        return 2;
    }
    const QString first = args.takeFirst();
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        printHelp(cli::out());
        return 0;
    }
    if (first == QLatin1String("--version")) {
        cli::out() << "taviro-cli " << TAVIRO_VERSION << "\n";
        return 0;
    }
    // Names match exactly; "--bridge S run a.iic" calls run with ["a.iic", "--bridge", "S"].
    for (const CliCommand& c : Commands)
        if (first == QLatin1String(c.name))
            return c.run(args + deviceOptions);
    // Anything else, including an unknown leading option, is bad usage.
    cli::err() << "taviro-cli: unknown command or option '" << first << "'\n";
    printHelp(cli::err());
    return 2;
}
