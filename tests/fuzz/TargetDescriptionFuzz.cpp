// The target description file: any bytes through the reader. A file is taken whole or refused
// with one message that names the file and a line of it, keeping nothing; what it takes is a
// set of targets the engine can play (addresses of 7 bits, each once; register files of 1 to
// 65536 bytes in whole registers; sources inside them). Each target taken is then played
// with transactions the input's bytes choose, which must never reach outside its file.

#include "FuzzSupport.h"

#include "sim/SimTarget.h"
#include "sim/TargetFile.h"

#include <QRegularExpression>

#include <set>

namespace {

void checkTarget(const TargetDescription& d)
{
    FUZZ_CHECK(d.address <= 0x7F);
    FUZZ_CHECK(d.size >= 1 && d.size <= 65536);
    FUZZ_CHECK(d.registerBytes == 1 || d.registerBytes == 2 || d.registerBytes == 4);
    FUZZ_CHECK(d.size % d.registerBytes == 0);
    FUZZ_CHECK(d.pointerBytes >= 0 && d.pointerBytes <= 2);
    FUZZ_CHECK(d.contents.size() == d.size && d.readOnly.size() == d.size);
    FUZZ_CHECK(d.pageSize == 0 || (d.size % d.pageSize == 0 && d.pageSize % d.registerBytes == 0));
    for (const TargetDescription::Source& s : d.sources) {
        FUZZ_CHECK(s.bytes == 1 || s.bytes == 2 || s.bytes == 4);
        FUZZ_CHECK(s.firstByte >= 0 && s.firstByte + s.bytes <= d.size);
    }
}

// Transactions from the input's bytes: each byte picks an operation and its argument.
void play(const TargetDescription& d, const uint8_t* data, size_t size)
{
    SimTarget target(d, 0);
    quint32 now = 0;
    bool open = false;
    for (size_t i = 0; i + 1 < size && i < 512; i += 2) {
        const quint8 op = data[i] & 0x07, arg = data[i + 1];
        now += arg & 0x0F;
        switch (op) {
        case 0:
        case 1:
            open = target.start(op == 1, open, now);
            break;
        case 2:
        case 3:
            if (open)
                target.write(arg, op == 3);
            break;
        case 4:
        case 5:
            if (open)
                target.read(op == 5, now);
            break;
        default:
            target.stop(now);
            open = false;
        }
    }
    FUZZ_CHECK(target.contents().size() == d.size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    TargetFile file;
    const bool taken = file.parse(text, QStringLiteral("board.ini"));
    if (!taken) {
        FUZZ_CHECK(file.targets().isEmpty());
        static const QRegularExpression told(QStringLiteral("^board\\.ini:([0-9]+): ."));
        const QRegularExpressionMatch m = told.match(file.errorString());
        FUZZ_CHECK(m.hasMatch());
        const int line = m.captured(1).toInt();
        FUZZ_CHECK(line >= 1 && line <= text.count('\n') + 1);
        return 0;
    }
    std::set<int> addresses;
    for (const TargetDescription& d : file.targets()) {
        checkTarget(d);
        FUZZ_CHECK(addresses.insert(d.address).second);
        play(d, data, size);
    }
    return 0;
}
