/*
 * Decodes the requests of one open i2c-dev file and runs them on an I2cBus, answering each ioctl
 * either with a result or with the caller memory regions to fetch and fill. The ioctl switch keeps
 * per-file settings (address, PEC, retries, time-out). It hands I2C_RDWR to rdwr, which turns the
 * caller's i2c_msg array into I2cMessage values for I2cTransfer, and I2C_SMBUS to smbus, which
 * fills an SmbusTransaction. Both grow their region list stage by stage, where each retry adds
 * regions whose addresses come from bytes fetched earlier, and `in` holds every fetched region
 * back to back in request order. read() and write() run single plain transfers to the address set
 * by I2C_SLAVE.
 */
#include "I2cDevFile.h"

#include "session/I2cTransfer.h"
#include "session/SmbusTransaction.h"

#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// A finished reply: result becomes the ioctl's value, and out, if any, fills the out regions in
// order.
I2cDevFile::Reply done(int result, const QByteArray& out = {})
{
    I2cDevFile::Reply r;
    r.result = result;
    r.outData = out;
    return r;
}

// A reply asking the caller to fetch `in`, make room for `out`, and call again with the fetched
// bytes.
I2cDevFile::Reply retry(const QList<I2cDevFile::Region>& in,
                        const QList<I2cDevFile::Region>& out = {})
{
    I2cDevFile::Reply r;
    r.retry = true;
    r.in = in;
    r.out = out;
    return r;
}

// Byte count of the regions, compared with in.size() and outSize to tell whether a stage's data
// has all arrived.
quint64 total(const QList<I2cDevFile::Region>& regions)
{
    quint64 n = 0;
    for (const I2cDevFile::Region& r : regions)
        n += r.size;
    return n;
}

// Copies a T out of the fetched bytes with memcpy, so the offset need not be aligned for T;
// callers check the size first.
template <typename T> T at(const QByteArray& in, quint64 offset)
{
    T value;
    std::memcpy(&value, in.constData() + offset, sizeof value);
    return value;
}

quint64 pointer(const void* p)
{
    return quint64(reinterpret_cast<quintptr>(p));
}

} // namespace

quint64 I2cDevFile::functionality()
{
    return I2C_FUNC_I2C | I2C_FUNC_SMBUS_EMUL_ALL;
}

I2cDevFile::Reply I2cDevFile::ioctl(unsigned int cmd, quint64 arg, const QByteArray& in,
                                    quint64 outSize)
{
    switch (cmd) {
    case I2C_SLAVE:
    case I2C_SLAVE_FORCE:
        if (arg > 0x7F)
            return done(-EINVAL);
        // I2C_SLAVE_FORCE is taken like I2C_SLAVE: the address is only stored, for smbus, read and
        // write to use.
        m_address = int(arg);
        return done(0);
    case I2C_TENBIT:
        // Only 7-bit addressing: turning ten-bit mode off succeeds, turning it on fails.
        return done(arg ? -EINVAL : 0);
    case I2C_PEC:
        m_pec = arg != 0;
        return done(0);
    case I2C_RETRIES:
        if (arg > INT_MAX)
            return done(-EINVAL);
        m_retries = int(arg);
        return done(0);
    case I2C_TIMEOUT:
        // In units of 10 ms, as the kernel takes it.
        if (arg > INT_MAX / 10)
            return done(-EINVAL);
        // Example: arg 5 gives 50 ms; the bound above keeps the product within int.
        m_timeoutMs = int(arg) * 10;
        return done(0);
    case I2C_FUNCS: {
        const unsigned long funcs = functionality();
        if (outSize < sizeof funcs)
            return retry({}, {{arg, sizeof funcs}});
        return done(0, QByteArray(reinterpret_cast<const char*>(&funcs), sizeof funcs));
    }
    case I2C_RDWR:
        return rdwr(arg, in, outSize);
    case I2C_SMBUS:
        return smbus(arg, in, outSize);
    default:
        return done(-ENOTTY);
    }
}

