#pragma once

#include <QString>
#include <QStringList>

// The command line of taviro-sim-device: which kernel device, how many bridges, their serial
// numbers and the test knobs.
struct SimDeviceOptions
{
    enum class Device { None, Uhid, Gadget };

    Device device = Device::None;
    int count = 1;      // bridges behind /dev/uhid
    QString controller; // USB device controller of the gadget; empty: the first free one
    QString serial;     // of the first bridge; empty: the device's default
    int unplugAfterMs = -1;
    bool burstCounter = false;
    int burstRate = 0; // reports per second of the gadget's stream; 0: as fast as taken
    bool help = false;

    // false with a one-line reason; the options are then undefined.
    bool parse(const QStringList& arguments, QString* error);

    // Bridge i's serial number: the first one's with its trailing number counted up
    // ("UHID0001", "UHID0002", ...), or with i + 1 appended when it ends in no digit.
    QString serialNumber(int index) const;

    static QString usage();
};
