/*
 * Runs the burst command. It takes the device options, then this command's own options, then the
 * script arguments out of the argument list, in that order, each step removing what it uses. A
 * CliSession supplies the bridge, and BridgeSession::burst captures the chosen script line into
 * the output file until a record count or a time limit is reached. The summary is printed
 * afterwards, with the captured lines in hex and the decoded values as CSV when asked for. The
 * final exit code is 1 when records were lost or the capture reported an unsupported or file
 * failure.
 */
#include "cli/BurstCommand.h"

#include "cli/CliSession.h"
#include "cli/CsvWriter.h"
#include "cli/ScriptArguments.h"
#include "script/FileTabLines.h"

#include <QFileInfo>

#include <cmath>
#include <optional>

namespace {

// Zero or empty marks an option that was not given, and the checks after parsing depend on that.
struct BurstOptions
{
    int line = 0; // 1-based
    QString outPath;
    qint64 records = 0; // 0: not given
    double seconds = 0; // 0: not given
    bool hex = false;
    QString csvPath;
};

// The longest --seconds: what a pump deadline in milliseconds can hold.
constexpr double MaxSeconds = 2'000'000.0;

// Takes the command's own options out of args; the rest goes to the script arguments.
std::optional<int> takeBurstOptions(QStringList& args, BurstOptions& burst)
{
    auto value = [&](qsizetype i, const QString& name, QString& out) {
        return cli::takeValue(args, i, name, out);
    };
    const auto usage = [](const QString& message) {
        return cli::usageError(BurstCommand, message);
    };
    // Only unmatched arguments advance i. --hex is removed in place, so the argument after it is
    // examined at the same index. Whatever is left unmatched stays in args for the script
    // arguments.
    for (qsizetype i = 0; i < args.size();) {
        QString text;
        bool ok = false;
        if (args[i] == u"--hex") {
            burst.hex = true;
            args.removeAt(i);
        } else if (value(i, QStringLiteral("--line"), text)) {
            // A failed conversion clears ok, and 0 or a negative number is rejected, so 0 keeps
            // meaning "not given" for the required check below.
            burst.line = text.toInt(&ok);
            if (!ok || burst.line < 1)
                return usage(QStringLiteral("--line takes a line number from 1"));
        } else if (value(i, QStringLiteral("--out"), text)) {
            if (text.isEmpty())
                return usage(QStringLiteral("--out needs a file name"));
            burst.outPath = text;
        } else if (value(i, QStringLiteral("--records"), text)) {
            // As with --line, 0 is kept for "not given", so that the either-or check can tell the
            // limits apart.
            burst.records = text.toLongLong(&ok);
            if (!ok || burst.records < 1)
                return usage(QStringLiteral("--records takes a number from 1"));
        } else if (value(i, QStringLiteral("--seconds"), text)) {
            burst.seconds = text.toDouble(&ok);
            // The upper bound keeps the later conversion to milliseconds within an int: 2,000,000
            // s gives 2,000,000,000 ms, below 2,147,483,647. NaN and infinity fail isfinite before
            // the range is compared.
            if (!ok || !std::isfinite(burst.seconds) || burst.seconds <= 0 ||
                burst.seconds > MaxSeconds)
                return usage(QStringLiteral("--seconds takes a time above 0"));
        } else if (value(i, QStringLiteral("--csv"), text)) {
            if (text.isEmpty())
                return usage(QStringLiteral("--csv needs a file name"));
            burst.csvPath = text;
        } else {
            ++i;
        }
    }
    // This is checked before the required options, so --help alone does not fail on a missing
    // --line or --out.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h")))
        return std::nullopt; // the script arguments print the help
    if (burst.line == 0)
        return usage(QStringLiteral("--line is required"));
    if (burst.outPath.isEmpty())
        return usage(QStringLiteral("--out is required"));
    // The file-name label "none" switches burst capture off.
    if (QFileInfo(burst.outPath).fileName() == u"none")
        return usage(QStringLiteral("a capture file named 'none' turns burst capture off"));
    // Exactly one limit must be set, because both zero or both positive make the two sides equal.
    // For example, --records 100 alone compares true with false and is accepted.
    if ((burst.records > 0) == (burst.seconds > 0))
        return usage(QStringLiteral("give either --records or --seconds"));
    // nullopt tells the caller to go on; any int returned is the exit code of a usage error.
    return std::nullopt;
}

// The decoded values of the read-back, one row per record: its X and the active variables.
bool writeCsv(CsvWriter& csv, const BridgeSession& session)
{
    // rows is the length of the longest series among active variables, so every captured sample
    // gets a row even when the series differ in length.
    qsizetype rows = 0;
    for (int i = 0; i < VariableDefinitions::Count; ++i)
        if (session.variables().DataVars[size_t(i)].Active)
            rows = qMax(rows, session.capturedSeries(i).count());
    for (qsizetype j = 0; j < rows; ++j) {
        CaptureState::Sample sample;
        // Each active series that still has a row j sets x, and the last one wins. A variable
        // whose series is shorter, or that is inactive, leaves its y at the Sample's default.
        for (int i = 0; i < VariableDefinitions::Count; ++i) {
            const ChartSeries& s = session.capturedSeries(i);
            if (!session.variables().DataVars[size_t(i)].Active || j >= s.count())
                continue;
            sample.x = s.x(j);
            sample.y[size_t(i)] = s.y(j);
        }
        if (!csv.add(sample, false))
            return false;
    }
    // The write succeeds only if the final flush does too.
    return csv.flush();
}

} // namespace

