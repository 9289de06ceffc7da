#include "cli/ScanCommand.h"

#include "cli/CliSession.h"
#include "cli/ScriptArguments.h"
#include "script/BusScan.h"

#include <optional>

int runScanCommand(const QStringList& arguments)
{
    QStringList args = arguments;
    DeviceOptions device;
    QString error;
    if (!device.parse(args, &error))
        return cli::usageError(ScanCommand, error);
    ScriptArguments options;
    options.takesScript = false;
    if (const std::optional<int> code = options.parse(ScanCommand, args))
        return *code;

    CliSession cli(device);
    BridgeSession& session = cli.session();
    session.setVariables(options.variables);
    if (!cli.waitForBridge())
        return 1;
    // Reset is what ends a scan in the window; here an interrupt ends it the same way,
    // without resetting the bridge.
    cli.onInterrupt = [&] { session.interrupt(); };
    SessionError failure;
    session.scan(&failure);
    cli.flushStatus();
    if (failure.kind == SessionError::Kind::BridgeRemoved)
        return cli.bridgeRemoved();
    return failure ? 1 : 0;
}
