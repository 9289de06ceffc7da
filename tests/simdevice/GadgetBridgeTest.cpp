/*
 * Runs the simulated bridge as a USB gadget on a device controller and watches it from the host,
 * first through HidrawPlatform and THidDeviceController, then through MainModel's bridge list.
 * Each test calls skipWithoutGadgets and creates the gadget. It waits up to 20 s for the host to
 * see it, exchanges a report or checks the listing, then unplugs and replugs and waits for the
 * removal and the second arrival. The callbacks and the waiting lambdas share local counters and
 * the device pointer.
 */
#include "app/MainModel.h"
#include "base/MemoryCommandEditor.h"
#include "base/MemoryStatusWindow.h"
#include "link/HidrawPlatform.h"
#include "link/THidDevice.h"
#include "link/THidDeviceController.h"
#include "simdevice/SimGadgetDevice.h"
#include "support/RecordingUiPort.h"
#include "support/TempFolderPaths.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// CTest counts exit code 77 as skipped.
void skipWithoutGadgets()
{
    // std::exit ends the whole test program, so when configfs has no usb_gadget folder or no
    // controller is found, every test here reports as skipped.
    if (!QDir(QStringLiteral("/sys/kernel/config/usb_gadget")).exists() ||
        SimGadgetDevice::controllers().isEmpty()) {
        std::fprintf(stderr, "no USB gadget support or no device controller: skipped\n");
        std::exit(77);
    }
    // Tells from udevd's control socket which source of plug events the run relied on.
    std::fprintf(stderr, "plug events from %s\n",
                 QFile::exists(QStringLiteral("/run/udev/control")) ? "udevd"
                                                                    : "the kernel (no udevd)");
}

// A failed create is recorded by EXPECT_TRUE and the gadget is still returned; the caller's wait
// decides the outcome.
std::unique_ptr<SimGadgetDevice> createGadget(const QString& serial)
{
    auto gadget = std::make_unique<SimGadgetDevice>(serial);
    QString error;
    EXPECT_TRUE(gadget->create(&error)) << error.toStdString();
    return gadget;
}

