/*
 * Checks LineStore, which keeps lines whose text can be appended to anywhere, stored in blocks of
 * LineStore::BlockBytes that a growing line can move out of. It also keeps TextOffsets for the
 * text joined with '\n'. The results are checked against a plain QStringList and its join,
 * including random appends driven by a fixed seed.
 */
#include "base/LineStore.h"
#include "base/TextOffsets.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

TEST(LineStore, KeepsLinesAndTheirChanges)
{
    LineStore store;
    EXPECT_EQ(store.count(), 0);
    // Reading past the end of an empty store gives a null string.
    EXPECT_TRUE(store.line(0).isNull());
    store.append(QStringLiteral("s A0+ "));
    store.append(QStringLiteral("Timeout"));
    // The last line grows in place, an earlier one moves; both read back whole.
    store.appendTo(1, QStringLiteral(" again"));
    store.appendTo(0, QStringLiteral("00+ p "));
    // Non-ASCII text must read back intact after the line is moved.
    store.appendTo(0, QStringLiteral(";ÄÖ µ"));
    store.append(QString());
    // Index 5 is past the three lines and -1 is before them; both appends are ignored.
    store.appendTo(5, QStringLiteral("nowhere"));
    store.appendTo(-1, QStringLiteral("nowhere"));
    EXPECT_EQ(store.lines(), (QStringList{QStringLiteral("s A0+ 00+ p ;ÄÖ µ"),
                                          QStringLiteral("Timeout again"), QString()}));
    // Checked only as a lower bound on the longest line's length.
    EXPECT_GE(store.longestLine(), QStringLiteral("s A0+ 00+ p ;ÄÖ µ").size());

    store.clear();
    EXPECT_EQ(store.count(), 0);
    // clear also resets longestLine to 0.
    EXPECT_EQ(store.longestLine(), 0);
    store.append(QStringLiteral("after"));
    EXPECT_EQ(store.lines(), QStringList{QStringLiteral("after")});
}

TEST(LineStore, LinesLongerThanABlockAndGrowthAcrossBlocks)
{
    LineStore store;
    // Ten characters longer than a whole block.
    const QString big(LineStore::BlockBytes + 10, QLatin1Char('x'));
    store.append(QStringLiteral("first"));
    store.append(big);
    store.append(QStringLiteral("third"));
    EXPECT_EQ(store.line(1), big);
    EXPECT_EQ(store.longestLine(), big.size());

    // A line that grows past the end of its block moves on, its text intact.
    QString grown;
    for (int i = 0; i < 20'000; ++i) {
        // Each piece is four characters, e.g. i = 10 gives "0a+ ", so the line grows by 80 000
        // characters across many blocks.
        const QString piece = QStringLiteral("%1+ ").arg(i % 256, 2, 16, QLatin1Char('0'));
        store.appendTo(2, piece);
        grown += piece;
    }
    EXPECT_EQ(store.line(2), QStringLiteral("third") + grown);
    // The lines on either side must not be disturbed by the growing line.
    EXPECT_EQ(store.line(0), QStringLiteral("first"));
    EXPECT_EQ(store.line(1), big);
}

// The offsets of the joined text follow appends and growth anywhere, against a plain join.
TEST(LineStore, KnowsWhereEachLineStartsInTheJoinedText)
{
    LineStore store;
    EXPECT_EQ(store.offsets().textLength(), 0);
    EXPECT_EQ(store.offsets().lineAt(5), 0);
    // A fixed seed makes the 3000 steps the same on every run.
    QRandomGenerator random(20);
    for (int step = 0; step < 3000; ++step) {
        // About one piece in four holds two non-ASCII characters; the rest are 0 to 5 'x', so
        // empty appends occur too.
        const QString piece = random.bounded(4) == 0
                                  ? QStringLiteral("µÄ")
                                  : QString(int(random.bounded(6)), QLatin1Char('x'));
        // Roughly one step in three starts a new line; the others grow a random existing line.
        if (store.count() == 0 || random.bounded(3) == 0)
            store.append(piece);
        else
            store.appendTo(random.bounded(int(store.count())), piece);
    }
    const TextOffsets& offsets = store.offsets();
    const QString joined = store.lines().join(QLatin1Char('\n'));
    ASSERT_EQ(offsets.count(), store.count());
    EXPECT_EQ(offsets.textLength(), joined.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i < store.count(); ++i) {
        ASSERT_EQ(offsets.start(i), start) << i;
        ASSERT_EQ(offsets.length(i), store.line(i).size()) << i;
        // Every offset of the line and its break belongs to it.
        for (qsizetype o = start; o <= start + offsets.length(i); ++o)
            ASSERT_EQ(offsets.lineAt(o), i) << o;
        // The +1 is the '\n' in the join; for lines "ab" and "c", the starts are 0 and 3.
        start += store.line(i).size() + 1;
    }
    // An offset past the text maps to the last line.
    EXPECT_EQ(offsets.lineAt(joined.size() + 10), store.count() - 1);
    store.clear();
    EXPECT_EQ(store.offsets().count(), 0);
}

} // namespace
