/*
 * Puts the simulated firmware on a USB device controller as a configfs HID gadget and serves the
 * gadget's /dev/hidgN node on its own thread. create() picks a controller and has build() write
 * the gadget's folders, attributes and function link. plug() then binds the gadget, and run()
 * loops over the node: it feeds host reports to m_firmware, writes the replies and burst reports,
 * and reads UDC every BindCheckMs to notice unplugs made from outside. The destructor signals the
 * eventfd m_stopFd, which ends every wait of the thread, joins it, and lets remove() unbind and
 * delete the tree, innermost folders first.
 */
#include "simdevice/SimGadgetDevice.h"

#include "sim/SimUhidDevice.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// build() and remove() both build their paths from these names, so remove() finds exactly the
// folders that build() made.
constexpr char Function[] = "hid.bridge";
constexpr char Config[] = "c.1";
// openNode() retries every NodeWaitStepMs until NodeWaitMs is up, which is about 150 tries at
// most.
constexpr int NodeWaitMs = 3000;
constexpr int NodeWaitStepMs = 20;
// How often the serving thread looks whether someone emptied or refilled UDC; configfs has
// no notification for it.
constexpr int BindCheckMs = 100;
// A reply the host does not take within this time is lost, as when nobody reads the device.
constexpr int ReplyHoldMs = 1000;
// How long the gadget stays unbound when the firmware asks to leave the bus, before it is bound
// again.
constexpr int RebootDelayMs = 100;

// The C library's message for an errno value, in the local 8-bit encoding.
QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Configfs folder names allow no slash; keep the serial readable.
QString folderName(const QString& serial)
{
    QString name = QStringLiteral("taviro-");
    // Non-ASCII letters become '_' as well; for example, serial "AB/12 x" gives "taviro-AB_12_x".
    for (const QChar c : serial)
        name += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'-' || c == u'_' ? c : u'_';
    return name;
}

QString hex4(quint16 value)
{
    // Always four hex digits, zero-padded: 0x1 gives "0x0001".
    return QStringLiteral("0x%1").arg(value, 4, 16, QLatin1Char('0'));
}

QByteArray readAttribute(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // An attribute that cannot be opened reads as empty, just like an empty one. trimmed() strips
    // the kernel's trailing newline, so bound() sees an emptied UDC as unbound.
    return file.readAll().trimmed();
}

// *error is set only on failure, so after a success it still holds the previous code.
bool makeFolder(const QString& path, int* error)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0755) == 0)
        return true;
    *error = errno;
    return false;
}

// A configfs folder goes with its attributes; a plain one (in tests) needs its files removed.
void removeFolder(const QString& path)
{
    // Only regular and hidden files are removed, not subfolders, so callers must remove inner
    // folders first. Failures are ignored.
    QDir dir(path);
    if (!dir.exists())
        return;
    for (const QString& name : dir.entryList(QDir::Files | QDir::NoSymLinks | QDir::Hidden))
        QFile::remove(dir.filePath(name));
    ::rmdir(QFile::encodeName(path).constData());
}

// Waits for events on fd; false on time-out or when stopFd is signalled (*stopped says which).
bool waitFor(int fd, short events, int stopFd, int timeoutMs, bool* stopped)
{
    // On EINTR, poll is retried with the full timeout again. When stopFd fires, the result is
    // false even if fd is also ready.
    pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
    int ready = 0;
    do
        ready = ::poll(fds, 2, timeoutMs);
    while (ready < 0 && errno == EINTR);
    *stopped = fds[1].revents != 0;
    return ready > 0 && fds[0].revents != 0 && !*stopped;
}

// true when stopFd was signalled within ms.
bool stoppedWithin(int stopFd, int ms)
{
    // Also serves as an interruptible sleep: callers pause ms but wake at once on stop.
    pollfd fd{stopFd, POLLIN, 0};
    int ready = 0;
    do
        ready = ::poll(&fd, 1, ms);
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

} // namespace

// Only stores the settings; nothing touches configfs until build() or create().
SimGadgetDevice::SimGadgetDevice(const QString& serial, const QString& udc, const QString& configfs)
    : m_serial(serial), m_udc(udc), m_configfs(configfs)
{}

