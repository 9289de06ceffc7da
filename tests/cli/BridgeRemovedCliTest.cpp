/*
 * Checks that send, repeat, scan, burst and upgrade each exit with 1 and name the bridge on
 * standard error when the bridge is unplugged partway through a run in this process. SetUp
 * installs a platform factory that builds a SimPlatform with one bridge and keeps a non-owning
 * pointer to it, and TearDown clears the factory so later tests get the usual platform.
 * runRemoving polls that bridge every 2 ms with a QTimer while the command runs, and unplugs it
 * once a condition on the simulated firmware holds. The timer can only fire while the synchronous
 * command lets the Qt event loop run.
 */
#include "cli/BurstCommand.h"
#include "cli/CliSession.h"
#include "cli/RunCommand.h"
#include "cli/ScanCommand.h"
#include "cli/UpgradeCommand.h"
#include "firmware/FirmwareImageWriter.h"
#include "sim/SimFirmware.h"
#include "sim/SimPlatform.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs the commands in this process on a simulated bridge that the test unplugs mid-run.
class BridgeRemovedCliTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The factory runs each time a command builds its platform, so sim is overwritten and
        // points at the platform of the command now running.
        CliSession::setPlatformFactory([this](const DeviceOptions&) {
            auto platform = std::make_unique<SimPlatform>();
            sim = platform.get();
            // The watcher looks up SIM0001, the serial named in the expected message, so this
            // single bridge must carry it.
            sim->addBridges(1);
            return platform;
        });
    }
    // An empty factory undoes SetUp, so tests outside this fixture do not get this fixture's
    // simulated platform.
    void TearDown() override { CliSession::setPlatformFactory({}); }

    // The command's exit code and its standard error, with the bridge unplugged once when()
    // holds for it.
    std::pair<int, std::string> runRemoving(const std::function<int()>& command,
                                            const std::function<bool(SimDevice&)>& when)
    {
        QTimer watch;
        watch.setInterval(2);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // sim stays null until the command has built its platform, and the bridge may not
            // exist yet, so early ticks do nothing.
            SimDevice* bridge = sim ? sim->bridge(QStringLiteral("SIM0001")) : nullptr;
            if (!bridge || !when(*bridge))
                return;
            bridge->unplug();
            // Stopping the timer after the first unplug makes the removal happen once per run.
            watch.stop();
        });
        watch.start();
        // Only what is written during command() is captured, and that text is what the test
        // searches for the removal message.
        testing::internal::CaptureStderr();
        const int code = command();
        return {code, testing::internal::GetCapturedStderr()};
    }

    QString file(const QByteArray& bytes, const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        // A failed open is recorded as a test failure, but the path is still returned and the test
        // goes on.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    QTemporaryDir dir;
    SimPlatform* sim = nullptr;
};

const std::string Removed = "taviro-cli: the bridge SIM0001 was removed\n";

TEST_F(BridgeRemovedCliTest, SendRepeatScanAndBurstEndWithTheBridgeNamedAndExit1)
{
    QByteArray lines;
    // 500 lines keep the send running long enough for the firmware log to pass 20 entries before
    // the script ends.
    for (int i = 0; i < 500; ++i)
        lines += "R 48 X X\r\n";
    const QString many = file(lines, QStringLiteral("many.iic"));
    const QString one = file("R 49 X X\r\n", QStringLiteral("one.iic"));
    const QString out = dir.filePath(QStringLiteral("c.dat"));

    using When = std::function<bool(SimDevice&)>;
    const When received = [](SimDevice& b) { return b.firmware()->log().size() > 20; };
    const When streamed = [](SimDevice& b) { return b.firmware()->burstReportsStreamed() > 50; };
    struct Run
    {
        const char* name;
        std::function<int()> command;
        When when;
    };
    const std::vector<Run> runs = {
        {"send",
         [&] {
             return runRunCommand({"--simulate", many});
         },
         received},
        {"repeat",
         [&] {
             // With --repeat the single line runs again and again, so the run ends only when the
             // bridge is removed.
             return runRunCommand({"--simulate", "--repeat", one});
         },
         received},
        {"scan", [&] { return runScanCommand({"--simulate"}); }, received},
        {"burst",
         [&] {
             // Thirty seconds is far longer than the 50 streamed reports the removal waits for.
             return runBurstCommand(
                 {"--simulate", "--line", "1", "--out", out, "--seconds", "30", one});
         },
         streamed},
    };
    for (const Run& run : runs) {
        // Each command gets a new platform from the factory, so one run's unplugged bridge does
        // not carry into the next.
        const auto [code, err] = runRemoving(run.command, run.when);
        const char* name = run.name;
        EXPECT_EQ(code, 1) << name;
        EXPECT_NE(err.find(Removed), std::string::npos) << name << ": " << err;
    }
}

TEST_F(BridgeRemovedCliTest, UpgradeEndsWithTheBridgeNamedWhenItGoesAwayWhileWriting)
{
    const QString image = dir.filePath(QStringLiteral("fw.hex"));
    QString error;
    // ASSERT stops the test here, because without the image file the upgrade has nothing to write.
    ASSERT_TRUE(FirmwareImageWriter({2, 6}).writeFile(image, error));
    const auto [code, err] = runRemoving(
        [&] {
            return runUpgradeCommand({"--simulate", image});
        },
        [](SimDevice& b) { return b.firmware()->blocksWritten() >= 20; });
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.find(Removed), std::string::npos) << err;
}

} // namespace
