import errno
import os
import signal
import threading
import time

import numpy as np
import pytest

import taviro
from taviro import i2c_msg


def test_open_scan_and_identity():
    with taviro.open(simulate=1) as b:
        assert b.scan() == [0x48, 0x49, 0x50]
        assert b.serial == "SIM0001"
        assert b.firmware_version == "2.5"


def test_simulator_lists_bridges_and_opens_two_at_once(sim):
    listed = sim.bridges()
    assert [b["serial"] for b in listed] == ["SIM0001", "SIM0002"]
    assert listed[0]["firmware_version"] == "2.5"
    with sim.open() as a, sim.open("SIM0002") as b:
        a.i2c_rdwr(i2c_msg.write(0x50, [0x00, 0xAA]))
        b.i2c_rdwr(i2c_msg.write(0x50, [0x00, 0xBB]))
        for bridge, value in ((a, 0xAA), (b, 0xBB)):
            r = i2c_msg.read(0x50, 1)
            bridge.i2c_rdwr(i2c_msg.write(0x50, [0x00]), r)
            assert bytes(r) == bytes([value])
    with pytest.raises(OSError) as e:
        sim.open("NOPE", timeout=0.1)
    assert e.value.errno == errno.ENODEV


def test_i2c_rdwr_fills_reads_in_place_and_joins_messages(bridge):
    data = bytes(range(1, 41))
    bridge.i2c_rdwr(i2c_msg.write(0x50, b"\x10" + data))
    pointer = i2c_msg.write(0x50, [0x10])
    read = i2c_msg.read(0x50, 40)
    bridge.i2c_rdwr(pointer, read)
    assert bytes(read) == data
    assert list(read) == list(data)
    assert len(read) == 40


@pytest.mark.parametrize(
    "msgs, code, byte",
    [
        ([i2c_msg.write(0x51, [0])], errno.ENXIO, None),
        ([i2c_msg.read(0x22, 1)], errno.ENXIO, None),
    ],
)
def test_faults_follow_the_kernel_codes(bridge, msgs, code, byte):
    with pytest.raises(taviro.NackError) as e:
        bridge.i2c_rdwr(*msgs)
    assert isinstance(e.value, OSError)
    assert e.value.errno == code
    assert e.value.address == msgs[0].addr
    assert e.value.segment == 0
    assert e.value.byte is byte


def test_timeout_and_bad_arguments(sim, bridge):
    sim.fail_next("SIM0001", "drop")
    with pytest.raises(TimeoutError) as e:
        bridge.i2c_rdwr(i2c_msg.read(0x48, 2))
    assert e.value.errno == errno.ETIMEDOUT
    bridge.i2c_rdwr(i2c_msg.read(0x48, 2))  # usable again
    with pytest.raises(ValueError, match="7 bits"):
        bridge.i2c_rdwr(i2c_msg.write(0x80, [0]))
    with pytest.raises(TypeError):
        bridge.i2c_rdwr(b"\x00")
    with pytest.raises(ValueError):
        bridge.power = "12v"
    with pytest.raises(ValueError):
        bridge.speed = 200
    with pytest.raises(ValueError):
        sim.fail_next("SIM0001", "explode")


def test_run_gives_the_window_text_and_segments(bridge):
    results = bridge.run("S A0 00 01 ; set\nW 50 00 +\n01 02\nS A2 00")
    assert [r.text for r in results] == [
        "s A0+ 00+ 01+ p ; SET",
        "s A0+ 00+ ",
        "01+ 02+ p ",
        "s A2- 00- p ",
    ]
    assert [r.ok for r in results] == [True, True, True, False]
    first = results[0].segments[0]
    assert first.address == 0x50 and first.address_ack and first.write_acks == [True, True]
    assert results[0].elapsed_us >= 0
    with pytest.raises(taviro.ScriptError) as e:
        bridge.run("R 48 X\nQ 12")
    assert (e.value.line, e.value.column) == (2, 0)


def test_power_speed_and_reset(bridge):
    bridge.power = "5v"
    assert bridge.power == "5v"
    assert bridge.target_powered
    bridge.speed = 400
    assert bridge.speed == 400
    bridge.reset()
    assert bridge.speed == 100


