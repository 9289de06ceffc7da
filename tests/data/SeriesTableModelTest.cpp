/*
 * Checks that SeriesTableModel follows a ChartModel built on VariableDefinitions by reporting each
 * change as an in-place row or column insert or remove, a dataChanged or a headerDataChanged, and
 * never as a model reset. Each test edits the chart by putting series on or off, appending or
 * trimming points, or retitling them, and then calls frame(), which refreshes the chart and waits
 * for its changed signal. TableLog records the table's signals as (first, last) ranges. Tests
 * clear the log between steps so that each check sees only the latest frame's changes.
 */
#include "data/SeriesTableModel.h"
#include "data/ChartModel.h"
#include "data/VariableDefinitions.h"
#include "support/WaitFor.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records what the table tells its views, as (first, last) pairs per kind of change.
struct TableLog
{
    explicit TableLog(SeriesTableModel& table)
    {
        // Each lambda appends the signal's first and last index to the vector for its kind; the
        // parent index is ignored.
        QObject::connect(&table, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex&, int f, int l) {
                             inserted.push_back({f, l});
                         });
        QObject::connect(&table, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex&, int f, int l) {
                             removed.push_back({f, l});
                         });
        QObject::connect(&table, &QAbstractItemModel::columnsInserted,
                         [this](const QModelIndex&, int f, int l) {
                             columnsIn.push_back({f, l});
                         });
        QObject::connect(&table, &QAbstractItemModel::columnsRemoved,
                         [this](const QModelIndex&, int f, int l) {
                             columnsOut.push_back({f, l});
                         });
        QObject::connect(&table, &QAbstractItemModel::modelReset, [this] { ++resets; });
    }
    void clear()
    {
        // Called between steps so that the next comparison covers only the ranges from the
        // following frame.
        inserted.clear();
        removed.clear();
        columnsIn.clear();
        columnsOut.clear();
        resets = 0;
    }

    using Ranges = std::vector<std::pair<int, int>>;
    Ranges inserted, removed, columnsIn, columnsOut;
    int resets = 0;
};

class SeriesTableModelTest : public ::testing::Test
{
protected:
    // Refreshes the chart and waits for the table's frame.
    bool frame()
    {
        int seen = 0;
        // The connection exists only for this call and is removed afterwards, because the lambda
        // holds seen by reference; ok is false if waitFor gives up before any changed signal
        // arrives.
        const auto c = QObject::connect(&chart, &ChartModel::changed, [&] { ++seen; });
        chart.refresh();
        const bool ok = waitFor([&] { return seen > 0; });
        QObject::disconnect(c);
        return ok;
    }
    // One sample as TakeSample appends it, with Scroll trimming.
    void sample(double x, int scroll)
    {
        // Each series gets Y = 10·X + its index, so a cell identifies both the sample and the
        // series: series 3 at X = 3 reads 33. With scroll 8, a series holding nine points drops
        // its oldest one; scroll 0 turns trimming off.
        for (int index : chart.seriesOnChart()) {
            ChartSeries& s = chart.series(index);
            s.append(x, x * 10 + index);
            if (scroll > 0 && s.count() > scroll)
                s.removeFirst(s.count() - scroll);
        }
    }
    double cell(int row, int column) const
    {
        return table.data(table.index(row, column)).toDouble();
    }

    // Members are built top to bottom, so chart gets defs, table gets chart, and log connects to a
    // table that already exists.
    VariableDefinitions defs;
    ChartModel chart{defs};
    SeriesTableModel table{chart};
    TableLog log{table};
};

} // namespace

