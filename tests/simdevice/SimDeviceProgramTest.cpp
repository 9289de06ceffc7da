/*
 * Runs the built taviro-sim-device program as a child process and checks its exit codes and
 * output. --help gives 0 with usage on stdout. Bad arguments give 2 with a message and usage on
 * stderr. Missing kernel support gives 1 with one line on stderr.
 */
#include "sim/SimUhidDevice.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

struct DeviceRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

DeviceRun runDevice(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(TAVIRO_SIM_DEVICE_PATH), args);
    DeviceRun r;
    // A run longer than 10 s is killed and comes back with exit code -1 and empty output, which
    // fails every exit-code check.
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

TEST(SimDeviceProgram, HelpAndBadUsage)
{
    const DeviceRun help = runDevice({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("usage: taviro-sim-device --uhid [N] | --gadget [UDC]"));
    const DeviceRun bad = runDevice({"--uhid", "--gadget"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.startsWith("taviro-sim-device: give either --uhid or --gadget, once\n"
                                   "usage: "))
        << bad.err.toStdString();
}

// Where the kernel lacks the device (as on most hosts), one plain line says what to do.
TEST(SimDeviceProgram, SaysInOneLineWhatTheKernelLacks)
{
    // Skipped where uhid or configfs gadgets exist, since the program could then get past the
    // missing-support message.
    if (SimUhidDevice::available() ||
        QDir(QStringLiteral("/sys/kernel/config/usb_gadget")).exists())
        GTEST_SKIP() << "this kernel has uhid or USB gadgets";
    const DeviceRun uhid = runDevice({"--uhid", "2"});
    EXPECT_EQ(uhid.exitCode, 1);
    EXPECT_EQ(uhid.err, "taviro-sim-device: /dev/uhid does not exist: load the uhid module "
                        "(modprobe uhid)\n");
    const DeviceRun gadget = runDevice({"--gadget"});
    EXPECT_EQ(gadget.exitCode, 1);
    EXPECT_TRUE(gadget.err == "taviro-sim-device: no USB device controller in /sys/class/udc: "
                              "load dummy_hcd for a virtual one (modprobe dummy_hcd)\n")
        << gadget.err.toStdString();
    EXPECT_TRUE(uhid.out.isEmpty() && gadget.out.isEmpty());
}

} // namespace
