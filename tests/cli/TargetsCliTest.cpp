// Scripts a user writes against simulated targets from description files, through taviro-cli.

#include "CliRun.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class TargetsCliTest : public CliFixture
{
protected:
    // TAVIRO_EXAMPLES is a folder defined by the build, and the description files sit in its
    // targets folder.
    static QString example(const char* name)
    {
        return QStringLiteral(TAVIRO_EXAMPLES "/targets/") + QLatin1String(name);
    }
};

TEST_F(TargetsCliTest, TheDefaultEepromWritesAndReadsBack)
{
    // W and R take a 7-bit address, shown as A0 for the write and A1 for the read; the three bytes
    // written at offset 00 come back as 10 11 12.
    const QString s = script("S A0 00 10 11 12 P\r\nW 50 00 R 50 X X X\r\n");
    const CliRun r = runCli({"run", "--simulate", s});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "s A0+ 00+ 10+ 11+ 12+ p \ns A0+ 00+ s A1+ 10+ 11+ 12+ p \n");
}

TEST_F(TargetsCliTest, A24C32FromItsFile)
{
    // Two address bytes; the read-back waits out the 5 ms write cycle.
    const QString s =
        script("S A0 00 10 11 12 P\r\nW 50 [DELAY=20] 00 10 R 50 X X\r\nS A0 0F FF 33 44 P\r\n"
               "W 50 [DELAY=20] 0F E0 R 50 X\r\n");
    const CliRun r = runCli({"run", "--simulate", "--targets", example("eeprom-24c32.ini"), s});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // 0FFF is the last byte of the page that starts at 0FE0, so 44, the second byte written there,
    // lands on 0FE0 and is what the last read returns.
    EXPECT_EQ(r.out, "s A0+ 00+ 10+ 11+ 12+ p \ns A0+ 00+ 10+ s A1+ 11+ 12+ p \n"
                     "s A0+ 0F+ FF+ 33+ 44+ p \ns A0+ 0F+ E0+ s A1+ 44+ p \n")
        << "the write wrapped to the start of its 32-byte page";
}

TEST_F(TargetsCliTest, TheSensorsIdRegisterIsReadOnly)
{
    // The read-back is 22 60, not the 12 34 that were written, so the write to register 07 left it
    // unchanged.
    const QString s = script("S 80 07 12 34 P\r\nW 40 07 R 40 X X\r\n");
    // The options are given before the subcommand here, and the run succeeds the same way.
    const CliRun r = runCli({"--simulate", "--targets", example("sensor-16bit.ini"), "run", s});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "s 80+ 07+ 12+ 34+ p \ns 80+ 07+ s 81+ 22+ 60+ p \n");
}

TEST_F(TargetsCliTest, EachBridgeMayHaveItsOwnBus)
{
    const QString adc = example("adc-4ch.ini");
    // --simulate=2 makes two bridges, and the file sets the bus of SIM0002 only, so SIM0001 keeps
    // the default bus.
    const CliRun own =
        runCli({"scan", "--simulate=2", "--targets", "SIM0002=" + adc, "--bridge", "SIM0002"});
    EXPECT_EQ(own.exitCode, 0) << own.err;
    const CliRun first =
        runCli({"scan", "--simulate=2", "--targets", "SIM0002=" + adc, "--bridge", "SIM0001"});
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(own.out.find("50"), std::string::npos) << own.out;
    EXPECT_NE(first.out.find("A0"), std::string::npos) << first.out;
    // The two scans differ, which shows the file changed only the bus of the bridge it names.
    EXPECT_NE(own.out, first.out);
}

TEST_F(TargetsCliTest, AWrongFileIsRefusedBeforeAnythingRuns)
{
    const QString bad = script("[chip]\nAddress = 0x50\nColour = red\n", QStringLiteral("bad.ini"));
    const QString s = script("S A0 00 01 P\r\n");
    struct Case
    {
        QStringList args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"run", "--simulate", "--targets", bad, s}, "bad.ini:3: unknown key 'Colour'"},
        {{"run", "--targets", example("adc-4ch.ini"), s}, "--targets goes with --simulate"},
        {{"run", "--simulate", "--targets", "SIM0003=" + bad, s}, "bad.ini:3:"},
        {{"run", "--simulate", "--targets", "SIM0003=" + example("adc-4ch.ini"), s},
         "SIM0003, which is no simulated bridge"},
        {{"run", "--simulate", "--targets", "SIM1=" + example("adc-4ch.ini"), s},
         "SIM1, which is no simulated bridge"},
        {{"run", "--simulate", "--targets", dir.filePath(QStringLiteral("none.ini")), s},
         "cannot read"},
    };
    for (const Case& c : cases) {
        const CliRun r = runCli(c.args);
        // Every refusal ends with 2 and prints nothing on standard output, so no script line was
        // sent.
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_TRUE(r.out.empty()) << c.message << ": " << r.out;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

} // namespace
