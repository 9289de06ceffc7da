/*
 * Tests the run command's --timing output and --junit report, run in this process against one
 * simulated bridge that delays each reply by LatencyMs. SetUp and TearDown install and remove the
 * platform factory, and run captures standard output around runRunCommand. The timing test parses
 * each transaction line and the summary line and checks the summary against the lines' own times.
 * The JUnit tests validate the XML with xmllint against a schema, read it into Report and Case
 * with readReport, and compare cases, properties and times with the script and with what --timing
 * printed.
 */
#include "cli/CliSession.h"
#include "cli/RunCommand.h"
#include "sim/SimPlatform.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// Used both as the simulated reply delay and as the lowest time expectPlausible accepts, so the
// two stay in step.
constexpr int LatencyMs = 4;

// run --timing and --junit in this process, on one simulated bridge that answers every report
// after LatencyMs, so that each transaction takes at least that long.
class RunReportCliTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CliSession::setPlatformFactory([](const DeviceOptions&) {
            auto platform = std::make_unique<SimPlatform>();
            platform->addBridge(QStringLiteral("SIM0001")).setReplyLatencyMs(LatencyMs);
            return platform;
        });
    }
    void TearDown() override { CliSession::setPlatformFactory({}); }

    QString file(const QByteArray& bytes, const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // Exit code and standard output of runRunCommand(args).
    std::pair<int, QString> run(const QStringList& args)
    {
        // CaptureStdout has to come before the command, and GetCapturedStdout ends the capture, so
        // each call to run captures one command only.
        testing::internal::CaptureStdout();
        const int code = runRunCommand(args);
        return {code, QString::fromStdString(testing::internal::GetCapturedStdout())};
    }

    QTemporaryDir dir;
};

// A comment line, an acknowledged line, a line whose address is not acknowledged, one more.
const QByteArray Script = "; check\r\nS A0 00 01\r\nS A2 00\r\nR 48 X\r\n";

// The figures a plausible run shows: at least the bridge's latency, well under the time-out.
void expectPlausible(double ms, const QString& where)
{
    // A transaction cannot finish sooner than the bridge's reply delay, so anything under
    // LatencyMs means the time was measured wrongly.
    EXPECT_GE(ms, LatencyMs) << where.toStdString();
    EXPECT_LT(ms, 3000) << where.toStdString();
}

TEST_F(RunReportCliTest, TimingFollowsEachTransactionAndSumsUpTheRun)
{
    const auto [code, out] = run({"--simulate", "--timing", file(Script, "t.iic")});
    // The run ends with 3 when one line's address is not acknowledged, as S A2 is not here; the
    // JUnit test with the same script expects the same code.
    EXPECT_EQ(code, 3);
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    // Five lines: the echoed comment, three transactions and the summary.
    ASSERT_EQ(lines.size(), 5) << out.toStdString();
    EXPECT_EQ(lines[0], "; CHECK"); // a comment sends nothing and has no time

    // Captures the transaction text and its time, written after two spaces as milliseconds with
    // exactly two decimals.
    const QRegularExpression timed(QStringLiteral("^(.*)  \\[(\\d+\\.\\d\\d) ms\\]$"));
    // A plus marks an acknowledged byte and a minus one that is not; a read shows its 7-bit
    // address shifted left with the read bit set, so 48 appears as 91.
    const char* texts[] = {"s A0+ 00+ 01+ p ", "s A2- 00- p ", "s 91+ "};
    QList<double> times;
    for (int i = 0; i < 3; ++i) {
        const QRegularExpressionMatch m = timed.match(lines[i + 1]);
        ASSERT_TRUE(m.hasMatch()) << lines[i + 1].toStdString();
        // Only the beginning is compared, because the rest of a read line holds the bytes the
        // bridge returned.
        EXPECT_TRUE(m.captured(1).startsWith(QLatin1String(texts[i])))
            << lines[i + 1].toStdString();
        times << m.captured(2).toDouble();
        expectPlausible(times.last(), lines[i + 1]);
    }
    // Sorting puts the times in order, so the summary's order statistics can be compared by
    // position.
    std::sort(times.begin(), times.end());

    const QRegularExpression summary(QStringLiteral(
        "^timing: 3 transactions, min (\\S+) ms, median (\\S+) ms, p99 (\\S+) ms, max (\\S+) ms$"));
    const QRegularExpressionMatch m = summary.match(lines[4]);
    ASSERT_TRUE(m.hasMatch()) << lines[4].toStdString();
    // The summary's figures are the lines' own: min, median (the middle one), p99 = max.
    EXPECT_NEAR(m.captured(1).toDouble(), times[0], 0.006);
    EXPECT_NEAR(m.captured(2).toDouble(), times[1], 0.006);
    EXPECT_NEAR(m.captured(3).toDouble(), times[2], 0.006);
    EXPECT_NEAR(m.captured(4).toDouble(), times[2], 0.006);

    // --timing together with --repeat is refused with usage code 2 before any output is used.
    const auto [usage, none] = run({"--simulate", "--repeat", "--timing", file(Script, "r.iic")});
    EXPECT_EQ(usage, 2);
}

struct Case
{
    QString name;
    // readReport fills this only when a failure element follows the testcase.
    QString failure; // the failure's message; empty: passed
    double seconds = 0;
};

