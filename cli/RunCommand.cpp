/*
 * Runs a script on the bridge, either once or repeatedly. The run options are taken from the
 * arguments after the device options, and what is left goes to the script arguments. A single run
 * can print a timing summary and write a JUnit report. A repeated run reads samples until the
 * repeat ends and can write each one to a CSV file. The exit code is 3 when the session saw a
 * failing transaction or a repeat ended on a timeout.
 */
#include "cli/RunCommand.h"

#include "cli/CliSession.h"
#include "cli/CsvWriter.h"
#include "cli/JunitReport.h"
#include "cli/RunTiming.h"
#include "cli/ScriptArguments.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <optional>

namespace {

struct RunOptions
{
    // firstLine and lastLine are both 1-based and are set together by --lines.
    int firstLine = 0; // 1-based; 0: every line
    int lastLine = 0;
    bool repeat = false;
    int count = 0;
    int periodMs = 0;
    QString csvPath;
    bool timing = false;
    QString junitPath;
};

// Takes the run's own options out of args; the rest goes to the script arguments.
std::optional<int> takeRunOptions(QStringList& args, RunOptions& run)
{
    auto value = [&](qsizetype i, const QString& name, QString& out) {
        return cli::takeValue(args, i, name, out);
    };
    // The range is inclusive at both ends, and text that is not a number fails through ok.
    auto number = [](const QString& text, int low, int high, int& out) {
        bool ok = false;
        out = text.toInt(&ok);
        return ok && out >= low && out <= high;
    };
    // Only unmatched arguments advance i. --repeat and --timing are removed in place, so the
    // argument after them is examined at the same index.
    for (qsizetype i = 0; i < args.size();) {
        QString text;
        if (args[i] == u"--repeat") {
            run.repeat = true;
            args.removeAt(i);
        } else if (args[i] == u"--timing") {
            run.timing = true;
            args.removeAt(i);
        } else if (value(i, QStringLiteral("--junit"), text)) {
            if (text.isEmpty())
                return cli::usageError(RunCommand, QStringLiteral("--junit needs a file name"));
            run.junitPath = text;
        } else if (value(i, QStringLiteral("--lines"), text)) {
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("^(\\d+)(?:-(\\d+))?$")).match(text);
            if (!m.hasMatch())
                return cli::usageError(RunCommand, QStringLiteral("--lines takes A-B"));
            run.firstLine = m.captured(1).toInt();
            run.lastLine = m.captured(2).isEmpty() ? run.firstLine : m.captured(2).toInt();
            if (run.firstLine < 1 || run.lastLine < run.firstLine)
                return cli::usageError(RunCommand,
                                       QStringLiteral("--lines takes A-B, 1 <= A <= B"));
        } else if (value(i, QStringLiteral("--count"), text)) {
            if (!number(text, 0, ScriptRunner::MaxRepeatCount, run.count))
                return cli::usageError(
                    RunCommand,
                    QStringLiteral("--count takes 0 to %1").arg(ScriptRunner::MaxRepeatCount));
        } else if (value(i, QStringLiteral("--period"), text)) {
            if (!number(text, 0, ScriptRunner::MaxScanPeriodMs, run.periodMs))
                return cli::usageError(
                    RunCommand,
                    QStringLiteral("--period takes 0 to %1 ms").arg(ScriptRunner::MaxScanPeriodMs));
        } else if (value(i, QStringLiteral("--csv"), text)) {
            if (text.isEmpty())
                return cli::usageError(RunCommand, QStringLiteral("--csv needs a file name"));
            run.csvPath = text;
        } else {
            ++i;
        }
    }
    // These options only mean something for a repeated run.
    if (!run.repeat && (run.count || run.periodMs || !run.csvPath.isEmpty()))
        return cli::usageError(RunCommand,
                               QStringLiteral("--count, --period and --csv go with --repeat"));
    // These options only mean something for a single run.
    if (run.repeat && (run.timing || !run.junitPath.isEmpty()))
        return cli::usageError(RunCommand,
                               QStringLiteral("--timing and --junit do not go with --repeat"));
    return std::nullopt;
}

} // namespace

int runRunCommand(const QStringList& arguments)
{
    QStringList args = arguments;
    DeviceOptions device;
    QString error;
    if (!device.parse(args, &error))
        return cli::usageError(RunCommand, error);
    RunOptions run;
    if (const std::optional<int> code = takeRunOptions(args, run))
        return *code;
    ScriptArguments script;
    if (const std::optional<int> code = script.load(RunCommand, args))
        return *code;
    // lastLine is never below firstLine, so checking it also covers firstLine. Without --lines
    // both are 0 and the check passes.
    if (run.lastLine > script.lines.size())
        return cli::usageError(RunCommand,
                               QStringLiteral("the script has %1 lines").arg(script.lines.size()));

    CliSession cli(device);
    BridgeSession& session = cli.session();
    session.setVariables(script.variables);
    const int first = run.firstLine > 0 ? run.firstLine - 1 : 0;
    const int last = run.firstLine > 0 ? run.lastLine - 1 : -1;
    if (!cli.waitForBridge())
        return 1;

    CsvWriter csv;
    if (!run.csvPath.isEmpty() && !csv.open(run.csvPath, session.variables()))
        return cli::fileError(QStringLiteral("write"), run.csvPath, csv.errorString());

    RunTiming timing;
    // Timing is attached before the run, so it sees every line from the start.
    if (run.timing)
        timing.attach(cli);

    SessionError failure;
    bool timedOut = false;
    if (run.repeat) {
        // Ctrl+C stops the repeat, after which nextSample ends the loop.
        cli.onInterrupt = [&] { session.stopRepeat(); };
        failure = session.startRepeat(script.lines, first, last, run.count, run.periodMs);
        bool csvFailed = false;
        if (!failure) {
            // The loop keeps going after a CSV failure so that the repeat ends normally. The file
            // error is reported after the status lines are flushed.
            while (const std::optional<CaptureState::Sample> sample = session.nextSample(&failure))
                if (!run.csvPath.isEmpty() && !csv.add(*sample))
                    csvFailed = true;
            // A transaction that is never answered ended the reply-driven loop for good.
            timedOut = failure.kind == SessionError::Kind::Timeout;
        }
        cli.flushStatus();
        if (csvFailed)
            return cli::fileError(QStringLiteral("write"), run.csvPath, csv.errorString());
    } else {
        // The start time is taken before the run, for the report's timestamp.
        const QDateTime started = QDateTime::currentDateTimeUtc();
        const BridgeSession::RunResult result = session.run(script.lines, first, last);
        failure = result.error;
        cli.flushStatus();
        if (run.timing)
            cli::out() << timing.summary() << "\n";
        cli::out().flush();
        // The report is written even when lines failed. A failed write returns before the exit
        // code below is worked out.
        if (!run.junitPath.isEmpty()) {
            JunitReport report;
            report.add(
                {script.path == u"-" ? QStringLiteral("stdin") : QFileInfo(script.path).fileName(),
                 script.lines, session.info(), started, result});
            QString error;
            if (!report.write(run.junitPath, error))
                return cli::fileError(QStringLiteral("write"), run.junitPath, error);
        }
    }
    // Removal and syntax errors take precedence over failed transactions.
    if (failure.kind == SessionError::Kind::BridgeRemoved)
        return cli.bridgeRemoved();
    if (failure.kind == SessionError::Kind::Syntax)
        return 1;
    // Exit code 3 separates failing or unanswered transactions from code 1, used for bridge and
    // syntax problems. The code is 0 otherwise.
    return session.sawFailure() || timedOut ? 3 : 0;
}
