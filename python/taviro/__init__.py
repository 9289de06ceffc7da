"""Drive Taviro's USB I2C bridges from Python.

>>> import taviro
>>> with taviro.open(simulate=1) as bridge:
...     bridge.scan()
[72, 73, 80]

``taviro.open()`` opens a bridge (the first one, or the one with the serial given),
``taviro.Simulator`` a set of simulated ones. A ``Bridge`` runs command-language text
(``run``), Linux-style ``i2c_rdwr`` transfers with ``i2c_msg``, Repeat as an iterator of
samples and burst captures as numpy arrays. Faults raise the exceptions Linux I2C adapters
raise: ``NackError`` (an ``OSError`` with ``ENXIO`` or ``EREMOTEIO``), ``TimeoutError``,
``OSError`` with ``EOPNOTSUPP`` or ``ENODEV``.

A bridge belongs to the thread that opened it. Waits release the GIL, and Ctrl+C during a
wait raises ``KeyboardInterrupt`` and leaves the bridge usable.
"""

import os
import tempfile

from . import _taviro
from ._errors import NackError, ScriptError

__all__ = [
    "Bridge",
    "BurstArray",
    "NackError",
    "Result",
    "ScriptError",
    "SegmentResult",
    "Simulator",
    "bridges",
    "i2c_msg",
    "open",
]

I2C_M_RD = 0x0001


class i2c_msg:  # noqa: N801 - the name Linux and smbus2 give it
    """One message of an ``i2c_rdwr`` call, as in ``linux/i2c.h``: ``addr``, ``flags``
    (``I2C_M_RD`` for a read), ``len`` and ``buf``. Build one with ``i2c_msg.write(addr, data)``
    or ``i2c_msg.read(addr, n)``; a read message is filled in place and iterates as bytes."""

    __slots__ = ("addr", "flags", "len", "buf")

    def __init__(self, addr, flags, buf):
        self.addr = addr
        self.flags = flags
        self.buf = buf
        self.len = len(buf)

    @classmethod
    def write(cls, addr, data):
        """A message that writes ``data`` (bytes, or an iterable of ints 0..255) to ``addr``."""
        if isinstance(data, str):
            raise TypeError("data is bytes or a sequence of ints 0..255, not str")
        return cls(addr, 0, bytearray(data))

    @classmethod
    def read(cls, addr, n):
        """A message that reads ``n`` bytes from ``addr``."""
        if not isinstance(n, int) or n < 0:
            raise ValueError("a read message reads a count of 0 or more bytes")
        return cls(addr, I2C_M_RD, bytearray(n))

    def __iter__(self):
        return iter(bytes(self.buf))

    def __bytes__(self):
        return bytes(self.buf)

    def __len__(self):
        return self.len

    def __repr__(self):
        kind = "read" if self.flags & I2C_M_RD else "write"
        return f"i2c_msg.{kind}(0x{self.addr:02X}, {bytes(self.buf)!r})"


class SegmentResult:
    """What one segment did on the bus: ``address``, ``read``, ``address_ack`` (None without
    an address), ``written`` and ``write_acks``, ``data`` (bytes read), ``timed_out``, ``ok``,
    and ``start``/``restart``/``stop``."""

    __slots__ = ("start", "restart", "stop", "read", "address", "address_ack", "written",
                 "write_acks", "data", "timed_out", "ok")

    def __init__(self, d):
        for key in self.__slots__:
            setattr(self, key, d[key])

    def __repr__(self):
        return (f"SegmentResult(address=0x{self.address:02X}, read={self.read}, "
                f"ok={self.ok}, data={self.data!r})")


class Result:
    """One executed script line: ``text`` exactly as the window's status window prints it,
    ``ok`` (every segment acknowledged and answered), ``line`` (1-based), ``segments`` and
    ``elapsed_us`` (from the first report written to the last reply)."""

    __slots__ = ("line", "text", "ok", "elapsed_us", "segments")

    def __init__(self, d):
        self.line = d["line"]
        self.text = d["text"]
        self.ok = d["ok"]
        self.elapsed_us = d["elapsed_us"]
        self.segments = [SegmentResult(s) for s in d["segments"]]

    def __repr__(self):
        return f"Result(line={self.line}, ok={self.ok}, text={self.text!r})"


class BurstArray:
    pass  # replaced below once numpy is imported


def _numpy():
    import numpy

    return numpy


