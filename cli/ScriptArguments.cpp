/*
 * Parses the shared script options of a sub-command and loads its script. parse walks the
 * arguments once, collecting positionals, --settings and --var definitions. It then reads variable
 * definitions from a settings file and lays the --var ones over them. load calls parse and then
 * reads the script file, or standard input, into lines. Each returns an exit code when the command
 * must stop.
 */
#include "cli/ScriptArguments.h"

#include "cli/CliCommand.h"
#include "cli/VarOption.h"
#include "data/DataSettings.h"
#include "data/StartupSettings.h"
#include "script/ScriptLines.h"

#include <QFile>

std::optional<int> ScriptArguments::parse(const CliCommand& command, const QStringList& args)
{
    int declared = 0;
    VariableDefinitions declaredVariables;
    QString settingsPath;
    QStringList positional;
    bool optionsDone = false;
    for (qsizetype i = 0; i < args.size();) {
        const QString& arg = args[i];
        // After "--" every argument is positional, and a lone "-" (standard input) is positional
        // too, so "run -- -x" takes "-x" as the script name.
        if (optionsDone || arg == u"-" || !arg.startsWith(u'-')) {
            positional.append(arg);
            ++i;
            continue;
        }
        if (arg == u"--") {
            optionsDone = true;
            ++i;
            continue;
        }
        // Help goes to standard output with exit code 0, and ends the parse wherever it stands
        // among the arguments.
        if (arg == u"--help" || arg == u"-h") {
            cli::out() << "usage: taviro-cli " << command.synopsis << "\n"
                       << command.summary << "\n\n";
            if (takesScript)
                cli::out() << "  SCRIPT             command script file, - for standard input\n";
            cli::out()
                << "  --settings FILE    variable definitions from this settings file\n"
                << "                     (default: the script's own NAME.ini beside it, else\n"
                << "                     the start-up settings file, taviro.INI)\n"
                << VarOption::Help;
            cli::out().flush();
            return 0;
        }
        if (arg == u"--settings" || arg.startsWith(u"--settings=")) {
            if (arg.startsWith(u"--settings=")) {
                // 11 is the length of "--settings=", so "--settings=a.ini" gives "a.ini"; a bare
                // --settings at the end of args leaves the path empty and is rejected below.
                settingsPath = arg.mid(11);
            } else if (i + 1 < args.size()) {
                settingsPath = args[++i];
            }
            ++i;
            if (settingsPath.isEmpty())
                return cli::usageError(command, QStringLiteral("--settings needs a file name"));
            continue;
        }
        QString error;
        if (!VarOption::take(args, i, declaredVariables, declared, error))
            return cli::usageError(command, QStringLiteral("unknown option '%1'").arg(arg));
        if (!error.isEmpty())
            return cli::usageError(command, error);
    }
    // A command without a script accepts no positional, and one with a script needs exactly one;
    // fileKind names the file in the message.
    if (!takesScript && !positional.isEmpty())
        return cli::usageError(command, QStringLiteral("unexpected '%1'").arg(positional.first()));
    if (takesScript && positional.isEmpty())
        return cli::usageError(command, QStringLiteral("no %1 given").arg(fileKind));
    if (positional.size() > 1)
        return cli::usageError(
            command, QStringLiteral("one %1 only, got '%2'").arg(fileKind, positional[1]));
    if (takesScript)
        path = positional.first();

    // The settings file gives the definitions; every --var then replaces variable 1, 2, ...
    // Without --settings, a script's own settings file beside it (demo.iic: demo.ini) comes
    // before the start-up settings file, so a script can travel with its variables.
    if (settingsPath.isEmpty()) {
        // For "-" or an empty path the companion lookup gives nothing and the start-up file is
        // used; a default file that cannot be read is not an error here, and the definitions then
        // keep readStartup's defaults.
        const QString companion = DataSettings::scriptSettingsFile(path);
        DataSettings::readStartupFile(
            !companion.isEmpty()
                ? companion
                : StartupSettings::defaultLocation(QStringLiteral("taviro")).readPath,
            variables);
    } else if (!DataSettings::readStartupFile(settingsPath, variables)) {
        // Standard output is flushed first so the error message lands after anything already
        // printed.
        cli::out().flush();
        cli::err() << "taviro-cli: cannot read settings file '" << settingsPath << "'\n";
        cli::err().flush();
        return 1;
    }
    // With two --var options, entries 0 and 1 are overwritten and the rest keep what the settings
    // file gave.
    for (int v = 0; v < declared; ++v) {
        variables.DataVars[v] = declaredVariables.DataVars[v];
        variables.Names[v] = declaredVariables.Names[v];
    }
    return std::nullopt;
}

std::optional<int> ScriptArguments::load(const CliCommand& command, const QStringList& args)
{
    if (const std::optional<int> exitCode = parse(command, args))
        return exitCode;
    QFile file;
    bool opened = false;
    // "-" reads the script from standard input instead of from a file named "-".
    if (path == u"-") {
        opened = file.open(stdin, QIODevice::ReadOnly);
    } else {
        file.setFileName(path);
        opened = file.open(QIODevice::ReadOnly);
    }
    QByteArray bytes;
    if (opened)
        bytes = file.readAll();
    // A read error after a successful open is reported the same way as a failed open, with the
    // file's error string.
    if (!opened || file.error() != QFileDevice::NoError) {
        cli::out().flush();
        cli::err() << "taviro-cli: cannot read script '" << path << "': " << file.errorString()
                   << "\n";
        cli::err().flush();
        return 1;
    }
    lines = decodeScriptFile(bytes);
    return std::nullopt;
}
