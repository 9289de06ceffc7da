#pragma once

#include <QList>
#include <QtGlobal>

// Count, minimum, median, 99th percentile and maximum of a set of durations (any unit; the
// session's figures are microseconds). The median of an even count is the mean of the two
// middle values; the 99th percentile is the nearest rank (the smallest value that at least
// 99 % of the values do not exceed).
struct TimingStatistics
{
    qsizetype count = 0;
    qint64 minimum = 0;
    double median = 0;
    qint64 p99 = 0;
    qint64 maximum = 0;

    // All zero for no values.
    static TimingStatistics of(QList<qint64> values);
};