class Bridge:
    """One opened bridge. Use it as a context manager, or call ``close()``."""

    def __init__(self, impl):
        self._impl = impl

    # Identity and control
    @property
    def serial(self):
        """The bridge's USB serial number."""
        return self._impl.serial

    @property
    def firmware_version(self):
        """The firmware version the bridge reported ("2.5"), or None."""
        return self._impl.firmware_version

    @property
    def power(self):
        """The power source: "ext" (external), "5v" or "3v3"; setting it waits for the
        bridge to confirm."""
        return self._impl.power

    @power.setter
    def power(self, value):
        if not isinstance(value, str):
            raise TypeError('power is "ext", "5v" or "3v3"')
        self._impl.power = value.lower()

    @property
    def target_powered(self):
        """Whether the target side has power, as the bridge's next status reply says."""
        return self._impl.target_powered

    @property
    def speed(self):
        """The bus speed in kHz: 400, 100 or 50; setting it waits for the bridge to confirm."""
        return self._impl.speed

    @speed.setter
    def speed(self, khz):
        if not isinstance(khz, int) or isinstance(khz, bool):
            raise TypeError("speed is 400, 100 or 50 (kHz)")
        self._impl.speed = khz

    def reset(self):
        """Resets the bridge (the bus speed returns to 100 kHz)."""
        self._impl.reset()

    def scan(self):
        """Probes every 7-bit address; returns the addresses that answered."""
        return self._impl.scan()

    # Transactions
    def run(self, text):
        """Runs command-language text, every line once, and returns one ``Result`` per line
        that holds a transaction or a comment. A line that does not compile raises
        ``ScriptError`` before anything is sent."""
        if not isinstance(text, str):
            raise TypeError("run takes the script as str")
        return [Result(d) for d in self._impl.run(text)]

    def i2c_rdwr(self, *msgs):
        """Runs ``i2c_msg`` messages as one transaction: joined by repeated STARTs, one STOP
        at the end (the Linux ``I2C_RDWR`` rule). Read messages are filled in place."""
        if not msgs:
            raise ValueError("i2c_rdwr needs at least one i2c_msg")
        spec = []
        for m in msgs:
            if not isinstance(m, i2c_msg):
                raise TypeError(f"i2c_rdwr takes i2c_msg objects, not {type(m).__name__}")
            if m.flags & I2C_M_RD:
                spec.append((m.addr, True, m.len))
            else:
                spec.append((m.addr, False, bytes(m.buf[: m.len])))
        data = self._impl.rdwr(spec)
        for m, d in zip(msgs, data):
            if d is not None:
                m.buf[: len(d)] = d

    # Variables
    def define(self, name, type="byte", signed=True, scale=1.0, offset=0.0):  # noqa: A002
        """Defines the next variable (1, 2, ... up to 16, in the order defined):
        ``type`` is "byte", "int", "long" or "float"."""
        self._impl.define(name, type, bool(signed), float(scale), float(offset))

    def load_settings(self, path):
        """Reads the variables from a settings file (the window's "Data Settings" format)."""
        self._impl.load_settings(os.fspath(path))

    @property
    def variables(self):
        """The defined variables: dicts with index, name, type, signed, scale and offset."""
        return self._impl.variables

    # Repeat and burst
    def repeat(self, text, count=None, period_ms=0):
        """Runs the text over and over and yields one sample per acknowledged pass: a dict of
        variable name to value, plus "x" (the sample's X). Ends after ``count`` samples, or
        runs until you break out of the loop, which stops it."""
        if count is not None and (not isinstance(count, int) or count < 1):
            raise ValueError("count is a number of samples from 1, or None for no end")
        if not isinstance(period_ms, int) or not 0 <= period_ms <= 32000:
            raise ValueError("period_ms is 0 to 32000")
        return _Repeat(self._impl, text, count or 0, period_ms)

    def burst(self, line, *, records=None, seconds=None, path=None):
        """Captures one script line in burst mode, for ``records`` records or ``seconds``
        seconds, and returns a numpy structured array: "x" (the record number), one field per
        variable, and "raw" (the record's bytes: status, then the data). Its ``lost`` is the
        number of records the capture file could not take. ``path`` keeps the capture file."""
        if (records is None) == (seconds is None):
            raise ValueError("give either records or seconds")
        if records is not None and (not isinstance(records, int) or records < 1):
            raise ValueError("records is a number from 1")
        if seconds is not None and not 0 < seconds <= 2_000_000:
            raise ValueError("seconds is a time above 0")
        np = _numpy()
        keep = path is not None
        if not keep:
            fd, path = tempfile.mkstemp(prefix="taviro-burst-", suffix=".dat")
            os.close(fd)
        try:
            ms = 0 if seconds is None else max(1, round(seconds * 1000))
            r = self._impl.burst(line, os.fspath(path), records or 0, ms)
            n = r["records"]
            size = r["record_bytes"]
            raw = np.fromfile(path, dtype=np.uint8)[: n * size].reshape(n, size)
        finally:
            if not keep:
                os.unlink(path)
        columns = r["columns"]
        fields = [("x", "f8")] + [(name, "f8") for name in columns] + [("raw", "u1", (size,))]
        out = np.zeros(n, dtype=fields).view(BurstArray)
        out["x"] = np.arange(n)
        for name, values in columns.items():
            out[name] = values[:n]
        out["raw"] = raw
        out.lost = r["lost"]
        return out

    def upgrade(self, path, progress=None):
        """Programs a firmware image (Intel HEX) with the window's checks and messages;
        ``progress(done, total)`` is called as blocks are written. A refused file or an
        older image raises ``RuntimeError`` with the window's message."""
        self._impl.upgrade(os.fspath(path), progress)

    # Life
    def close(self):
        """Gives the bridge back (a Repeat or burst in progress ends)."""
        self._impl.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __repr__(self):
        return f"<taviro.Bridge {self._impl.serial}>"


