/*
 * Reads the simulated-device program's command line into this object's fields, after first
 * resetting them to their defaults. Arguments of the form "--name=value" are split into two
 * arguments first. Each option is then checked where it is read, and rules that involve several
 * options are checked after the loop. serialNumber() derives each bridge's serial from the one
 * given, and usage() holds the help text.
 */
#include "simdevice/SimDeviceOptions.h"

namespace {
// Upper bound for the number of bridges that --uhid accepts.
constexpr int MaxUhidBridges = 16;
constexpr int MaxSerialLength = 63; // what uhid keeps of it
constexpr int MaxBurstRate = 8000;  // one report per microframe of a high-speed bus
} // namespace

bool SimDeviceOptions::parse(const QStringList& arguments, QString* error)
{
    *this = SimDeviceOptions();
    QStringList args = arguments;
    // "--name=value" is "--name value".
    for (int i = 0; i < args.size(); ++i) {
        const int equals = args[i].indexOf(u'=');
        if (args[i].startsWith(QLatin1String("--")) && equals > 2) {
            args.insert(i + 1, args[i].mid(equals + 1));
            args[i].truncate(equals);
            ++i;
        }
    }
    // A missing value and a next argument starting with "--" are both refused, so a value can
    // never begin with "--". A single dash, as in "-5", is still taken as a value.
    auto value = [&](int& i, const QString& name, QString* out) {
        if (i + 1 >= args.size() || args[i + 1].startsWith(QLatin1String("--"))) {
            *error = QStringLiteral("%1 needs a value").arg(name);
            return false;
        }
        *out = args[++i];
        return true;
    };
    auto chooseDevice = [&](Device device) {
        // Refuses any second device option, even a repeat of the same one.
        if (this->device != Device::None) {
            *error = QStringLiteral("give either --uhid or --gadget, once");
            return false;
        }
        this->device = device;
        return true;
    };
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        QString v;
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            help = true;
        } else if (a == QLatin1String("--uhid")) {
            if (!chooseDevice(Device::Uhid))
                return false;
            // The count is optional: a following argument not starting with "--" is taken as the
            // count and must be a number, so "--uhid foo" is an error.
            if (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--"))) {
                bool ok = false;
                count = args[++i].toInt(&ok);
                if (!ok || count < 1 || count > MaxUhidBridges) {
                    *error = QStringLiteral("--uhid takes a number of bridges from 1 to %1, not "
                                            "'%2'")
                                 .arg(MaxUhidBridges)
                                 .arg(args[i]);
                    return false;
                }
            }
        } else if (a == QLatin1String("--gadget")) {
            if (!chooseDevice(Device::Gadget))
                return false;
            // The controller is optional in the same way; without it the field keeps its default.
            if (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--")))
                controller = args[++i];
        } else if (a == QLatin1String("--serial")) {
            if (!value(i, a, &serial))
                return false;
            if (serial.isEmpty() || serial.size() > MaxSerialLength) {
                *error = QStringLiteral("--serial takes 1 to %1 characters").arg(MaxSerialLength);
                return false;
            }
        } else if (a == QLatin1String("--unplug-after")) {
            if (!value(i, a, &v))
                return false;
            bool ok = false;
            unplugAfterMs = v.toInt(&ok);
            // 0 is accepted; only negative or non-numeric values are refused.
            if (!ok || unplugAfterMs < 0) {
                *error = QStringLiteral("--unplug-after takes milliseconds, not '%1'").arg(v);
                return false;
            }
        } else if (a == QLatin1String("--burst-rate")) {
            if (!value(i, a, &v))
                return false;
            bool ok = false;
            burstRate = v.toInt(&ok);
            if (!ok || burstRate < 1 || burstRate > MaxBurstRate) {
                *error = QStringLiteral("--burst-rate takes reports per second from 1 to %1, "
                                        "not '%2'")
                             .arg(MaxBurstRate)
                             .arg(v);
                return false;
            }
        } else if (a == QLatin1String("--burst-counter")) {
            burstCounter = true;
        } else {
            *error = QStringLiteral("unknown option or argument '%1'").arg(a);
            return false;
        }
    }
    // --help alone needs no device, but every other argument is still checked.
    if (device == Device::None && !help) {
        *error = QStringLiteral("give --uhid or --gadget");
        return false;
    }
    // Each accepted --burst-rate is at least 1, so giving it with --uhid, or with no device, is
    // refused here.
    if (burstRate > 0 && device != Device::Gadget) {
        *error = QStringLiteral("--burst-rate is for --gadget (a uhid bridge streams 1000 "
                                "reports per second)");
        return false;
    }
    // The default serial depends on the device, so it can only be chosen after the loop.
    if (serial.isEmpty())
        serial = device == Device::Gadget ? QStringLiteral("GADGET01") : QStringLiteral("UHID0001");
    return true;
}

// Counts up the run of digits at the end of the serial and keeps its width as a minimum.
// "UHID0001" with index 2 gives "UHID0003", and "X99" with index 1 gives "X100".
QString SimDeviceOptions::serialNumber(int index) const
{
    int digits = 0;
    while (digits < serial.size() && serial[serial.size() - 1 - digits].isDigit())
        ++digits;
    if (digits == 0)
        return index == 0 ? serial : serial + QString::number(index + 1);
    const QString stem = serial.left(serial.size() - digits);
    const qulonglong number = serial.right(digits).toULongLong() + qulonglong(index);
    return stem + QStringLiteral("%1").arg(number, digits, 10, QLatin1Char('0'));
}

QString SimDeviceOptions::usage()
{
    // Static text; the exit codes it lists are returned by code other than parse().
    return QStringLiteral(
        "usage: taviro-sim-device --uhid [N] | --gadget [UDC]  [--serial SERIAL]\n"
        "                         [--unplug-after MS] [--burst-counter] [--burst-rate N]\n"
        "       taviro-sim-device --help\n\n"
        "Puts simulated bridges behind real kernel devices until it is stopped (Ctrl-C,\n"
        "SIGTERM), then removes what it made.\n\n"
        "  --uhid [N]          N bridges (default 1) through /dev/uhid: hidraw nodes without a\n"
        "                      USB parent (needs the uhid module and access to /dev/uhid)\n"
        "  --gadget [UDC]      one bridge as a USB device: a configfs HID gadget on the USB\n"
        "                      device controller UDC (default: the first free one of\n"
        "                      /sys/class/udc), served on /dev/hidgN (needs root, configfs and\n"
        "                      the libcomposite and usb_f_hid modules; dummy_hcd gives a\n"
        "                      virtual controller)\n"
        "  --serial SERIAL     serial number of the first bridge, counted up for the others\n"
        "                      (default UHID0001 or GADGET01)\n"
        "  --unplug-after MS   unplug the bridges MS milliseconds after they appeared, then end\n"
        "  --burst-counter     burst records carry their running number instead of target data\n"
        "  --burst-rate N      the gadget streams N burst reports per second (default: as fast\n"
        "                      as the host takes them)\n\n"
        "Exit codes: 0 stopped or unplugged as asked, 1 the device could not be made, 2 bad "
        "usage.\n");
}