int runBurstCommand(const QStringList& arguments)
{
    QStringList args = arguments;
    // Device options come out of args first, so the list that follows holds only burst and script
    // arguments.
    DeviceOptions device;
    QString error;
    if (!device.parse(args, &error))
        return cli::usageError(BurstCommand, error);
    BurstOptions burst;
    if (const std::optional<int> code = takeBurstOptions(args, burst))
        return *code;
    ScriptArguments script;
    if (const std::optional<int> code = script.load(BurstCommand, args))
        return *code;
    if (burst.line > script.lines.size())
        return cli::usageError(BurstCommand,
                               QStringLiteral("the script has %1 lines").arg(script.lines.size()));

    CliSession cli(device);
    BridgeSession& session = cli.session();
    // The variables are set before the bridge wait, because csv.open below takes its columns from
    // the session's variables.
    session.setVariables(script.variables);
    if (!cli.waitForBridge())
        return 1;
    CsvWriter csv;
    // The CSV is opened before the capture, so an unwritable path stops the command before any
    // bridge traffic.
    if (!burst.csvPath.isEmpty() && !csv.open(burst.csvPath, session.variables()))
        return cli::fileError(QStringLiteral("write"), burst.csvPath, csv.errorString());

    // The first Ctrl+C asks the session to end the capture. A second one makes CliSession exit at
    // once.
    cli.onInterrupt = [&] { session.interrupt(); };
    SessionError failure;
    // The line is made 0-based, and seconds are rounded to whole milliseconds: 1.5 s becomes 1500.
    // The time limit is 0 when --records was the one given.
    const BridgeSession::BurstResult result =
        session.burst(script.lines, burst.line - 1, burst.outPath, burst.records,
                      burst.seconds > 0 ? int(std::lround(burst.seconds * 1000)) : 0, &failure);
    // Pending status lines are printed before any error message, so stdout and stderr appear in
    // order.
    cli.flushStatus();
    if (failure.kind == SessionError::Kind::BridgeRemoved)
        return cli.bridgeRemoved();
    if (result.summary.isEmpty()) {
        // The capture did not start. A syntax error or a file error has said so already.
        if (failure.kind == SessionError::Kind::Failed) {
            cli::err() << "taviro-cli: line " << burst.line << " holds no transaction\n";
            cli::err().flush();
        }
        return 1;
    }

    // With --hex, every stored burst line is printed before the summary.
    if (burst.hex)
        for (qsizetype i = 0; i < session.burstLines().lineCount(); ++i)
            cli::out() << session.burstLines().line(i) << "\n";
    cli::out() << result.summary << "\n";
    cli::out().flush();
    if (!burst.csvPath.isEmpty() && !writeCsv(csv, session))
        return cli::fileError(QStringLiteral("write"), burst.csvPath, csv.errorString());
    // The summary has already been printed, but these outcomes still make the run fail.
    const bool failed = failure.kind == SessionError::Kind::Unsupported ||
                        failure.kind == SessionError::Kind::File || result.lost > 0;
    return failed ? 1 : 0;
}