I2cDevFile::Reply I2cDevFile::rdwr(quint64 arg, const QByteArray& in, quint64 outSize)
{
    // First stage: only the i2c_rdwr_ioctl_data at arg.
    QList<Region> ins{{arg, sizeof(i2c_rdwr_ioctl_data)}};
    if (quint64(in.size()) < total(ins))
        return retry(ins);
    const auto request = at<i2c_rdwr_ioctl_data>(in, 0);
    if (!request.msgs || request.nmsgs == 0 || request.nmsgs > I2C_RDWR_IOCTL_MAX_MSGS)
        return done(-EINVAL);
    const int count = int(request.nmsgs);
    // Second stage: the message array, which lands right after the header in `in`.
    ins << Region{pointer(request.msgs), count * sizeof(i2c_msg)};
    if (quint64(in.size()) < total(ins))
        return retry(ins);

    // Each message's buffer: what a write sends and a RECV_LEN read's length byte are read,
    // what a read gets is written back.
    QList<i2c_msg> raw;
    QList<Region> outs;
    for (int i = 0; i < count; ++i) {
        const auto m = at<i2c_msg>(in, sizeof(i2c_rdwr_ioctl_data) + i * sizeof(i2c_msg));
        // A message longer than MaxTransfer, or with bytes but no buffer, fails the whole call
        // before anything goes out.
        if (m.len > MaxTransfer || (m.len && !m.buf))
            return done(-EINVAL);
        const bool reading = m.flags & I2C_M_RD;
        // A RECV_LEN buffer is fetched as well as returned, since its first byte gives the count
        // of extra bytes; a zero-length write fetches nothing.
        if (m.flags & I2C_M_RECV_LEN)
            ins << Region{pointer(m.buf), m.len};
        else if (!reading && m.len)
            ins << Region{pointer(m.buf), m.len};
        if (reading && m.len)
            outs << Region{pointer(m.buf), m.len};
        raw << m;
    }
    // Third stage: every write buffer and RECV_LEN buffer in message order, plus room for every
    // non-empty read buffer.
    if (quint64(in.size()) < total(ins) || outSize < total(outs))
        return retry(ins, outs);

    QList<I2cMessage> messages;
    // offset walks the buffers fetched in the third stage, in the order they were added to ins.
    quint64 offset = sizeof(i2c_rdwr_ioctl_data) + count * sizeof(i2c_msg);
    for (const i2c_msg& m : raw) {
        I2cMessage message{m.addr, m.flags, {}};
        const bool reading = m.flags & I2C_M_RD;
        if (m.flags & I2C_M_RECV_LEN) {
            // The first byte says how many bytes besides the data to read (the length byte,
            // a PEC byte); the buffer must hold them and the longest block.
            const quint8 extra = m.len ? quint8(in.at(qsizetype(offset))) : 0;
            // Example: a first byte of 1 needs len of at least 33 (1 + 32); a first byte of 2
            // needs at least 34, for the length byte, 32 data bytes and a PEC byte.
            if (!reading || !m.len || extra < 1 || m.len < extra + I2C_SMBUS_BLOCK_MAX)
                return done(-EINVAL);
            // The message starts with just the extra bytes; I2cTransfer appends the announced data
            // after them.
            message.buffer = QByteArray(extra, '\0');
        } else if (reading) {
            message.buffer = QByteArray(m.len, '\0');
        } else {
            message.buffer = in.mid(qsizetype(offset), m.len);
        }
        if (m.flags & I2C_M_RECV_LEN || !reading)
            offset += m.len;
        messages << message;
    }

    // Any fault ends the call with nothing written back to the caller's buffers.
    if (const int fault = I2cTransfer::run(m_bus, messages))
        return done(fault);

    QByteArray out;
    for (int i = 0; i < count; ++i) {
        // Out data is the read buffers back to back, in the same order as outs.
        if (!(raw[i].flags & I2C_M_RD) || !raw[i].len)
            continue;
        QByteArray b = messages[i].buffer.left(raw[i].len);
        if (raw[i].flags & I2C_M_RECV_LEN) {
            // What the read did not reach keeps the caller's bytes.
            quint64 src = sizeof(i2c_rdwr_ioctl_data) + count * sizeof(i2c_msg);
            for (int j = 0; j < i; ++j)
                if (raw[j].flags & I2C_M_RECV_LEN || !(raw[j].flags & I2C_M_RD))
                    src += raw[j].len;
            b += in.mid(qsizetype(src + b.size()), raw[i].len - b.size());
        }
        out += b;
    }
    // Success returns the number of messages, as the kernel's I2C_RDWR does.
    return done(count, out);
}

