/*
 * Checks the configfs tree that SimGadgetDevice::build writes, with a temporary folder as its
 * root. The fixture makes the root and its usb_gadget folder. Each test builds a gadget there and
 * reads back the files written. It then checks that the tree goes with the gadget, or that build
 * refuses with a message naming what is missing.
 */
#include "sim/SimUhidDevice.h"
#include "simdevice/SimGadgetDevice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray read(const QString& path)
{
    QFile f(path);
    // A missing file reads as <missing>, so it fails a comparison instead of matching an empty
    // expectation.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QString hex4(int value)
{
    // Four lowercase hex digits after 0x: 0x409 gives "0x0409" and 0x50 gives "0x0050".
    return QStringLiteral("0x%1").arg(value, 4, 16, QLatin1Char('0'));
}

// A plain folder stands in for configfs: what the gadget writes there is what the kernel
// would read.
class SimGadgetTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("usb_gadget")));
    }
    QString path(const QString& relative) const { return dir.filePath(relative); }

    QTemporaryDir dir;
};

TEST_F(SimGadgetTree, DescribesTheBridgeAndRemovesItAll)
{
    {
        // The inner block ends the gadget's life before the check that usb_gadget is empty again.
        SimGadgetDevice gadget(QStringLiteral("GADGET/7"), QString(), dir.path());
        gadget.setLanguages({0x0409, 0x0407});
        QString error;
        ASSERT_TRUE(gadget.build(&error)) << error.toStdString();
        // The slash of GADGET/7 becomes an underscore in the directory name, while the serial
        // strings keep it.
        EXPECT_EQ(gadget.gadgetPath(), path("usb_gadget/taviro-GADGET_7"))
            << "no slash in a configfs name";
        const QString g = gadget.gadgetPath();
        EXPECT_EQ(read(g + "/idVendor"), hex4(TAVIRO_BRIDGE_VID).toLatin1());
        EXPECT_EQ(read(g + "/idProduct"), hex4(TAVIRO_BRIDGE_PID).toLatin1());
        EXPECT_EQ(read(g + "/bcdDevice"), "0x0000") << "the bridge's version number";
        for (const char* language : {"0x0409", "0x0407"}) {
            const QString s = g + "/strings/" + language;
            EXPECT_EQ(read(s + "/serialnumber"), "GADGET/7") << language;
            EXPECT_EQ(read(s + "/manufacturer"), "Taviro") << language;
            EXPECT_EQ(read(s + "/product"), "Taviro simulated bridge") << language;
        }
        const QString f = g + "/functions/hid.bridge";
        EXPECT_EQ(read(f + "/report_length"), "64");
        EXPECT_EQ(read(f + "/report_desc"), SimUhidDevice::reportDescriptor());
        EXPECT_EQ(read(f + "/protocol"), "0");
        EXPECT_EQ(QFileInfo(g + "/configs/c.1/hid.bridge").symLinkTarget(), f)
            << "the function is in the configuration";
        EXPECT_EQ(read(g + "/configs/c.1/MaxPower"), "100");
        EXPECT_FALSE(QFile::exists(g + "/UDC")) << "made, not bound";
    }
    EXPECT_TRUE(QDir(path("usb_gadget")).isEmpty()) << "the gadget goes with its owner";
}

TEST_F(SimGadgetTree, SaysWhatIsMissingAndLeavesAnotherGadgetAlone)
{
    QString error;
    // A ready-made taviro-B1 with an idVendor file stands for a gadget already there. build must
    // refuse it and leave it untouched after other is destroyed.
    ASSERT_TRUE(QDir(path("usb_gadget")).mkdir(QStringLiteral("taviro-B1")));
    ASSERT_TRUE(QFile(path("usb_gadget/taviro-B1/idVendor")).open(QIODevice::WriteOnly));
    {
        SimGadgetDevice other(QStringLiteral("B1"), QString(), dir.path());
        EXPECT_FALSE(other.build(&error));
        EXPECT_EQ(error, path("usb_gadget/taviro-B1") +
                             " exists already: another taviro-sim-device serves serial B1, or "
                             "one that was killed left it behind");
    }
    EXPECT_TRUE(QFile::exists(path("usb_gadget/taviro-B1/idVendor")));

    ASSERT_TRUE(QDir(path("usb_gadget")).removeRecursively());
    // The folder empty keeps the root non-empty once usb_gadget is gone, which build reads as
    // configfs mounted without libcomposite. As a root itself, empty reads as configfs not
    // mounted.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("empty")));
    SimGadgetDevice noLibcomposite(QStringLiteral("B2"), QString(), dir.path());
    EXPECT_FALSE(noLibcomposite.build(&error));
    EXPECT_EQ(error, "the kernel offers no USB gadgets in configfs: load the libcomposite module "
                     "(modprobe libcomposite)")
        << "configfs mounted (something in it), no usb_gadget";

    SimGadgetDevice notMounted(QStringLiteral("B3"), QString(), path("empty"));
    EXPECT_FALSE(notMounted.build(&error));
    EXPECT_EQ(error, "configfs is not mounted on " + path("empty") +
                         ": mount it with 'mount -t "
                         "configfs none " +
                         path("empty") + "' (as root)");
}

} // namespace