class _Repeat:
    def __init__(self, impl, text, count, period_ms):
        self._impl = impl
        impl.repeat_start(text, count, period_ms)
        self._running = True

    def __iter__(self):
        return self

    def __next__(self):
        if not self._running:
            raise StopIteration
        try:
            sample = self._impl.repeat_next()
        except BaseException:
            self.close()
            raise
        if sample is None:
            self._running = False
            raise StopIteration
        return sample

    def close(self):
        if self._running:
            self._running = False
            self._impl.repeat_stop()

    def __del__(self):
        try:
            self.close()
        except Exception:  # noqa: BLE001 - nothing to report to at collection time
            pass


class Simulator:
    """Simulated bridges SIM0001, SIM0002, ... with an EEPROM at 0x50, a temperature sensor at
    0x48 and a sine source at 0x49. ``latency_ms`` is each reply's delay (1 ms like USB;
    0 for benchmarks); ``external_power`` whether the targets have power from outside."""

    def __init__(self, bridges=1, *, latency_ms=1, external_power=True):
        self._impl = _taviro._Simulator(int(bridges), int(latency_ms), bool(external_power))

    def open(self, serial=None, *, timeout=3.0):
        """Opens a bridge (the first free one without a serial) → ``Bridge``."""
        return Bridge(self._impl.open(serial, float(timeout)))

    def bridges(self):
        """The simulated bridges: dicts with serial, path, firmware_version and open."""
        return self._impl.bridges()

    def unplug(self, serial):
        """Takes a bridge off the USB bus."""
        self._impl.unplug(serial)

    def plug(self, serial):
        """Puts an unplugged bridge back."""
        self._impl.plug(serial)

    def fail_next(self, serial, kind, count=1, *, delay_ms=1500):
        """Makes the next ``count`` replies of a bridge fail: "drop" (no reply), "delay"
        (a reply ``delay_ms`` late), "corrupt" (a garbled reply) or "read" (reads fail)."""
        self._impl.fail_next(serial, kind, int(count), int(delay_ms))

    def set_external_power(self, serial, present):
        """Gives or takes the targets' external power."""
        self._impl.set_external_power(serial, bool(present))


def bridges():
    """The attached bridges: dicts with serial, path, firmware_version and open."""
    return _taviro.bridges()


def open(serial=None, *, timeout=3.0, simulate=None):  # noqa: A001 - taviro.open is the API
    """Opens the bridge with that serial number, or the first one → ``Bridge``.
    ``simulate=N`` opens the first of N simulated bridges instead."""
    if simulate is not None:
        return Simulator(bridges=simulate).open(serial, timeout=timeout)
    return Bridge(_taviro.open(serial, float(timeout)))


def _make_burst_array():
    try:
        np = _numpy()
    except ImportError:  # burst() needs numpy; everything else works without it
        return BurstArray

    class BurstArray(np.ndarray):  # noqa: F811
        """The records of a burst capture; ``lost`` counts the records the file lost."""

        lost = 0

        def __array_finalize__(self, obj):
            self.lost = getattr(obj, "lost", 0)

    return BurstArray


BurstArray = _make_burst_array()  # noqa: F811