I2cDevFile::Reply I2cDevFile::smbus(quint64 arg, const QByteArray& in, quint64 outSize)
{
    // Same staged fetching as rdwr: header first, then the data block it points to.
    QList<Region> ins{{arg, sizeof(i2c_smbus_ioctl_data)}};
    if (quint64(in.size()) < total(ins))
        return retry(ins);
    const auto request = at<i2c_smbus_ioctl_data>(in, 0);
    const int size = int(request.size);
    const bool known = size >= I2C_SMBUS_QUICK && size <= I2C_SMBUS_I2C_BLOCK_DATA;
    if (!known || (request.read_write != I2C_SMBUS_READ && request.read_write != I2C_SMBUS_WRITE))
        return done(-EINVAL);

    SmbusTransaction::Data data{};
    const bool reading = request.read_write == I2C_SMBUS_READ;
    // Quick and a byte written carry no data.
    if (size == I2C_SMBUS_QUICK || (size == I2C_SMBUS_BYTE && !reading))
        return done(SmbusTransaction::run(m_bus, quint8(m_address), m_pec, request.read_write,
                                          request.command, size, data));
    if (!request.data)
        return done(-EINVAL);
    // The data region is one byte, a word, or the whole block array, whatever the transfer size
    // uses.
    const quint64 dataSize = size == I2C_SMBUS_BYTE || size == I2C_SMBUS_BYTE_DATA ? 1
                             : size == I2C_SMBUS_WORD_DATA || size == I2C_SMBUS_PROC_CALL
                                 ? 2
                                 : sizeof(i2c_smbus_data::block);
    const Region region{pointer(request.data), dataSize};
    // A proc call both sends and returns; an I2C block transfer has its data fetched even when
    // reading.
    const bool sends = size == I2C_SMBUS_PROC_CALL || size == I2C_SMBUS_BLOCK_PROC_CALL ||
                       size == I2C_SMBUS_I2C_BLOCK_DATA || !reading;
    const bool returns =
        size == I2C_SMBUS_PROC_CALL || size == I2C_SMBUS_BLOCK_PROC_CALL || reading;
    if (sends)
        ins << region;
    const QList<Region> outs = returns ? QList<Region>{region} : QList<Region>{};
    // Example: a word read fetches only the header, then asks for a 2-byte out region at
    // request.data.
    if (quint64(in.size()) < total(ins) || outSize < total(outs))
        return retry(ins, outs);
    if (sends)
        std::memcpy(data.data(), in.constData() + sizeof(i2c_smbus_ioctl_data), dataSize);

    const int fault = SmbusTransaction::run(m_bus, quint8(m_address), m_pec, request.read_write,
                                            request.command, size, data);
    if (fault)
        return done(fault);
    // The whole region goes back, so a block transfer writes the full block array to the caller.
    return done(0, returns
                       ? QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(dataSize))
                       : QByteArray());
}

int I2cDevFile::read(quint64 count, QByteArray& bytes)
{
    // Reads are capped at MaxTransfer: asking for 10000 bytes reads 8192, and the return value
    // says how many came.
    QList<I2cMessage> m{{quint16(m_address), I2C_M_RD,
                         QByteArray(qsizetype(qMin<quint64>(count, MaxTransfer)), '\0')}};
    if (const int fault = I2cTransfer::run(m_bus, m))
        return fault;
    bytes = m.first().buffer;
    return int(bytes.size());
}

int I2cDevFile::write(const QByteArray& bytes)
{
    // Writes are cut the same way; the count returned is the bytes sent, not bytes.size().
    QList<I2cMessage> m{{quint16(m_address), 0, bytes.left(MaxTransfer)}};
    if (const int fault = I2cTransfer::run(m_bus, m))
        return fault;
    return int(m.first().buffer.size());
}