// The simulated firmware as a USB device on a device controller, seen through usbhid, hidraw
// and the HID layer: identity from the USB parent, string descriptor 0 from the device
// itself, an exchange, and an unplug and replug of the gadget.
TEST(GadgetBridge, AnswersThroughTheUsbStackAndComesBackAfterAReplug)
{
    skipWithoutGadgets();
    SimGadgetDevice gadget(QStringLiteral("GADGET07"));
    gadget.setLanguages({0x0409, 0x0407});
    QString error;
    ASSERT_TRUE(gadget.create(&error)) << error.toStdString();

    HidrawPlatform platform;
    THidDeviceController controller(platform);
    THidDevice* device = nullptr;
    int arrivals = 0;
    int removals = 0;
    QList<QByteArray> replies;
    controller.setOnArrival([&](THidDevice* d) {
        // Other HID devices may arrive too; only the gadget's serial is counted.
        if (d->SerialNumber() != QLatin1String("GADGET07"))
            return;
        ++arrivals;
        EXPECT_EQ(d->Attributes().VendorID, TAVIRO_BRIDGE_VID);
        EXPECT_EQ(d->Attributes().ProductID, TAVIRO_BRIDGE_PID);
        EXPECT_EQ(d->Attributes().VersionNumber, 0x0000) << "bcdDevice of the USB parent";
        EXPECT_EQ(d->Caps().InputReportByteLength, 65);
        EXPECT_EQ(d->Caps().OutputReportByteLength, 65);
        // The device is borrowed and its input handler installed before device is set, so a waiter
        // that sees it non-null can already get replies.
        ASSERT_TRUE(controller.LendDevice(d));
        d->setOnInputReport([&](THidDevice*, quint8 id, const quint8* data, quint16 size) {
            EXPECT_EQ(id, 0);
            replies.append(QByteArray(reinterpret_cast<const char*>(data), size));
        });
        device = d;
    });
    controller.setOnRemoval([&](THidDevice* d) {
        // The held device is returned and the pointer cleared; the replug wait depends on that.
        if (d != device)
            return;
        ++removals;
        controller.ReturnDevice(device);
        device = nullptr;
    });
    controller.start();
    ASSERT_TRUE(waitFor([&] { return device != nullptr; }, 20000));

    // String descriptor 0 as the device gives it: both languages, not the fallback.
    platform.enumerate();
    quint32 openError = 0;
    const auto query = platform.open(device->PnPInfo().DevicePath, HidAccess::Query, openError);
    ASSERT_TRUE(query);
    std::u16string languages;
    ASSERT_TRUE(query->stringDescriptor0(languages));
    EXPECT_EQ(languages, std::u16string(u"\u0409\u0407"));

    // 65 bytes: report ID 0 first, then the 64-byte payload, zero after its first three bytes.
    const quint8 versionQuery[65] = {0x00, 0x03, 0x08, 0x81};
    auto exchange = [&] {
        // Clearing first keeps an earlier reply from passing this exchange. A reply passes only
        // with 64 bytes, bit 0 of its first byte set, and the expected bytes at offsets 5, 6 and
        // 8.
        replies.clear();
        if (!device->WriteOverlapped(versionQuery, sizeof versionQuery) || !device->WaitWrite(5000))
            return false;
        return waitFor([&] { return !replies.isEmpty(); }, 5000) && replies[0].size() == 64 &&
               (replies[0][0] & 0x01) && replies[0][5] == 2 && replies[0][6] == 5 &&
               quint8(replies[0][8]) == 0xA5;
    };
    EXPECT_TRUE(exchange());

    ASSERT_TRUE(gadget.unplug());
    ASSERT_TRUE(waitFor([&] { return removals == 1; }, 20000)) << "the unplug was seen";
    ASSERT_TRUE(gadget.plug());
    // Both a second arrival and a non-null device are needed, because the removal handler cleared
    // device.
    ASSERT_TRUE(waitFor([&] { return arrivals == 2 && device; }, 20000)) << "the replug was seen";
    EXPECT_TRUE(exchange()) << "the gadget serves its new node";
    controller.ReturnDevice(device);
}

// The window's model on the Linux platform: a gadget bridge listed with its version and
// selected, dropped when its controller lets it go, found again when bound again.
TEST(GadgetBridge, TheModelFollowsPlugAndUnplug)
{
    skipWithoutGadgets();
    QTemporaryDir dir;
    HidrawPlatform platform;
    RecordingUiPort ui;
    MemoryCommandEditor editor;
    MemoryStatusWindow status;
    MainModel model(platform, ui, editor, status, pathsIn(dir));
    model.FormActivate();
    model.start();
    BridgeList& bridges = model.bridges();
    // Listed means exactly one bridge, selected, with the gadget's serial and version in its text
    // and a matching connection text. After the unplug the list must empty and read disconnected,
    // and the replug must bring the same listing back.
    auto listed = [&] {
        return bridges.count() == 1 && bridges.SelectedBridge() &&
               bridges.texts() == QStringList{"USB-I2C converter N=GADGET08, Ver2.5"} &&
               bridges.connectionText() == QLatin1String("connected to N=1");
    };

    auto gadget = createGadget(QStringLiteral("GADGET08"));
    ASSERT_TRUE(waitFor(listed, 20000)) << bridges.texts().join(';').toStdString();
    ASSERT_TRUE(gadget->unplug());
    ASSERT_TRUE(waitFor([&] { return bridges.count() == 0; }, 20000));
    EXPECT_EQ(bridges.connectionText(), QLatin1String("disconnected"));
    ASSERT_TRUE(gadget->plug());
    EXPECT_TRUE(waitFor(listed, 20000)) << bridges.texts().join(';').toStdString();
}

} // namespace
