#include "app/MainModel.h"
#include "base/EventPump.h"
#include "base/MemoryCommandEditor.h"
#include "base/MemoryStatusWindow.h"
#include "link/BridgeCommands.h"
#include "link/HidrawPlatform.h"
#include "link/THidDevice.h"
#include "sim/SimPlatform.h"
#include "sim/SimUhidDevice.h"
#include "simdevice/SimGadgetDevice.h"
#include "support/RecordingUiPort.h"
#include "support/TempFolderPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// One exchange as in bench_exchange (StartTransfer on the GUI thread until OnReport has
// handled the reply), on the same simulated firmware reached three ways: in process, through
// /dev/uhid and hidraw, and as a USB device (configfs gadget on dummy_hcd) through usbhid and
// hidraw. The kernel paths need root and the modules (the kernel test's guest has them); they
// report an error elsewhere.
void exchanges(benchmark::State& state, HidPlatform& platform, const QString& serial)
{
    QTemporaryDir dir;
    RecordingUiPort ui;
    MemoryCommandEditor editor;
    MemoryStatusWindow status;
    MainModel model(platform, ui, editor, status, pathsIn(dir));
    model.FormActivate();
    model.start();
    BridgeList& bridges = model.bridges();
    const bool ready = pumpUntil(
        [&] {
            const THIDBridge* b = bridges.SelectedBridge();
            return bridges.count() == 1 && b && !b->VersionQueryPending &&
                   b->Device->SerialNumber() == serial;
        },
        30000);
    if (!ready) {
        state.SkipWithError("the bridge did not come up");
        return;
    }
    model.control().pollTimer().stop();
    LinkFlags& flags = model.flags();
    pumpUntil([&] { return !flags.WriteOutstanding; }, 2000);
    const TIIC_Packet read = BridgeCommands::busScanProbe(0x48);
    for (auto _ : state) {
        model.transport().StartTransfer(read);
        pumpUntil([&] { return !flags.WriteOutstanding; });
    }
    state.counters["exchanges/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ExchangeInProcess(benchmark::State& state)
{
    SimPlatform sim;
    sim.addBridge(QStringLiteral("SIM0001")).setReplyLatencyMs(0);
    exchanges(state, sim, QStringLiteral("SIM0001"));
}
BENCHMARK(BM_ExchangeInProcess)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ExchangeUhid(benchmark::State& state)
{
    SimUhidDevice bridge(QStringLiteral("UHID0001"));
    QString error;
    if (!bridge.create(&error)) {
        state.SkipWithError(("no uhid bridge: " + error).toStdString().c_str());
        return;
    }
    HidrawPlatform platform;
    exchanges(state, platform, QStringLiteral("UHID0001"));
}
BENCHMARK(BM_ExchangeUhid)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ExchangeGadget(benchmark::State& state)
{
    SimGadgetDevice bridge(QStringLiteral("GADGET01"));
    QString error;
    if (!bridge.create(&error)) {
        state.SkipWithError(("no gadget bridge: " + error).toStdString().c_str());
        return;
    }
    HidrawPlatform platform;
    exchanges(state, platform, QStringLiteral("GADGET01"));
}
BENCHMARK(BM_ExchangeGadget)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
