#!/usr/bin/python3
"""i2c_rdwr through the Python module against the same transaction through BridgeSession in
C++ (bench_session), in one run, on a simulated bridge at zero latency: a 1-byte write and a
2-byte read joined by a repeated START.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_rdwr.py build/bench/bench_session
"""

import json
import subprocess
import sys
import time

import taviro
from taviro import i2c_msg

SECONDS = 3.0


def python_rate():
    with taviro.Simulator(bridges=1, latency_ms=0).open() as bridge:
        for _ in range(200):  # warm-up
            bridge.i2c_rdwr(i2c_msg.write(0x48, [0]), i2c_msg.read(0x48, 2))
        done = 0
        end = time.perf_counter() + SECONDS
        while time.perf_counter() < end:
            bridge.i2c_rdwr(i2c_msg.write(0x48, [0]), i2c_msg.read(0x48, 2))
            done += 1
        return done / SECONDS


def cpp_rate(bench):
    out = subprocess.run(
        [bench, "--benchmark_filter=BM_SessionTransaction", "--benchmark_format=json"],
        capture_output=True, check=True, text=True).stdout
    return json.loads(out)["benchmarks"][0]["items_per_second"]


def main():
    bench = sys.argv[1] if len(sys.argv) > 1 else "build/bench/bench_session"
    cpp = []
    python = []
    for _ in range(2):  # interleaved, so that a busy moment of the machine hits both
        cpp.append(cpp_rate(bench))
        python.append(python_rate())
    c = max(cpp)
    p = max(python)
    print(f"C++ BridgeSession: {c:,.0f} transactions/s  (runs: {', '.join(f'{x:,.0f}' for x in cpp)})")
    print(f"Python i2c_rdwr:   {p:,.0f} transactions/s  (runs: {', '.join(f'{x:,.0f}' for x in python)})")
    print(f"Python / C++:      {100 * p / c:.1f} %")


if __name__ == "__main__":
    main()
