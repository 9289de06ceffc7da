#pragma once

#include "session/LineResult.h"

#include <QHash>
#include <QList>
#include <QString>

class CliSession;

// run --timing: each transaction's time after its status line ("  [1.02 ms]") and, at the
// end, the count, minimum, median, 99th percentile and maximum over the run.
class RunTiming
{
public:
    // Follows the session's lines from now on.
    void attach(CliSession& cli);
    // The summary line ("timing: 3 transactions, min 1.01 ms, ..."), from the figures seen.
    QString summary() const;

    // "1.02 ms"
    static QString milliseconds(double us);

private:
    QHash<int, qint64> m_byStatusLine; // elapsed µs of each status line that holds a transaction
    QList<qint64> m_elapsed;
};
