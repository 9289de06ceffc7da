#pragma once

#include "link/HidPlatform.h"
#include "sim/TargetDescription.h"

#include <QHash>
#include <QStringList>

#include <memory>

// The device options of the window and of every CLI command that talks to bridges:
//   --simulate[=N]   simulated bridges SIM0001..SIM000N (default 1) instead of the system's
//   --targets [SERIAL=]FILE  the targets on the simulated bus from a description file, for
//                    every simulated bridge or for the one with that serial (given again for
//                    each bridge that differs); default: examples/targets/default.ini
//   --bridge SERIAL  the bridge to use (default: the first one found)
class DeviceOptions
{
public:
    static constexpr const char* Usage =
        "[--simulate[=N] [--targets [SERIAL=]FILE]...] [--bridge SERIAL]";

    // Takes the options it knows out of args; false, with a message, on bad usage or on a
    // target file that cannot be read or is wrong ("FILE:LINE: what is wrong").
    bool parse(QStringList& args, QString* error);

    bool simulate() const { return m_simulate; }
    int simulatedBridges() const { return m_bridges; }
    const QString& bridgeSerial() const { return m_bridgeSerial; }

    // The simulated platform with its bridges, or the system's hidraw devices.
    std::unique_ptr<HidPlatform> createPlatform() const;

private:
    bool takeTargets(const QString& value, QString* error);

    bool m_simulate = false;
    bool m_hasTargets = false;
    QList<TargetDescription> m_targets;                       // for every simulated bridge
    QHash<QString, QList<TargetDescription>> m_bridgeTargets; // by serial
    int m_bridges = 1;
    QString m_bridgeSerial;
};
