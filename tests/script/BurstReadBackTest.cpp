/*
 * Tests BurstReadBack on its own: it reads a burst file in whole records, keeps their bytes and
 * feeds them to CaptureState, which decodes variable bytes into the chart. Each case builds an
 * in-memory file, a one-variable chart and a request whose data byte 1 is slot 0. It then checks
 * the records kept, the bytes kept and the last decoded point.
 */
#include "script/BurstReadBack.h"
#include "base/Clock.h"
#include "data/CaptureState.h"
#include "data/ChartModel.h"
#include "data/TVarType.h"
#include "data/VariableDefinitions.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

// A fixed time so the decode does not depend on when the test runs.
class FixedClock : public Clock
{
public:
    quint32 nowMs() const override { return 1000; }
};

// Records of a status byte and three data bytes; the first data byte is variable 1's.
constexpr int DataCount = 3;
constexpr int RecordBytes = DataCount + 1;

TEST(BurstReadBack, AReadThatEndsEarlyKeepsAndDecodesExactlyTheWholeRecords)
{
    struct Case
    {
        qint64 fileBytes;
        qint64 asked;
        bool complete;
        qint64 whole;
    };
    // asked is the number of records wanted, and complete is true only when all of them were read.
    // For example, 10 bytes give 2 whole records, and 65546 bytes give 16386, which is (1 << 14) +
    // 2.
    const Case cases[] = {
        {40, 10, true, 10},
        {10, 4, false, 2},                                     // ends inside record 3
        {8, 4, false, 2},                                      // ends between records
        {0, 4, false, 0},                                      // empty
        {(1 << 16) + 10, (1 << 14) + 6, false, (1 << 14) + 2}, // in the second chunk
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileBytes);
        QByteArray file(c.fileBytes, '\0');
        for (qint64 i = 0; i < c.fileBytes; ++i)
            file[i] = char(i % RecordBytes == 0 ? 0x01 : i * 7 + 1);
        QByteArray source = file;
        QBuffer in(&source);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));

        VariableDefinitions definitions;
        definitions.declare(0, QStringLiteral("V"), vtByte);
        definitions.Scroll = 0;
        ChartModel chart(definitions);
        const FixedClock clock;
        CaptureState capture(definitions, chart, clock);
        TIIC_Packet request;
        request.Count = DataCount;
        request.IsVariable[1] = true;
        request.VariableRef[1] = 0;

        capture.BeginBurstDecode(c.asked);
        BurstReadBack reader(capture, request, DataCount);
        // Bytes left from an earlier read are no part of this one's.
        QByteArray bytes(5, 'x');
        EXPECT_EQ(reader.read(in, c.asked, bytes), c.complete);
        capture.FinishBurstDecode(reader.records());
        capture.leaveBulkMode();

        EXPECT_EQ(reader.records(), c.whole);
        // bytes ends holding exactly the whole records, so the five filler bytes put in before the
        // read are gone.
        EXPECT_EQ(bytes.size(), c.whole * RecordBytes);
        EXPECT_TRUE(bytes == file.left(c.whole * RecordBytes)) << "the bytes kept differ";
        const ChartSeries& series = chart.series(0);
        ASSERT_EQ(series.count(), c.whole);
        if (c.whole > 0) {
            const qint64 last = (c.whole - 1) * RecordBytes;
            // The series takes data byte 1 of each record, the byte after the status, as a byte
            // variable.
            EXPECT_EQ(series.y(c.whole - 1), double(quint8(file[last + 1])));
        }
    }
}

} // namespace
