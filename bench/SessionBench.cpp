// The session API's transaction rate: one session at zero latency (the figure the Python
// module is compared with), and sessions on as many bridges at once, each on its own thread,
// at zero and at 1 ms bridge latency.

#include "session/BridgeHub.h"
#include "session/BridgeSession.h"
#include "sim/SimPlatform.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// The transaction of the comparison: a 1-byte write and a 2-byte read, joined by a repeated
// START (the temperature sensor's register pointer, then its value).
QList<Segment> pointerThenRead()
{
    Segment pointer = Segment::write(0x48, QByteArray(1, '\0'), false);
    Segment read = Segment::readBytes(0x48, 2);
    read.begin = Segment::Begin::RepeatedStart;
    return {pointer, read};
}

void BM_SessionTransaction(benchmark::State& state)
{
    SimPlatform sim;
    sim.addBridges(1);
    sim.devices().first()->setReplyLatencyMs(0);
    BridgeHub hub(sim);
    hub.waitForEnumeration();
    BridgeSession session(hub);
    if (session.waitReady()) {
        state.SkipWithError("no bridge");
        return;
    }
    const QList<Segment> segments = pointerThenRead();
    SessionError error;
    for (auto _ : state) {
        benchmark::DoNotOptimize(session.transaction(segments, &error));
        if (error) {
            state.SkipWithError(error.message.toStdString().c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SessionTransaction)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Args: bridge latency in ms, number of sessions (one thread and one simulated platform each).
void BM_SessionsAtOnce(benchmark::State& state)
{
    const int latency = int(state.range(0));
    const int sessions = int(state.range(1));
    constexpr auto Duration = std::chrono::seconds(3);
    std::atomic<qint64> total{0};
    std::atomic<int> failed{0};
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int i = 0; i < sessions; ++i) {
            threads.emplace_back([&] {
                QEventLoop dispatcher; // gives this thread an event dispatcher
                SimPlatform sim;
                sim.addBridges(1);
                sim.devices().first()->setReplyLatencyMs(latency);
                BridgeHub hub(sim);
                hub.waitForEnumeration();
                BridgeSession session(hub);
                if (session.waitReady()) {
                    ++failed;
                    return;
                }
                const QList<Segment> segments = pointerThenRead();
                const auto end = std::chrono::steady_clock::now() + Duration;
                qint64 done = 0;
                SessionError error;
                while (std::chrono::steady_clock::now() < end) {
                    session.transaction(segments, &error);
                    if (error) {
                        ++failed;
                        return;
                    }
                    ++done;
                }
                total += done;
            });
        }
        for (std::thread& t : threads)
            t.join();
    }
    if (failed) {
        state.SkipWithError("a session failed");
        return;
    }
    state.counters["transactions_per_s"] =
        double(total) / std::chrono::duration<double>(Duration).count();
}
BENCHMARK(BM_SessionsAtOnce)
    ->ArgNames({"latency_ms", "sessions"})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
