"""Hardware-in-the-loop test of a board with a 256-byte EEPROM at 0x50.

Run it against the bridge on the test rig:

    PYTHONPATH=build/python /usr/bin/python3 -m pytest examples/test_eeprom.py --junitxml=eeprom.xml

TAVIRO_BRIDGE picks the bridge by serial number; TAVIRO_SIMULATE=1 runs it on a simulated
bridge instead (as `make test` does).
"""

import os

import pytest

import taviro
from taviro import i2c_msg

EEPROM = 0x50
SIZE = 256


@pytest.fixture(scope="module")
def bridge():
    if os.environ.get("TAVIRO_SIMULATE"):
        b = taviro.open(simulate=1)
    else:
        b = taviro.open(os.environ.get("TAVIRO_BRIDGE"))
    with b:
        b.power = "ext"
        b.speed = 100
        yield b


def write(bridge, address, data):
    bridge.i2c_rdwr(i2c_msg.write(EEPROM, bytes([address]) + bytes(data)))


def read(bridge, address, n):
    msg = i2c_msg.read(EEPROM, n)
    bridge.i2c_rdwr(i2c_msg.write(EEPROM, [address]), msg)
    return bytes(msg)


def test_the_eeprom_answers_the_bus_scan(bridge):
    assert EEPROM in bridge.scan()


@pytest.mark.parametrize("address, data", [
    (0x00, b"\x01\x02\x03\x04"),
    (0x7C, bytes(range(8))),                      # across the middle
    (0xF0, b"\xAA\x55" * 8),                      # up to the last byte
])
def test_written_bytes_read_back(bridge, address, data):
    write(bridge, address, data)
    assert read(bridge, address, len(data)) == data


def test_a_page_longer_than_one_report_round_trips(bridge):
    data = bytes((i * 7) & 0xFF for i in range(48))
    write(bridge, 0x20, data)
    assert read(bridge, 0x20, 48) == data


def test_the_whole_memory_reads_in_one_transaction(bridge):
    assert len(read(bridge, 0x00, SIZE)) == SIZE


def test_an_absent_device_is_not_acknowledged(bridge):
    with pytest.raises(taviro.NackError) as e:
        bridge.i2c_rdwr(i2c_msg.read(0x57, 1))
    assert e.value.address == 0x57
    assert e.value.byte is None


def test_the_script_of_the_production_line_passes(bridge):
    results = bridge.run("S A0 10 C0 FF EE ; serial number\nW 50 10\nR 50 X X X")
    assert all(r.ok for r in results), [r.text for r in results]
    assert results[-1].segments[0].data == b"\xC0\xFF\xEE"
