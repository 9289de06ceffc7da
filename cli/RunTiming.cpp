/*
 * Collects transaction times for run --timing. attach hooks the session's lineCompleted signal to
 * record each line's elapsed microseconds, and installs the CLI's per-status-line suffix; summary
 * later turns the recorded list into one line of statistics.
 */
#include "cli/RunTiming.h"

#include "cli/CliSession.h"
#include "session/TimingStatistics.h"

void RunTiming::attach(CliSession& cli)
{
    QObject::connect(&cli.session(), &BridgeSession::lineCompleted, &cli,
                     [this](const LineResult& r, int statusLine) {
                         // A comment line sends nothing: it has no time.
                         if (r.segments.isEmpty())
                             return;
                         // If the same status line completes more than once, its time is
                         // overwritten here, so its suffix shows the latest, while m_elapsed keeps
                         // every time for the summary.
                         m_byStatusLine.insert(statusLine, r.elapsedUs);
                         m_elapsed << r.elapsedUs;
                     });
    cli.lineSuffix = [this](int statusLine) {
        const auto it = m_byStatusLine.constFind(statusLine);
        return it == m_byStatusLine.cend()
                   ? QString()
                   : QStringLiteral("  [%1]").arg(milliseconds(double(*it)));
    };
}

QString RunTiming::summary() const
{
    const TimingStatistics s = TimingStatistics::of(m_elapsed);
    if (s.count == 0)
        return QStringLiteral("timing: no transaction");
    return QStringLiteral("timing: %1 transaction%2, min %3, median %4, p99 %5, max %6")
        .arg(s.count)
        .arg(s.count == 1 ? "" : "s")
        .arg(milliseconds(double(s.minimum)), milliseconds(s.median), milliseconds(double(s.p99)),
             milliseconds(double(s.maximum)));
}

QString RunTiming::milliseconds(double us)
{
    // Microseconds to milliseconds with two decimals: 1024 becomes "1.02 ms".
    return QStringLiteral("%1 ms").arg(us / 1000.0, 0, 'f', 2);
}
