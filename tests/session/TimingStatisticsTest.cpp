/*
 * Checks TimingStatistics::of over fixed sets: count, minimum, median, 99th percentile and
 * maximum, whatever the input order. An empty set gives all zeros. An even count takes the mean of
 * the middle two as the median. The p99 is the value at rank ceil(0.99 * n) in sorted order.
 */
#include "session/TimingStatistics.h"

#include <gtest/gtest.h>

namespace {

TEST(TimingStatistics, CountMinimumMedianP99AndMaximumOfKnownSets)
{
    QList<qint64> hundred; // 100, 99, ..., 1: the 99th percentile is rank 99
    for (int i = 100; i >= 1; --i)
        hundred << i;
    QList<qint64> twoHundred; // 1..200: rank ceil(198) = 198
    for (int i = 1; i <= 200; ++i)
        twoHundred << i;
    struct Case
    {
        const char* name;
        QList<qint64> values;
        TimingStatistics expected;
    };
    // For five values ceil(4.95) = 5, so the single 1000 is the p99 even though four of the values
    // are 1.
    const Case cases[] = {
        {"none", {}, {0, 0, 0, 0, 0}},
        {"one", {1020}, {1, 1020, 1020, 1020, 1020}},
        {"odd, unsorted", {30, 10, 20}, {3, 10, 20, 30, 30}},
        {"even: mean of the middle two", {4, 1, 3, 2}, {4, 1, 2.5, 4, 4}},
        {"equal values", {7, 7, 7, 7, 7}, {5, 7, 7, 7, 7}},
        {"an outlier is the p99 of few values", {1, 1, 1, 1, 1000}, {5, 1, 1, 1000, 1000}},
        {"hundred", hundred, {100, 1, 50.5, 99, 100}},
        {"two hundred", twoHundred, {200, 1, 100.5, 198, 200}},
    };
    for (const Case& c : cases) {
        const TimingStatistics s = TimingStatistics::of(c.values);
        EXPECT_EQ(s.count, c.expected.count) << c.name;
        EXPECT_EQ(s.minimum, c.expected.minimum) << c.name;
        EXPECT_DOUBLE_EQ(s.median, c.expected.median) << c.name;
        EXPECT_EQ(s.p99, c.expected.p99) << c.name;
        EXPECT_EQ(s.maximum, c.expected.maximum) << c.name;
    }
}

} // namespace
