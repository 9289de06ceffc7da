#pragma once

#include "sim/SimFirmware.h"

#include <QList>
#include <QString>

#include <atomic>
#include <thread>

// Puts a SimFirmware behind a USB device controller as a configfs HID gadget: the bridge's
// VID:PID, bcdDevice 0x0000, serial number and strings, the bridge's report descriptor, 64-byte
// reports, served on /dev/hidgN. Through dummy_hcd the kernel sees a real USB device on its
// own bus; on a board with a device controller another computer sees it over the cable.
//
// Unplugging empties the gadget's UDC file, as the tests also do from outside; the serving
// thread notices either way, cuts the firmware's power and opens the new /dev/hidgN once the
// gadget is bound again. Needs root (configfs) and the libcomposite and usb_f_hid modules.
class SimGadgetDevice
{
public:
    static constexpr char ConfigfsRoot[] = "/sys/kernel/config";
    static constexpr char UdcClassDir[] = "/sys/class/udc";

    // An empty udc takes the first free controller; configfs is where configfs is mounted
    // (another folder only in tests, where no kernel answers).
    explicit SimGadgetDevice(const QString& serial, const QString& udc = QString(),
                             const QString& configfs = QString::fromLatin1(ConfigfsRoot));
    ~SimGadgetDevice(); // unbinds and removes the gadget

    SimGadgetDevice(const SimGadgetDevice&) = delete;
    SimGadgetDevice& operator=(const SimGadgetDevice&) = delete;

    // The controllers of /sys/class/udc, sorted.
    static QStringList controllers(const QString& udcClassDir = QString::fromLatin1(UdcClassDir));

    // String descriptor 0: the languages the strings are given in (default US English only).
    void setLanguages(const QList<quint16>& languages) { m_languages = languages; }
    // Burst reports per second (before create()); 0, the default: as fast as the host takes
    // them (one per interrupt interval, 1 ms on a high-speed bus).
    void setBurstRate(int reportsPerSecond) { m_burstRate = reportsPerSecond; }

    // Makes the gadget's configfs tree (not bound); false with a one-line reason.
    bool build(QString* error = nullptr);
    // build(), binds it to the controller and serves /dev/hidgN; false with a one-line reason
    // (nothing left behind).
    bool create(QString* error = nullptr);
    // Unbinds and removes what build() made, as far as it exists.
    void remove();

    bool unplug(); // empties UDC
    bool plug();   // binds it again
    QString gadgetPath() const { return m_gadget; }
    QString controller() const { return m_udc; }
    QString deviceNode() const; // /dev/hidgN of the HID function
    SimFirmware& firmware() { return m_firmware; }

private:
    bool writeAttribute(const QString& path, const QByteArray& value, QString* error);
    bool bound() const;
    int openNode();
    void run();

    QString m_serial;
    QString m_udc;
    QString m_configfs;
    QString m_gadget; // the gadget's configfs folder, empty until build()
    QList<quint16> m_languages{0x0409};
    int m_burstRate = 0;
    SimFirmware m_firmware;
    int m_stopFd = -1;
    std::thread m_thread;
};
