/*
 * Takes the device options out of a command line, leaving every other argument in place, and
 * builds the HID platform they select. parse walks the list and removes each option it knows,
 * together with its value; takeTargets loads a target description file either into the list shared
 * by all simulated bridges or into the map keyed by serial. Only after the whole list is read does
 * parse check that targets come with --simulate and that each serial names a simulated bridge, so
 * the order of the options does not matter. createPlatform then uses the same fields to give each
 * simulated bridge its targets.
 */
#include "app/DeviceOptions.h"

#include "link/HidrawPlatform.h"
#include "sim/SimPlatform.h"
#include "sim/TargetFile.h"

namespace {
constexpr int MaxSimulatedBridges = 99;
}

bool DeviceOptions::parse(QStringList& args, QString* error)
{
    const QString simulate = QStringLiteral("--simulate");
    const QString bridge = QStringLiteral("--bridge");
    const QString targets = QStringLiteral("--targets");
    // The index moves on only past arguments it does not know; when an option is removed, i stays
    // on the argument that slid into its place.
    for (qsizetype i = 0; i < args.size();) {
        const QString& arg = args.at(i);
        if (arg == simulate || arg.startsWith(simulate + u'=')) {
            m_simulate = true;
            // A bare --simulate means one bridge; if --simulate is given again, the later one
            // overrides the earlier.
            m_bridges = 1;
            if (arg != simulate) {
                bool ok = false;
                m_bridges = arg.mid(simulate.size() + 1).toInt(&ok);
                // "--simulate=0" is accepted and gives no bridges; "--simulate=x" and
                // "--simulate=100" fail here.
                if (!ok || m_bridges < 0 || m_bridges > MaxSimulatedBridges) {
                    if (error)
                        *error = QStringLiteral("--simulate takes a number of bridges from 0 to %1")
                                     .arg(MaxSimulatedBridges);
                    return false;
                }
            }
            args.removeAt(i);
        } else if (arg == bridge || arg.startsWith(bridge + u'=')) {
            if (arg == bridge) {
                if (i + 1 >= args.size()) {
                    if (error)
                        *error = QStringLiteral("--bridge needs a serial number");
                    return false;
                }
                m_bridgeSerial = args.at(i + 1);
                // The value at i + 1 is removed before the option at i, so that removing i does
                // not shift the value out of reach.
                args.removeAt(i + 1);
            } else {
                m_bridgeSerial = arg.mid(bridge.size() + 1);
            }
            args.removeAt(i);
            // "--bridge=" with nothing after it fails here, after it has already been taken out of
            // args.
            if (m_bridgeSerial.isEmpty()) {
                if (error)
                    *error = QStringLiteral("--bridge needs a serial number");
                return false;
            }
        } else if (arg == targets || arg.startsWith(targets + u'=')) {
            QString value;
            if (arg == targets) {
                // A trailing --targets with no value passes an empty string, which takeTargets
                // rejects as a missing file.
                value = i + 1 < args.size() ? args.at(i + 1) : QString();
                if (i + 1 < args.size())
                    args.removeAt(i + 1);
            } else {
                value = arg.mid(targets.size() + 1);
            }
            args.removeAt(i);
            if (!takeTargets(value, error))
                return false;
        } else {
            ++i;
        }
    }
    if ((m_hasTargets || !m_bridgeTargets.isEmpty()) && !m_simulate) {
        if (error)
            *error = QStringLiteral("--targets goes with --simulate");
        return false;
    }
    for (auto it = m_bridgeTargets.cbegin(); it != m_bridgeTargets.cend(); ++it) {
        bool ok = false;
        // The key must be exactly "SIM" plus four digits: "SIM0002" gives n = 2 and matches the
        // rebuilt name, while "SIM2" also parses to 2 but fails the comparison; n must lie within
        // the --simulate count.
        const int n = it.key().mid(3).toInt(&ok);
        if (!ok || n < 1 || n > m_bridges ||
            it.key() != QStringLiteral("SIM%1").arg(n, 4, 10, QLatin1Char('0'))) {
            if (error)
                *error = QStringLiteral("--targets names %1, which is no simulated bridge")
                             .arg(it.key());
            return false;
        }
    }
    return true;
}

// "FILE" or "SERIAL=FILE"; a file name with '=' in it is told apart by its '/' or '.'
// before the '='.
bool DeviceOptions::takeTargets(const QString& value, QString* error)
{
    const qsizetype eq = value.indexOf(u'=');
    const QString serial = eq > 0 ? value.left(eq) : QString();
    // "SIM0001=a.ini" is per bridge, "a.ini" or "dir/x=y.ini" is one path for all bridges, and
    // "=a.ini" (eq is 0) is taken whole as the path.
    const bool perBridge = !serial.isEmpty() && !serial.contains(u'/') && !serial.contains(u'.');
    const QString path = perBridge ? value.mid(eq + 1) : value;
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("--targets needs a target description file");
        return false;
    }
    TargetFile file;
    if (!file.load(path)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (perBridge) {
        m_bridgeTargets.insert(serial, file.targets());
    } else {
        m_hasTargets = true;
        m_targets = file.targets();
    }
    return true;
}

std::unique_ptr<HidPlatform> DeviceOptions::createPlatform() const
{
    if (!m_simulate)
        return std::make_unique<HidrawPlatform>();
    auto sim = std::make_unique<SimPlatform>();
    sim->addBridges(m_bridges);
    for (SimDevice* device : sim->devices()) {
        // A bridge's own entry wins over the common list; a bridge with neither keeps the targets
        // SimPlatform gave it.
        const auto own = m_bridgeTargets.constFind(device->serialNumber());
        if (own != m_bridgeTargets.cend())
            device->firmware()->setTargets(*own);
        else if (m_hasTargets)
            device->firmware()->setTargets(m_targets);
    }
    return sim;
}
