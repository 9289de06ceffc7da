#pragma once

#include <QByteArray>
#include <QtGlobal>

// One message of an I2C_RDWR transfer, as the kernel's struct i2c_msg has it. A write message
// holds its bytes; a read message holds as many bytes as it reads and gets them filled in. A
// read with I2C_M_RECV_LEN starts with the bytes it reads besides the data the target
// announces (1: the length byte; 2: and a PEC byte) and grows by that announced length.
struct I2cMessage
{
    quint16 address = 0;
    quint16 flags = 0; // I2C_M_* of <linux/i2c.h>
    QByteArray buffer;
};