TEST_F(SeriesTableModelTest, ColumnsFollowPutOnAndTakeOff)
{
    defs.Names[2] = QStringLiteral("TEMP");
    defs.Names[5] = QStringLiteral("SINE");
    defs.Names[9] = QStringLiteral("STAT");
    chart.putOnChart(2);
    chart.putOnChart(5);
    chart.putOnChart(9);
    ASSERT_TRUE(frame());
    // Three separate put-ons give three single-column inserts, in put-on order, rather than one
    // combined range.
    EXPECT_EQ(log.columnsIn, (TableLog::Ranges{{0, 0}, {1, 1}, {2, 2}}));
    ASSERT_EQ(table.columnCount(), 3);

    chart.takeOffChart(5);
    chart.putOnChart(0); // joins after the others
    // This name is set after putOnChart(0) but before the frame, and column 2 still shows NEW.
    defs.Names[0] = QStringLiteral("NEW");
    ASSERT_TRUE(frame());
    // Removing series 5 closes the gap at column 1 and STAT shifts left, so series 0 lands at
    // column 2.
    EXPECT_EQ(log.columnsOut, (TableLog::Ranges{{1, 1}}));
    EXPECT_EQ(log.columnsIn.back(), std::make_pair(2, 2));
    QStringList headers;
    for (int c = 0; c < table.columnCount(); ++c)
        headers.append(table.headerData(c, Qt::Horizontal).toString());
    EXPECT_EQ(headers,
              (QStringList{QStringLiteral("TEMP"), QStringLiteral("STAT"), QStringLiteral("NEW")}));

    QSignalSpy renamed(&table, &QAbstractItemModel::headerDataChanged);
    // A title change alone arrives as headerDataChanged rather than a column remove and insert;
    // wait runs the event loop for up to a second.
    chart.series(9).setTitle(QStringLiteral("STATUS"));
    ASSERT_TRUE(renamed.wait(1000));
    EXPECT_EQ(table.headerData(1, Qt::Horizontal).toString(), QStringLiteral("STATUS"));
    EXPECT_EQ(log.resets, 0);
}

TEST_F(SeriesTableModelTest, RowsFollowAppendsAndScrollTrimmingWithoutAReset)
{
    chart.putOnChart(3);
    chart.putOnChart(1);
    ASSERT_TRUE(frame());
    // Drops the column inserts from the first frame so that only row changes are compared.
    log.clear();

    for (int x = 0; x < 5; ++x)
        sample(x, 8);
    ASSERT_TRUE(frame());
    // Five samples on an empty table arrive as one insert of rows 0 to 4.
    EXPECT_EQ(log.inserted, (TableLog::Ranges{{0, 4}}));
    EXPECT_TRUE(log.removed.empty());

    // Six more samples: Scroll keeps the newest eight, so three rows leave at the front and
    // six arrive at the end.
    log.clear();
    for (int x = 5; x < 11; ++x)
        sample(x, 8);
    ASSERT_TRUE(frame());
    EXPECT_EQ(log.removed, (TableLog::Ranges{{0, 2}}));
    // The ranges apply in order: removing rows 0–2 leaves 2 rows, so the six new rows go in at
    // 2–7, giving 8 in all.
    EXPECT_EQ(log.inserted, (TableLog::Ranges{{2, 7}}));
    ASSERT_EQ(table.rowCount(), 8);
    EXPECT_EQ(cell(0, 0), 33.0); // series 3 at X = 3
    // Column 1 is series 1, and its last point is X = 10: 10·10 + 1 = 101.
    EXPECT_EQ(cell(7, 1), 101.0);

    // A series that is longer than the others drives the rows; the shorter one shows empty
    // cells below its last point.
    log.clear();
    // Series 1 keeps only X = 9 and 10, at rows 0 and 1. A row is each series' own point index,
    // not a shared X.
    chart.series(1).removeFirst(6);
    ASSERT_TRUE(frame());
    EXPECT_TRUE(log.removed.empty()) << "series 3 still fills eight rows";
    EXPECT_EQ(table.rowCount(), 8);
    EXPECT_EQ(cell(1, 1), 101.0);
    EXPECT_FALSE(table.data(table.index(2, 1)).isValid());

    // Clear waveform: every row leaves.
    log.clear();
    // The eight rows leave in one remove.
    chart.clearAll();
    ASSERT_TRUE(frame());
    EXPECT_EQ(log.removed, (TableLog::Ranges{{0, 7}}));
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(log.resets, 0);
}

