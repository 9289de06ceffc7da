#pragma once

#include <QByteArray>
#include <QtGlobal>

// SMBus packet error code: CRC-8 with polynomial x^8 + x^2 + x + 1 (0x07), initial value 0,
// over every byte of the transaction, address bytes included.
inline quint8 smbusPec(quint8 crc, const QByteArray& bytes)
{
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = quint8((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}
