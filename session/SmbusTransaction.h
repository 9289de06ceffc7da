#pragma once

#include "session/I2cBus.h"

#include <array>

// The SMBus transactions as I²C messages, the way the kernel emulates them on a plain I²C
// adapter: quick, byte, byte data, word data, process call, block data, I²C block data and
// block process call, with the packet error code when asked.
class SmbusTransaction
{
public:
    // The data of a transaction as union i2c_smbus_data lays it out: byte in [0], word in
    // [0..1] in host order, block length in [0] and the bytes from [1].
    using Data = std::array<quint8, 34>;

    // read: I2C_SMBUS_READ (1) or I2C_SMBUS_WRITE (0); size: I2C_SMBUS_QUICK ...
    // I2C_SMBUS_I2C_BLOCK_DATA. Fills data with what a read or a call returns. Returns 0 or a
    // negative errno: EINVAL (an unknown size or direction, a block length outside 1..32 to
    // write), EBADMSG (the PEC byte read does not match), or a fault of the transfer.
    static int run(I2cBus& bus, quint8 address, bool pec, int read, quint8 command, int size,
                   Data& data);
};
