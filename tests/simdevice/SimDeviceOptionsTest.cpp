/*
 * Table-driven tests of SimDeviceOptions::parse and serialNumber. Valid argument lists must fill
 * device, count, controller, serial and unplugAfterMs. Invalid ones must fail with one exact
 * message. Serial numbers must count up from the given one. Each table case parses into a fresh
 * SimDeviceOptions.
 */
#include "simdevice/SimDeviceOptions.h"

#include <gtest/gtest.h>

namespace {

using Device = SimDeviceOptions::Device;

struct Good
{
    QStringList args;
    Device device;
    int count;
    QString controller;
    QString serial;
    // -1 in the table wherever no --unplug-after is given.
    int unplugAfterMs;
};

TEST(SimDeviceOptions, ParsesEachDeviceWithItsOptionalArgument)
{
    // Defaults shown here: count 1, serial UHID0001 or GADGET01, no controller. A plain argument
    // after --uhid is the count and one after --gadget is the controller. A --serial given before
    // the device still applies.
    const Good cases[] = {
        {{"--uhid"}, Device::Uhid, 1, "", "UHID0001", -1},
        {{"--uhid", "3"}, Device::Uhid, 3, "", "UHID0001", -1},
        {{"--uhid=2", "--serial", "AB07"}, Device::Uhid, 2, "", "AB07", -1},
        {{"--gadget"}, Device::Gadget, 1, "", "GADGET01", -1},
        {{"--gadget", "dummy_udc.1", "--unplug-after", "1500"},
         Device::Gadget,
         1,
         "dummy_udc.1",
         "GADGET01",
         1500},
        {{"--serial=X1", "--gadget", "--unplug-after=0"}, Device::Gadget, 1, "", "X1", 0},
    };
    for (const Good& c : cases) {
        SimDeviceOptions o;
        QString error;
        ASSERT_TRUE(o.parse(c.args, &error))
            << c.args.join(' ').toStdString() << ": " << error.toStdString();
        EXPECT_EQ(o.device, c.device) << c.args.join(' ').toStdString();
        EXPECT_EQ(o.count, c.count) << c.args.join(' ').toStdString();
        EXPECT_EQ(o.controller, c.controller) << c.args.join(' ').toStdString();
        EXPECT_EQ(o.serial, c.serial) << c.args.join(' ').toStdString();
        EXPECT_EQ(o.unplugAfterMs, c.unplugAfterMs) << c.args.join(' ').toStdString();
    }
    SimDeviceOptions o;
    QString error;
    ASSERT_TRUE(o.parse({"--gadget", "--burst-counter", "--burst-rate", "250"}, &error));
    EXPECT_TRUE(o.burstCounter);
    EXPECT_EQ(o.burstRate, 250);
    // --help parses without any device option, into the object already used for the burst case.
    ASSERT_TRUE(o.parse({"--help"}, &error));
    EXPECT_TRUE(o.help);
}

TEST(SimDeviceOptions, RejectsBadUsageWithOneLineReasons)
{
    // In the "x", "y" case, x is taken as the controller, so only y is unknown.
    const std::pair<QStringList, QString> cases[] = {
        {{}, "give --uhid or --gadget"},
        {{"--serial", "A"}, "give --uhid or --gadget"},
        {{"--uhid", "--gadget"}, "give either --uhid or --gadget, once"},
        {{"--uhid", "--uhid"}, "give either --uhid or --gadget, once"},
        {{"--uhid", "0"}, "--uhid takes a number of bridges from 1 to 16, not '0'"},
        {{"--uhid", "17"}, "--uhid takes a number of bridges from 1 to 16, not '17'"},
        {{"--uhid", "two"}, "--uhid takes a number of bridges from 1 to 16, not 'two'"},
        {{"--gadget", "--serial"}, "--serial needs a value"},
        {{"--gadget", "--serial", QString(64, u'A')}, "--serial takes 1 to 63 characters"},
        {{"--gadget", "--unplug-after", "-5"}, "--unplug-after takes milliseconds, not '-5'"},
        {{"--gadget", "--unplug-after", "soon"}, "--unplug-after takes milliseconds, not 'soon'"},
        {{"--gadget", "x", "y"}, "unknown option or argument 'y'"},
        {{"--gadget", "--burst-rate", "0"},
         "--burst-rate takes reports per second from 1 to 8000, not '0'"},
        {{"--uhid", "--burst-rate", "100"},
         "--burst-rate is for --gadget (a uhid bridge streams 1000 reports per second)"},
    };
    for (const auto& [args, reason] : cases) {
        SimDeviceOptions o;
        QString error;
        EXPECT_FALSE(o.parse(args, &error)) << args.join(' ').toStdString();
        EXPECT_EQ(error, reason) << args.join(' ').toStdString();
    }
}

// serialNumber(i) adds i to the trailing number and keeps its width, so UHID0009 + 1 = UHID0010
// and B99 + 1 = B100. Without trailing digits, index 0 is the serial itself and index 2 appends 3.
TEST(SimDeviceOptions, CountsSerialNumbersUpFromTheFirst)
{
    SimDeviceOptions o;
    o.serial = QStringLiteral("UHID0009");
    EXPECT_EQ(o.serialNumber(0), QLatin1String("UHID0009"));
    EXPECT_EQ(o.serialNumber(1), QLatin1String("UHID0010"));
    o.serial = QStringLiteral("B99");
    EXPECT_EQ(o.serialNumber(1), QLatin1String("B100")) << "the number grows past its digits";
    o.serial = QStringLiteral("BRIDGE");
    EXPECT_EQ(o.serialNumber(0), QLatin1String("BRIDGE"));
    EXPECT_EQ(o.serialNumber(2), QLatin1String("BRIDGE3"));
}

} // namespace
