/*
 * Parses the command line, blocks the stop signals, then starts either count bridges through
 * /dev/uhid or one configfs gadget. It then waits for a signal or for the unplug time. Exit code 2
 * means bad arguments, 1 means a device could not be made, and 0 means a normal end. The devices
 * are destroyed as main returns, and the gadget's destructor unbinds and removes it.
 */
#include "sim/SimUhidDevice.h"
#include "simdevice/SimDeviceOptions.h"
#include "simdevice/SimGadgetDevice.h"

#include <QStringList>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

void print(FILE* stream, const QString& line)
{
    std::fputs(line.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// Returns 1 so callers can write return fail(...).
int fail(const QString& reason)
{
    print(stderr, QStringLiteral("taviro-sim-device: ") + reason);
    return 1;
}

// Why /dev/uhid cannot be used, in one line; empty when it can.
QString uhidProblem()
{
    // Checked first, so a missing module gets its own message rather than a permission one.
    if (!SimUhidDevice::available())
        return QStringLiteral("/dev/uhid does not exist: load the uhid module (modprobe uhid)");
    if (::access("/dev/uhid", R_OK | W_OK) != 0)
        return QStringLiteral("no permission to open /dev/uhid: run as root, or give your user "
                              "read and write access to it");
    return {};
}

// Waits for SIGINT, SIGTERM or SIGHUP (blocked in every thread) at most ms (-1: no limit);
// true when one came.
bool waitForSignal(const sigset_t& signals, int ms)
{
    // With ms < 0, waits without limit. Otherwise, for example, 1500 ms becomes {1 s, 500000000
    // ns}, and EAGAIN means the time ran out. Other failures, such as EINTR, are retried.
    for (;;) {
        int result = 0;
        if (ms < 0) {
            int signal = 0;
            result = sigwait(&signals, &signal) == 0 ? signal : -1;
        } else {
            const timespec timeout{ms / 1000, long(ms % 1000) * 1000000L};
            result = sigtimedwait(&signals, nullptr, &timeout);
            if (result < 0 && errno == EAGAIN)
                return false;
        }
        if (result > 0)
            return true;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    SimDeviceOptions options;
    QString error;
    if (!options.parse(args, &error)) {
        print(stderr, QStringLiteral("taviro-sim-device: ") + error);
        std::fputs(SimDeviceOptions::usage().toLocal8Bit().constData(), stderr);
        return 2;
    }
    if (options.help) {
        std::fputs(SimDeviceOptions::usage().toLocal8Bit().constData(), stdout);
        return 0;
    }

    // Before any thread starts, so that only sigwait below sees them.
    sigset_t signals;
    sigemptyset(&signals);
    for (const int s : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&signals, s);
    // Threads inherit this mask, including the gadget's serving thread, so the signals stay
    // pending for sigwait instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::vector<std::unique_ptr<SimUhidDevice>> uhid;
    std::unique_ptr<SimGadgetDevice> gadget;
    if (options.device == SimDeviceOptions::Device::Uhid) {
        if (const QString problem = uhidProblem(); !problem.isEmpty())
            return fail(problem);
        for (int i = 0; i < options.count; ++i) {
            // Each bridge gets its own serial. On the first failure main returns, and the vector
            // destroys the bridges made so far.
            auto bridge = std::make_unique<SimUhidDevice>(options.serialNumber(i));
            bridge->firmware().setBurstCounter(options.burstCounter);
            if (!bridge->create(&error))
                return fail(QStringLiteral("cannot create a device through /dev/uhid: ") + error);
            print(stdout, QStringLiteral("taviro-sim-device: bridge %1 through /dev/uhid")
                              .arg(options.serialNumber(i)));
            uhid.push_back(std::move(bridge));
        }
    } else {
        // Uses the default configfs root; an empty controller picks the first free one.
        gadget = std::make_unique<SimGadgetDevice>(options.serial, options.controller);
        gadget->firmware().setBurstCounter(options.burstCounter);
        gadget->setBurstRate(options.burstRate);
        if (!gadget->create(&error))
            return fail(error);
        print(stdout, QStringLiteral("taviro-sim-device: bridge %1 on USB device controller %2 "
                                     "(%3, gadget %4)")
                          .arg(options.serial, gadget->controller(), gadget->deviceNode(),
                               gadget->gadgetPath()));
    }

    // false means unplugAfterMs ran out; -1 never runs out. The gadget is unbound but stays built
    // until its destructor runs, while the uhid bridges are destroyed at once.
    if (!waitForSignal(signals, options.unplugAfterMs)) {
        // Unplugged as asked: the devices leave the bus now; what is left goes below.
        if (gadget)
            gadget->unplug();
        uhid.clear();
        print(stdout, QStringLiteral("taviro-sim-device: unplugged"));
    }
    return 0;
}