def test_variables_and_repeat(tmp_path, bridge):
    bridge.define("SINE", "int")
    assert bridge.variables[0]["name"] == "SINE"
    samples = list(bridge.repeat("R 49 @0SINE @1SINE", count=3))
    assert samples == [{"SINE": 0.0, "x": 0.0}, {"SINE": 628.0, "x": 1.0},
                       {"SINE": 1253.0, "x": 2.0}]
    # Breaking out stops it and leaves the bridge free.
    for i, _ in enumerate(bridge.repeat("R 49 @0SINE @1SINE")):
        if i == 2:
            break
    assert bridge.scan() == [0x48, 0x49, 0x50]

    settings = tmp_path / "vars.ini"
    settings.write_text("[Data Settings]\nVar1.Active=1\nVar1.Name=TEMP\nVar1.Type=1\n")
    bridge.load_settings(settings)
    assert [v["name"] for v in bridge.variables] == ["TEMP"]
    with pytest.raises(OSError):
        bridge.load_settings(tmp_path / "missing.ini")
    with pytest.raises(ValueError):
        bridge.define("A B")


def test_burst_gives_a_structured_array(tmp_path, bridge):
    bridge.define("SINE", "int")
    data = bridge.burst("R 49 @0SINE @1SINE", records=200, path=tmp_path / "c.dat")
    assert len(data) >= 200
    assert data.lost == 0
    assert data["SINE"][1] == 628
    assert data["raw"].shape[1] == 3
    assert int(data["raw"][1][1]) | int(data["raw"][1][2]) << 8 == 628
    assert (tmp_path / "c.dat").exists()
    timed = bridge.burst("R 49 @0SINE @1SINE", seconds=0.1)
    assert len(timed) > 0
    with pytest.raises(ValueError):
        bridge.burst("R 49 X", records=1, seconds=1)


def test_upgrade_with_progress(tmp_path, bridge):
    import subprocess

    cli = os.environ.get("TAVIRO_CLI")
    if not cli:
        pytest.skip("TAVIRO_CLI names taviro-cli, which makes the image")
    image = tmp_path / "fw.hex"
    subprocess.run([cli, "make-image", "--version", "2.6", "-o", str(image)], check=True)
    seen = []
    bridge.upgrade(image, progress=lambda done, total: seen.append((done, total)))
    assert seen[-1] == (177, 177)
    assert bridge.firmware_version == "2.6"


def test_removed_bridge_raises_enodev_and_comes_back(sim, bridge):
    bridge.define("SINE", "int")
    with pytest.raises(OSError) as e:
        for i, _ in enumerate(bridge.repeat("R 49 @0SINE @1SINE")):
            if i == 1:
                sim.unplug("SIM0001")
    assert e.value.errno == errno.ENODEV
    with pytest.raises(OSError) as e:
        bridge.scan()
    assert e.value.errno == errno.ENODEV
    sim.plug("SIM0001")
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        try:
            assert bridge.scan() == [0x48, 0x49, 0x50]
            break
        except OSError:
            time.sleep(0.05)
    else:
        pytest.fail("the bridge did not come back")


def test_another_thread_may_not_use_the_bridge(bridge):
    errors = []

    def use():
        try:
            bridge.scan()
        except RuntimeError as e:
            errors.append(e)

    t = threading.Thread(target=use)
    t.start()
    t.join()
    assert errors and "thread" in str(errors[0])


def test_two_threads_with_a_bridge_each():
    found = {}

    def work(name):
        # A simulator and its bridges belong to the thread that made them.
        with taviro.Simulator(bridges=1, latency_ms=0).open() as b:
            found[name] = [b.scan() for _ in range(3)]

    threads = [threading.Thread(target=work, args=(n,)) for n in ("a", "b")]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert found == {"a": [[72, 73, 80]] * 3, "b": [[72, 73, 80]] * 3}


def test_ctrl_c_raises_keyboard_interrupt_and_leaves_the_bridge_usable():
    # Each wait would last seconds (a scan at 20 ms a probe) or forever without the interrupt.
    sim = taviro.Simulator(bridges=1, latency_ms=20)
    with sim.open() as b:
        b.define("SINE", "int")
        for wait in (b.scan, lambda: list(b.repeat("R 49 @0SINE @1SINE")),
                     lambda: b.burst("R 49 @0SINE @1SINE", seconds=600)):
            timer = threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT))
            timer.start()
            with pytest.raises(KeyboardInterrupt):
                wait()
            timer.join()
            assert b.run("R 48 X X")[0].ok