TEST_F(SeriesTableModelTest, ALateSampleInsertedAmongTheRowsShowsInPlace)
{
    chart.putOnChart(0);
    for (int x : {0, 2, 4})
        chart.series(0).append(x, x);
    ASSERT_TRUE(frame());
    QSignalSpy changed(&table, &QAbstractItemModel::dataChanged);
    // The series now holds X 0, 1, 2, 4 in that order, so X = 1 sits at row 1 and X = 4 moves down
    // to row 3.
    chart.series(0).append(1, 1);
    ASSERT_TRUE(frame());
    EXPECT_EQ(table.rowCount(), 4);
    EXPECT_EQ(cell(1, 0), 1.0);
    EXPECT_EQ(cell(3, 0), 4.0);
    EXPECT_FALSE(changed.isEmpty()) << "the rows that stayed were announced as changed";
}

TEST_F(SeriesTableModelTest, TakingOffTheFirstColumnRemovesItInPlace)
{
    chart.putOnChart(2);
    chart.putOnChart(5);
    // Scroll 0 means no trimming, so series 2 holds (0, 2) and series 5 holds (0, 5).
    sample(0, 0);
    ASSERT_TRUE(frame());
    log.clear();

    // Series 5 moves from column 1 to column 0 in place, taking its header and its value 5 with
    // it.
    chart.takeOffChart(2);
    ASSERT_TRUE(frame());
    EXPECT_EQ(log.columnsOut, (TableLog::Ranges{{0, 0}}));
    EXPECT_EQ(log.resets, 0) << "a reset loses the view's scroll and selection";
    ASSERT_EQ(table.columnCount(), 1);
    EXPECT_EQ(table.headerData(0, Qt::Horizontal).toString(), chart.series(5).title());
    EXPECT_EQ(cell(0, 0), 5.0);

    // Removing the only column left is again a plain remove at 0, leaving zero columns.
    chart.takeOffChart(5);
    ASSERT_TRUE(frame());
    EXPECT_EQ(log.columnsOut, (TableLog::Ranges{{0, 0}, {0, 0}}));
    EXPECT_EQ(table.columnCount(), 0);
    EXPECT_EQ(log.resets, 0);
}

TEST_F(SeriesTableModelTest, RowsLeaveAtTheTopWhenScrollTrimsTheLongerOfTwoSeries)
{
    // Series 1 is put on later, so it is shorter than series 3 from then on.
    chart.putOnChart(3);
    for (int x = 0; x < 5; ++x)
        sample(x, 8);
    chart.putOnChart(1);
    for (int x = 5; x < 8; ++x)
        sample(x, 8);
    // Series 3 holds X 0..7 (eight points) and series 1 holds X 5..7 (three), so the longer series
    // sets eight rows.
    ASSERT_TRUE(frame());
    ASSERT_EQ(table.rowCount(), 8);
    log.clear();

    // Three more samples: series 3 loses three points at the front, series 1 only grows.
    for (int x = 8; x < 11; ++x)
        sample(x, 8);
    // Series 3 now holds X 3..10 and series 1 holds X 5..10. Three rows leave at the top, leaving
    // five, and three rows are appended at 5–7.
    ASSERT_TRUE(frame());
    EXPECT_EQ(log.removed, (TableLog::Ranges{{0, 2}}));
    EXPECT_EQ(log.inserted, (TableLog::Ranges{{5, 7}}));
    ASSERT_EQ(table.rowCount(), 8);
    EXPECT_EQ(cell(0, 0), 33.0); // series 3 at X = 3
    // Row 5 of series 1 is X = 10: 10·10 + 1 = 101.
    EXPECT_EQ(cell(5, 1), 101.0);
    EXPECT_EQ(log.resets, 0);
}