SimGadgetDevice::~SimGadgetDevice()
{
    // Writing 1 makes the eventfd readable and wakes run() out of any poll. The join comes before
    // close so the thread never polls a closed descriptor, and remove() comes last so the node is
    // no longer in use.
    if (m_stopFd >= 0) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_stopFd, &one, sizeof one);
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_stopFd >= 0)
        ::close(m_stopFd);
    remove();
}

QStringList SimGadgetDevice::controllers(const QString& udcClassDir)
{
    // The names come back sorted; a missing folder gives an empty list.
    QStringList names =
        QDir(udcClassDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    return names;
}

// O_CREAT lets plain test folders get the file. A short write counts as failure, and errno is
// saved before close can change it. error may be null, as in plug() and unplug().
bool SimGadgetDevice::writeAttribute(const QString& path, const QByteArray& value, QString* error)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool ok =
        fd >= 0 && ::write(fd, value.constData(), size_t(value.size())) == ssize_t(value.size());
    const int saved = errno;
    if (fd >= 0)
        ::close(fd);
    if (!ok && error)
        *error = QStringLiteral("cannot write %1: %2").arg(path, errnoText(saved));
    return ok;
}

bool SimGadgetDevice::build(QString* error)
{
    // From here on, *error can be written without a null check.
    QString ignored;
    if (!error)
        error = &ignored;
    const QString gadgets = m_configfs + QStringLiteral("/usb_gadget");
    // An empty configfs folder means it is not mounted; a non-empty one without usb_gadget means
    // the gadget module is missing.
    if (!QDir(gadgets).exists()) {
        if (QDir(m_configfs).isEmpty())
            *error = QStringLiteral("configfs is not mounted on %1: mount it with "
                                    "'mount -t configfs none %1' (as root)")
                         .arg(m_configfs);
        else
            *error = QStringLiteral("the kernel offers no USB gadgets in configfs: load the "
                                    "libcomposite module (modprobe libcomposite)");
        return false;
    }
    // The folder is named after the serial, so a second instance with the same serial fails here
    // with EEXIST.
    const QString gadget = gadgets + u'/' + folderName(m_serial);
    int code = 0;
    if (!makeFolder(gadget, &code)) {
        if (code == EACCES || code == EPERM)
            *error = QStringLiteral("no permission to make a USB gadget in %1: run as root")
                         .arg(gadgets);
        else if (code == EEXIST)
            *error = QStringLiteral("%1 exists already: another taviro-sim-device serves "
                                    "serial %2, or one that was killed left it behind")
                         .arg(gadget, m_serial);
        else
            *error = QStringLiteral("cannot make %1: %2").arg(gadget, errnoText(code));
        return false;
    }
    // Set only once the top folder exists, so remove() from here on cleans up, and earlier
    // failures leave nothing behind.
    m_gadget = gadget;

    // Configfs makes the inner folders itself (EEXIST there); a plain folder needs them made.
    auto folder = [&](const QString& path) { return makeFolder(path, &code) || code == EEXIST; };
    const QByteArray serial = m_serial.toUtf8();
    bool ok = writeAttribute(gadget + QStringLiteral("/idVendor"),
                             hex4(TAVIRO_BRIDGE_VID).toLatin1(), error) &&
              writeAttribute(gadget + QStringLiteral("/idProduct"),
                             hex4(TAVIRO_BRIDGE_PID).toLatin1(), error) &&
              writeAttribute(gadget + QStringLiteral("/bcdDevice"), "0x0000", error) &&
              writeAttribute(gadget + QStringLiteral("/bcdUSB"), "0x0200", error) &&
              folder(gadget + QStringLiteral("/strings"));
    // One strings folder per language; an empty language list writes none.
    for (const quint16 language : std::as_const(m_languages)) {
        const QString strings = gadget + QStringLiteral("/strings/") + hex4(language);
        ok = ok && folder(strings) &&
             writeAttribute(strings + QStringLiteral("/serialnumber"), serial, error) &&
             writeAttribute(strings + QStringLiteral("/manufacturer"), "Taviro", error) &&
             writeAttribute(strings + QStringLiteral("/product"), "Taviro simulated bridge", error);
    }
    const QString config = gadget + QStringLiteral("/configs/") + QLatin1String(Config);
    ok = ok && folder(gadget + QStringLiteral("/configs")) && folder(config) &&
         writeAttribute(config + QStringLiteral("/MaxPower"), "100", error) &&
         folder(config + QStringLiteral("/strings")) &&
         folder(config + QStringLiteral("/strings/0x0409")) &&
         writeAttribute(config + QStringLiteral("/strings/0x0409/configuration"), "bridge", error);
    // writeAttribute fills *error itself, so an empty *error means a folder failed, and the last
    // mkdir code explains it.
    if (!ok) {
        if (error && error->isEmpty())
            *error =
                QStringLiteral("cannot make the gadget's configuration: %1").arg(errnoText(code));
        remove();
        return false;
    }
    const QString function = gadget + QStringLiteral("/functions/") + QLatin1String(Function);
    // ENOENT or ENODEV when making the function folder is reported as the missing HID function
    // module.
    if (!folder(gadget + QStringLiteral("/functions")) || !makeFolder(function, &code)) {
        *error = code == ENOENT || code == ENODEV
                     ? QStringLiteral("the kernel has no HID gadget function: load the usb_f_hid "
                                      "module (modprobe usb_f_hid)")
                     : QStringLiteral("cannot make the HID function: %1").arg(errnoText(code));
        remove();
        return false;
    }
    // The report length and descriptor match the uhid device, so both kinds of device present the
    // same reports.
    ok = writeAttribute(function + QStringLiteral("/protocol"), "0", error) &&
         writeAttribute(function + QStringLiteral("/subclass"), "0", error) &&
         writeAttribute(function + QStringLiteral("/report_length"),
                        QByteArray::number(SimFirmware::PayloadSize), error) &&
         writeAttribute(function + QStringLiteral("/report_desc"),
                        SimUhidDevice::reportDescriptor(), error);
    // The link puts the function into the configuration; without it, binding would expose no HID
    // interface.
    if (ok &&
        ::symlink(QFile::encodeName(function).constData(),
                  QFile::encodeName(config + u'/' + QLatin1String(Function)).constData()) != 0) {
        *error = QStringLiteral("cannot add the HID function to the configuration: %1")
                     .arg(errnoText(errno));
        ok = false;
    }
    // Any failure here tears down the partial tree.
    if (!ok)
        remove();
    return ok;
}