struct Report
{
    QString suite;
    // A value of -1 means no testsuite element was read, which a present element with a missing
    // attribute never gives, since toInt yields 0 for that.
    int tests = -1;
    int failures = -1;
    int errors = -1;
    QMap<QString, QString> properties;
    QList<Case> cases;
    QString error; // an error element's message
};

// Streams the start elements in document order. A failure is attached to the case read just before
// it, so it relies on failure being nested in its testcase, while an error element belongs to the
// whole report.
Report readReport(const QString& path)
{
    Report r;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&f);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == u"testsuite") {
            r.suite = a.value(QLatin1String("name")).toString();
            r.tests = a.value(QLatin1String("tests")).toInt();
            r.failures = a.value(QLatin1String("failures")).toInt();
            r.errors = a.value(QLatin1String("errors")).toInt();
        } else if (xml.name() == u"property") {
            r.properties.insert(a.value(QLatin1String("name")).toString(),
                                a.value(QLatin1String("value")).toString());
        } else if (xml.name() == u"testcase") {
            r.cases << Case{a.value(QLatin1String("name")).toString(),
                            {},
                            a.value(QLatin1String("time")).toDouble()};
        } else if (xml.name() == u"failure") {
            r.cases.last().failure = a.value(QLatin1String("message")).toString();
        } else if (xml.name() == u"error") {
            r.error = a.value(QLatin1String("message")).toString();
        }
    }
    // A parse error counts as a test failure, but whatever was read before it is still returned.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return r;
}

void expectValid(const QString& path)
{
    QProcess lint;
    // TAVIRO_JUNIT_XSD is a path defined by the build; xmllint exits with 0 only when the file is
    // well formed and matches the schema.
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"),
                                           QStringLiteral(TAVIRO_JUNIT_XSD), path});
    // waitForFinished returns false if xmllint could not be started or did not end within 30 s,
    // and ASSERT then stops the check.
    ASSERT_TRUE(lint.waitForFinished(30000)) << "xmllint (Debian libxml2-utils) did not run";
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
}

TEST_F(RunReportCliTest, JunitReportValidatesAndHoldsOneCasePerTransactionLine)
{
    const QString xmlPath = dir.filePath(QStringLiteral("report.xml"));
    const auto [code, out] =
        run({"--simulate", "--timing", "--junit", xmlPath, file(Script, "eeprom.iic")});
    EXPECT_EQ(code, 3);
    expectValid(xmlPath);

    const Report r = readReport(xmlPath);
    // The suite is named after the script file, without its folder.
    EXPECT_EQ(r.suite, "eeprom.iic");
    // Only the three transaction lines become cases; the comment line sends nothing and is left
    // out.
    EXPECT_EQ(r.tests, 3);
    EXPECT_EQ(r.failures, 1);
    EXPECT_EQ(r.errors, 0);
    EXPECT_EQ(r.properties.value(QStringLiteral("bridge.serial")), "SIM0001");
    EXPECT_EQ(r.properties.value(QStringLiteral("bridge.firmware")), "2.5");
    EXPECT_FALSE(r.properties.value(QStringLiteral("hostname")).isEmpty());
    ASSERT_EQ(r.cases.size(), 3);
    EXPECT_EQ(r.cases[0].name, "line 2: S A0 00 01");
    EXPECT_EQ(r.cases[0].failure, "");
    EXPECT_EQ(r.cases[1].name, "line 3: S A2 00");
    // A failed case's message is its transcript, here the unacknowledged address and data.
    EXPECT_EQ(r.cases[1].failure, "s A2- 00- p ");
    EXPECT_EQ(r.cases[2].name, "line 4: R 48 X");
    EXPECT_EQ(r.cases[2].failure, "");

    // Each case's time is the figure --timing printed after its line.
    const QRegularExpression timed(QStringLiteral("  \\[(\\d+\\.\\d\\d) ms\\]\n"));
    QList<double> printed;
    for (auto it = timed.globalMatch(out); it.hasNext();)
        printed << it.next().captured(1).toDouble();
    ASSERT_EQ(printed.size(), 3) << out.toStdString();
    for (int i = 0; i < 3; ++i) {
        // The report keeps seconds and the output prints milliseconds, hence the factor of 1000.
        EXPECT_NEAR(r.cases[i].seconds * 1000, printed[i], 0.006) << i;
        expectPlausible(r.cases[i].seconds * 1000, r.cases[i].name);
    }
}

TEST_F(RunReportCliTest, JunitReportNamesTheLineASyntaxErrorStoppedAt)
{
    const QString xmlPath = dir.filePath(QStringLiteral("bad.xml"));
    const auto [code, out] =
        run({"--simulate", "--junit", xmlPath, file("R 48 X\r\nQ\r\nR 48 X\r\n", "bad.iic")});
    EXPECT_EQ(code, 1);
    expectValid(xmlPath);
    const Report r = readReport(xmlPath);
    // Two cases: the line that passed and the line where the error stopped the run.
    EXPECT_EQ(r.tests, 2);
    EXPECT_EQ(r.errors, 1);
    ASSERT_EQ(r.cases.size(), 2);
    EXPECT_EQ(r.cases[1].name, "line 2: Q");
    EXPECT_TRUE(r.error.startsWith(QLatin1String("Syntax ERROR [ 2 :"))) << r.error.toStdString();

    const auto [unwritable, none] =
        run({"--simulate", "--junit", dir.filePath("no/such/r.xml"), file("R 48 X\r\n", "ok.iic")});
    EXPECT_EQ(unwritable, 1);
}

} // namespace
