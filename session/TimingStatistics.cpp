#include "session/TimingStatistics.h"

#include <algorithm>

TimingStatistics TimingStatistics::of(QList<qint64> values)
{
    TimingStatistics s;
    s.count = values.size();
    if (values.isEmpty())
        return s;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    s.minimum = values.first();
    s.maximum = values.last();
    s.median = n % 2 ? double(values[n / 2]) : (double(values[n / 2 - 1]) + values[n / 2]) / 2;
    // Nearest rank: ceil(0.99 n), 1-based, in integers so that 100 values give rank 99.
    const qsizetype rank = (99 * n + 99) / 100;
    s.p99 = values[qBound<qsizetype>(1, rank, n) - 1];
    return s;
}