bool SimGadgetDevice::create(QString* error)
{
    QString reason;
    // Read once; used both to pick a controller and in the error messages.
    const QStringList present = controllers();
    if (m_udc.isEmpty()) {
        // The first controller no gadget of configfs is bound to.
        QStringList used;
        const QString gadgets = m_configfs + QStringLiteral("/usb_gadget");
        // Unbound gadgets contribute an empty string, which matches no controller name.
        for (const QString& g : QDir(gadgets).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            used << QString::fromUtf8(readAttribute(gadgets + u'/' + g + QStringLiteral("/UDC")));
        for (const QString& udc : present)
            if (!used.contains(udc)) {
                m_udc = udc;
                break;
            }
        if (m_udc.isEmpty()) {
            reason = present.isEmpty()
                         ? QStringLiteral("no USB device controller in %1: load dummy_hcd for a "
                                          "virtual one (modprobe dummy_hcd)")
                               .arg(QLatin1String(UdcClassDir))
                         : QStringLiteral("every USB device controller is in use (%1)")
                               .arg(present.join(QStringLiteral(", ")));
        }
    } else if (!present.contains(m_udc)) {
        reason = QStringLiteral("no USB device controller %1 (present: %2)")
                     .arg(m_udc, present.isEmpty() ? QStringLiteral("none")
                                                   : present.join(QStringLiteral(", ")));
    }
    // build() runs only when a controller was chosen, and it fills reason on failure.
    if (reason.isEmpty() && build(&reason)) {
        if (!plug()) {
            // EBUSY from writing UDC means another gadget holds the controller.
            const int code = errno;
            reason = code == EBUSY ? QStringLiteral("USB device controller %1 is in use").arg(m_udc)
                                   : QStringLiteral("cannot bind the gadget to %1: %2")
                                         .arg(m_udc, errnoText(code));
        } else {
            // The eventfd is made before the first openNode(), so openNode() and run() can be
            // stopped by the destructor. This openNode() only checks that the node appears; run()
            // opens its own.
            m_stopFd = ::eventfd(0, EFD_CLOEXEC);
            const int fd = openNode();
            if (fd >= 0) {
                ::close(fd);
                m_thread = std::thread([this] { run(); });
                return true;
            }
            // deviceNode() may be empty here when the dev attribute never showed up.
            reason = QStringLiteral("%1 did not appear").arg(deviceNode());
        }
        // Reached after a failed bind or a missing node, so nothing stays in configfs.
        remove();
    }
    if (error)
        *error = reason;
    return false;
}

// The steps run in reverse order of build(): unbind, unlink the function from the configuration,
// then delete folders from the leaves out. os_desc and webusb are tried as well; removeFolder
// returns at once for a missing folder.
void SimGadgetDevice::remove()
{
    if (m_gadget.isEmpty())
        return;
    unplug();
    const QString config = m_gadget + QStringLiteral("/configs/") + QLatin1String(Config);
    ::unlink(QFile::encodeName(config + u'/' + QLatin1String(Function)).constData());
    removeFolder(config + QStringLiteral("/strings/0x0409"));
    removeFolder(config + QStringLiteral("/strings"));
    removeFolder(config);
    removeFolder(m_gadget + QStringLiteral("/configs"));
    removeFolder(m_gadget + QStringLiteral("/functions/") + QLatin1String(Function));
    removeFolder(m_gadget + QStringLiteral("/functions"));
    for (const quint16 language : std::as_const(m_languages))
        removeFolder(m_gadget + QStringLiteral("/strings/") + hex4(language));
    removeFolder(m_gadget + QStringLiteral("/strings"));
    removeFolder(m_gadget + QStringLiteral("/os_desc"));
    removeFolder(m_gadget + QStringLiteral("/webusb"));
    removeFolder(m_gadget);
    // After this, remove() and unplug() do nothing and plug() returns false.
    m_gadget.clear();
}

bool SimGadgetDevice::unplug()
{
    // A gadget that is absent or already unbound counts as unplugged. Writing a newline to UDC
    // unbinds it.
    if (m_gadget.isEmpty() || !bound())
        return true;
    return writeAttribute(m_gadget + QStringLiteral("/UDC"), "\n", nullptr);
}

bool SimGadgetDevice::plug()
{
    if (m_gadget.isEmpty())
        return false;
    return writeAttribute(m_gadget + QStringLiteral("/UDC"), m_udc.toUtf8(), nullptr);
}

bool SimGadgetDevice::bound() const
{
    // Bound means UDC holds a controller name after trimming.
    return !readAttribute(m_gadget + QStringLiteral("/UDC")).isEmpty();
}

QString SimGadgetDevice::deviceNode() const
{
    // "major:minor"; the kernel names the node hidg<minor>.
    const QByteArray dev = readAttribute(m_gadget + QStringLiteral("/functions/") +
                                         QLatin1String(Function) + QStringLiteral("/dev"));
    // For example, dev "239:3" gives "/dev/hidg3". The result is empty when the attribute is
    // missing or has no colon.
    const int colon = dev.indexOf(':');
    if (colon < 0)
        return {};
    return QStringLiteral("/dev/hidg") + QString::fromLatin1(dev.mid(colon + 1));
}

// O_NONBLOCK makes reads and writes return EAGAIN instead of blocking, so run() keeps waiting only
// in poll, where it also sees the stop. The result is -1 on timeout or on stop.
int SimGadgetDevice::openNode()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(NodeWaitMs);
    for (;;) {
        const QString node = deviceNode();
        if (!node.isEmpty()) {
            const int fd =
                ::open(QFile::encodeName(node).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                return fd;
        }
        if (std::chrono::steady_clock::now() >= deadline ||
            (m_stopFd >= 0 && stoppedWithin(m_stopFd, NodeWaitStepMs)))
            return -1;
    }
}

void SimGadgetDevice::run()
{
    int fd = openNode();
    // Bind state at start: bound exactly when the node opened.
    bool wasBound = fd >= 0;
    auto lastCheck = std::chrono::steady_clock::now();
    quint8 buffer[2 * SimFirmware::PayloadSize];

    // false: the gadget is gone from the bus (the host will not take it).
    auto send = [&](const QByteArray& report) {
        // When the node takes no more, waits up to ReplyHoldMs for room. A timeout returns true,
        // so the reply is dropped as if nobody read it. A stop or a hard write error returns
        // false.
        for (;;) {
            if (::write(fd, report.constData(), size_t(report.size())) == report.size())
                return true;
            if (errno != EAGAIN && errno != EINTR)
                return false;
            bool stopped = false;
            if (!waitFor(fd, POLLOUT, m_stopFd, ReplyHoldMs, &stopped))
                return !stopped;
        }
    };
    QByteArray burstReport;
    // Acts like a power cut: the pending burst report is dropped, the firmware reboots, and the
    // node closes. fd stays -1 until the bind check sees an unbound gadget become bound again.
    auto lost = [&] {
        burstReport.clear();
        m_firmware.reboot();
        ::close(fd);
        fd = -1;
    };

    using Clock = std::chrono::steady_clock;
    // For example, 400 reports per second gives 2500 µs. With 0, the period is zero, and each
    // POLLOUT that comes while streaming sends a report.
    const auto burstPeriod =
        m_burstRate > 0 ? std::chrono::microseconds(1000000 / m_burstRate) : Clock::duration();
    Clock::time_point nextBurst = Clock::now();

    for (;;) {
        const bool streaming = fd >= 0 && m_firmware.streaming();
        bool burstDue = streaming;
        int timeoutMs = BindCheckMs;
        if (streaming && m_burstRate > 0) {
            // Rounds up, so 0.3 ms left becomes a 1 ms poll instead of a zero timeout. A time
            // already past makes the burst due.
            const auto wait =
                std::chrono::ceil<std::chrono::milliseconds>(nextBurst - Clock::now());
            if (wait.count() > 0) {
                burstDue = false;
                timeoutMs = std::min(timeoutMs, int(wait.count()));
            }
        }
        // While fd is -1, poll ignores the first entry and only waits for stop or the timeout.
        pollfd fds[2] = {{fd, short(POLLIN | (burstDue ? POLLOUT : 0)), 0}, {m_stopFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeoutMs);
        // On EINTR, ready stays negative, so after the bind check the round is skipped.
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[1].revents)
            break;

        const auto now = std::chrono::steady_clock::now();
        // Runs at most every BindCheckMs, whatever the traffic.
        if (now - lastCheck >= std::chrono::milliseconds(BindCheckMs)) {
            lastCheck = now;
            const bool isBound = bound();
            if (wasBound && !isBound && fd >= 0)
                lost();
            else if (!wasBound && isBound) {
                if (fd >= 0)
                    ::close(fd);
                fd = openNode();
            }
            wasBound = isBound;
        }
        if (fd < 0 || ready <= 0)
            continue;

        // One read takes one host report; the replies go out in order, and && stops at the first
        // that fails.
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                const SimFirmware::Response response = m_firmware.receive(buffer, int(n));
                bool delivered = true;
                for (const QByteArray& reply : response.replies)
                    delivered = delivered && send(reply);
                if (!delivered) {
                    lost();
                    continue;
                }
                // Burst timing restarts after each command.
                nextBurst = Clock::now();
                // The gadget is unbound, waits RebootDelayMs (a stop during the wait ends the
                // thread), and is bound again. wasBound is set so the next check does not take the
                // gap for an unplug.
                if (response.leaveBus) {
                    // Off the bus and back as what the firmware now is.
                    ::close(fd);
                    fd = -1;
                    unplug();
                    if (stoppedWithin(m_stopFd, RebootDelayMs))
                        break;
                    plug();
                    fd = openNode();
                    wasBound = true;
                }
                // Skips the burst write, since this round's revents are used up.
                continue;
            }
        }
        // On EAGAIN, burstReport is kept, so the next POLLOUT writes the same record.
        if (burstDue && (fds[0].revents & POLLOUT)) {
            // A record the host did not take yet is sent again, not skipped.
            if (burstReport.isEmpty())
                burstReport = m_firmware.nextBurstReport();
            if (::write(fd, burstReport.constData(), size_t(burstReport.size())) ==
                burstReport.size()) {
                burstReport.clear();
                // A host that stalled does not earn a catch-up flood.
                nextBurst = std::max(nextBurst + burstPeriod, now - std::chrono::milliseconds(50));
            } else if (errno != EAGAIN && errno != EINTR) {
                lost();
            }
        } else if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            lost();
        }
    }
    if (fd >= 0)
        ::close(fd);
}
