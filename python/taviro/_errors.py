"""Exceptions of the taviro module, following the Linux kernel's I2C fault codes."""

import errno


class ScriptError(ValueError):
    """A script line that does not compile: ``line`` (1-based) and ``column`` (0-based)."""

    def __init__(self, message, line=0, column=0):
        super().__init__(message)
        self.line = line
        self.column = column


class NackError(OSError):
    """A transaction was not acknowledged.

    ``errno`` is ``ENXIO`` when the address got no ACK and ``EREMOTEIO`` when a data byte got
    none; ``address`` is the 7-bit address, ``segment`` the message of the call (0-based) and
    ``byte`` the data byte that got no ACK (``None`` for the address).
    """

    def __init__(self, code, message, address=0, segment=0, byte=None):
        super().__init__(code, message)
        self.address = address
        self.segment = segment
        self.byte = byte


def make_error(kind, message, line, column, segment, byte, address):
    """The exception for a session error of the given kind (used by the extension)."""
    if kind == "syntax":
        return ScriptError(message, line, column)
    if kind == "nack":
        code = errno.ENXIO if byte < 0 else errno.EREMOTEIO
        return NackError(code, message, address, segment, None if byte < 0 else byte)
    if kind == "timeout":
        return TimeoutError(errno.ETIMEDOUT, message)
    if kind in ("removed", "nobridge"):
        return OSError(errno.ENODEV, message)
    if kind == "access":
        return PermissionError(errno.EACCES, message)
    if kind == "busy":
        return OSError(errno.EBUSY, message)
    if kind == "unsupported":
        return OSError(errno.EOPNOTSUPP, message)
    if kind == "interrupted":
        return KeyboardInterrupt()
    if kind == "file":
        return OSError(errno.EIO, message)
    return RuntimeError(message)
