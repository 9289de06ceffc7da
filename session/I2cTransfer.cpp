/*
 * Runs a list of I2C_RDWR-style messages on an I2cBus and turns the bus's per-segment report into
 * a kernel-style errno. run checks the messages, maps each to a segment joined to the previous by
 * a repeated START, and sends them in batches. A RECV_LEN read ends its batch after the length
 * byte with the bus held, and a Continue segment then reads the announced bytes. faultOf judges
 * each batch, and after a fault on a held bus a one-byte read with STOP releases it.
 */
#include "I2cTransfer.h"

#include <linux/i2c.h>

#include <cerrno>

int I2cTransfer::faultOf(const I2cBus::Result& result, const QList<I2cBus::Segment>& segments)
{
    if (result.fault)
        return -result.fault;
    // A report shorter than the request means some segments never went out.
    if (result.segments.size() < segments.size())
        return -EIO;
    for (const I2cBus::SegmentResult& s : result.segments)
        if (s.timedOut)
            return -ETIMEDOUT;
    for (int i = 0; i < segments.size(); ++i) {
        const I2cBus::SegmentResult& s = result.segments[i];
        // Continue segments send no address, so only addressed segments need an address ACK;
        // checking segment by segment lets an earlier address NACK win over a later data NACK.
        if (segments[i].begin != I2cBus::Segment::Begin::Continue && !s.addressAck)
            return -ENXIO;
        for (const bool ack : s.writeAcks)
            if (!ack)
                return -EREMOTEIO;
    }
    return 0;
}

namespace {

// Releases a bus held after a length byte: the master reads one more byte, NACKs it and
// ends with STOP, as a read may only end.
void releaseBus(I2cBus& bus)
{
    I2cBus::Segment end;
    end.begin = I2cBus::Segment::Begin::Continue;
    end.read = true;
    end.readCount = 1;
    end.stop = true;
    bus.run({end});
}

} // namespace

int I2cTransfer::run(I2cBus& bus, QList<I2cMessage>& messages)
{
    if (messages.isEmpty() || messages.size() > MaxMessages)
        return -EINVAL;
    for (const I2cMessage& m : messages) {
        if (m.flags & I2C_M_TEN)
            return -EOPNOTSUPP;
        if (m.flags & ~SupportedFlags)
            return -EOPNOTSUPP;
        if (m.address > 0x7F)
            return -EINVAL;
        if ((m.flags & I2C_M_RECV_LEN) && (!(m.flags & I2C_M_RD) || m.buffer.isEmpty()))
            return -EINVAL;
    }

    // Segments go out in batches: a batch ends after each length byte, since what follows
    // depends on it.
    QList<I2cBus::Segment> batch;
    QList<int> owner; // message of each segment of the batch
    const auto runBatch = [&](bool held) {
        const I2cBus::Result r = bus.run(batch);
        const int fault = faultOf(r, batch);
        if (fault) {
            // ENODEV means the bridge is gone, so no release read is attempted.
            if (held && fault != -ENODEV)
                releaseBus(bus);
            return fault;
        }
        for (int i = 0; i < batch.size(); ++i) {
            if (!batch[i].read)
                continue;
            I2cMessage& m = messages[owner[i]];
            const int n = batch[i].readCount;
            // Short reads are padded with 0xFF so each read segment yields exactly readCount
            // bytes.
            QByteArray got = r.segments[i].bytesRead.left(n);
            if (got.size() < n)
                got.append(n - got.size(), char(0xFF));
            // A Continue read appends the announced data after the length byte; other reads
            // replace the buffer.
            if (batch[i].begin == I2cBus::Segment::Begin::Continue)
                m.buffer.append(got);
            else
                m.buffer = got;
        }
        batch.clear();
        owner.clear();
        return 0;
    };

    const int last = int(messages.size()) - 1;
    for (int i = 0; i <= last; ++i) {
        I2cMessage& m = messages[i];
        I2cBus::Segment s;
        s.begin = i == 0 ? I2cBus::Segment::Begin::Start : I2cBus::Segment::Begin::RepeatedStart;
        s.address = quint8(m.address);
        s.read = m.flags & I2C_M_RD;
        if (!s.read)
            s.data = m.buffer;
        const bool recvLen = m.flags & I2C_M_RECV_LEN;
        // A RECV_LEN message first reads only its length byte, and that segment never carries STOP
        // since the read goes on.
        s.readCount = recvLen ? 1 : s.read ? int(m.buffer.size()) : 0;
        s.stop = i == last && !recvLen;
        batch << s;
        owner << i;
        if (!recvLen)
            continue;

        // The length byte, then the data it announces and the extra bytes asked for.
        const int extra = int(m.buffer.size()) - 1;
        if (const int fault = runBatch(true))
            return fault;
        // Example: a 2-byte buffer (extra 1) and a length byte of 4 make the rest segment read 5
        // bytes, leaving 6 in the buffer.
        const int length = quint8(m.buffer.at(0));
        if (length < 1 || length > I2C_SMBUS_BLOCK_MAX) {
            releaseBus(bus);
            return -EPROTO;
        }
        I2cBus::Segment rest;
        rest.begin = I2cBus::Segment::Begin::Continue;
        rest.address = s.address;
        rest.read = true;
        rest.readCount = length + extra;
        rest.stop = i == last;
        batch << rest;
        owner << i;
    }
    // batch is never empty here, since each message adds a segment after any earlier run.
    return runBatch(false);
}
