/*
 * Turns the text of a target description file into TargetDescription values, or into one error
 * naming the file and line. parse() passes the text to IniFile, and sections() groups its entries
 * into sections with each key under its canonical spelling, refusing unknown, repeated or stray
 * keys. target() reads one section's chip keys in a fixed order, then hands each numbered source
 * to source(). Any failure throws a Refusal up to parse(), which keeps either every target of the
 * file or none. defaults() parses a built-in text the same way, and ackTarget() builds a
 * description by hand.
 */
#include "sim/TargetFile.h"

#include "data/IniFile.h"
#include "sim/DefaultTargets.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>

namespace {

using Source = TargetDescription::Source;
using Wave = Source::Wave;

// Keys are matched against these case-insensitively and stored under the spelling given here, so
// "size" and "SIZE" both become "Size".
const QStringList TargetKeys = {
    QStringLiteral("Address"),       QStringLiteral("Size"),        QStringLiteral("PointerBytes"),
    QStringLiteral("RegisterBytes"), QStringLiteral("PointerMask"), QStringLiteral("AutoIncrement"),
    QStringLiteral("PageSize"),      QStringLiteral("BusyTime"),    QStringLiteral("PEC"),
    QStringLiteral("Fill"),          QStringLiteral("Contents"),    QStringLiteral("ReadOnly"),
};
// The fields allowed after a "SourceN." prefix, matched and respelled in the same way as
// TargetKeys.
const QStringList SourceKeys = {
    QStringLiteral("Register"),  QStringLiteral("Wave"),   QStringLiteral("Bytes"),
    QStringLiteral("Signed"),    QStringLiteral("Endian"), QStringLiteral("Offset"),
    QStringLiteral("Amplitude"), QStringLiteral("Period"), QStringLiteral("Advance"),
    QStringLiteral("Seed"),
};
// Upper bound for Size and for register numbers; a register number is checked against the actual
// file later.
constexpr int MaxSize = 65536;
constexpr int MaxBusyMs = 60000;
constexpr double MaxMagnitude = 1e15; // well inside what a double counts exactly

// The first thing wrong in a file, at its line.
struct Refusal : std::runtime_error
{
    // Thrown by every check in this file and caught only in TargetFile::parse(), which reads line
    // and message; what() always says "refused".
    Refusal(int line, const QString& message)
        : std::runtime_error("refused"), line(line), message(message)
    {}
    int line;
    QString message;
};

// A key's value with the line it came from, so that a refusal can point at that line.
struct Key
{
    int line = 0;
    QString value;
};

// One section's keys by their canonical spelling.
struct Section
{
    int line = 0;
    QString name;
    std::map<QString, Key> keys; // canonical key -> value

    // Null when the section lacks the key, which is how callers tell an optional key that was left
    // out.
    const Key* find(const QString& key) const
    {
        const auto it = keys.find(key);
        return it == keys.end() ? nullptr : &it->second;
    }
};

// Returns an empty string when no known key matches, which sections() takes to mean "try the
// source keys".
QString canonical(const QString& name, const QStringList& known)
{
    for (const QString& k : known)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return k;
    return {};
}

// Reads an optional '-' and then hex after "0x" or decimal, after trimming: "-0x10" gives -16 and
// " 42 " gives 42. Text that does not start with a digit, such as "+5" or "abc", gives nullopt,
// and so does a magnitude above MaxMagnitude.
std::optional<qint64> integer(QString text)
{
    text = text.trimmed();
    bool negative = false;
    if (text.startsWith(u'-')) {
        negative = true;
        text = text.mid(1);
    }
    bool ok = false;
    qint64 v = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = text.mid(2).toLongLong(&ok, 16);
    else if (!text.isEmpty() && text.at(0).isDigit())
        v = text.toLongLong(&ok, 10);
    // ok is false when toLongLong rejected the digits or overflowed, and also when neither branch
    // ran.
    if (!ok || v > qint64(MaxMagnitude))
        return std::nullopt;
    return negative ? -v : v;
}

// Both bounds are inclusive, and the two failures get different messages: "not a number" or "not
// from low to high".
qint64 integerIn(const Key& key, const QString& name, qint64 low, qint64 high)
{
    const std::optional<qint64> v = integer(key.value);
    if (!v)
        throw Refusal(key.line, QStringLiteral("%1 '%2' is not a number").arg(name, key.value));
    if (*v < low || *v > high)
        throw Refusal(
            key.line,
            QStringLiteral("%1 %2 is not from %3 to %4").arg(name, key.value).arg(low).arg(high));
    return *v;
}

// The integer parse is tried first, so hex such as "0x10" gives 16.0. Only then are decimals such
// as "2.5" read, with infinities, NaN and magnitudes above MaxMagnitude refused.
double real(const Key& key, const QString& name)
{
    if (const std::optional<qint64> v = integer(key.value))
        return double(*v);
    bool ok = false;
    const double v = key.value.toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::abs(v) > MaxMagnitude)
        throw Refusal(key.line, QStringLiteral("%1 '%2' is not a number").arg(name, key.value));
    return v;
}

bool yesNo(const Key& key, const QString& name)
{
    // Compared case-insensitively: "Yes", "TRUE" and "1" all count as true.
    const QString v = key.value.toLower();
    if (v == QLatin1String("yes") || v == QLatin1String("1") || v == QLatin1String("true"))
        return true;
    if (v == QLatin1String("no") || v == QLatin1String("0") || v == QLatin1String("false"))
        return false;
    throw Refusal(key.line, QStringLiteral("%1 is 'yes' or 'no', not '%2'").arg(name, key.value));
}

// "5", "5 ms", "5ms".
qint64 milliseconds(const Key& key, const QString& name, qint64 low, qint64 high,
                    bool* inMs = nullptr)
{
    QString text = key.value.trimmed();
    // "5 ms" loses its suffix to "5 ", which integer() trims, so a space before "ms" is allowed.
    const bool ms = text.endsWith(QLatin1String("ms"), Qt::CaseInsensitive);
    if (ms)
        text.chop(2);
    // Tells source() whether the value was given in milliseconds, which decides whether the source
    // advances with time.
    if (inMs)
        *inMs = ms;
    return integerIn({key.line, text}, name, low, high);
}

QByteArray hexBytes(const Key& key)
{
    // Spaces and tabs are dropped before the check, so "00 1F A0" and "001FA0" are the same. An
    // odd digit count, such as "0 1F", is refused.
    QString digits = key.value;
    digits.remove(u' ').remove(u'\t');
    static const QRegularExpression hex(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
    if (!hex.match(digits).hasMatch())
        throw Refusal(key.line, QStringLiteral("Contents are hexadecimal bytes ('00 1F A0'), not "
                                               "'%1'")
                                    .arg(key.value));
    return QByteArray::fromHex(digits.toLatin1());
}

// Reads the ReadOnly list: registers ("4"), ranges ("0x10-0x1F") and masks ("2/0x80").
void readOnly(const Key& key, TargetDescription& d)
{
    // Needs d.size, d.registerBytes and a size-byte d.readOnly already set; target() calls this
    // only after all three.
    const int registers = d.size / d.registerBytes;
    // All bits of one register. For 2-byte registers this is 0xFFFF, which is the mask when an
    // item has no "/".
    const qint64 fullMask = (qint64(1) << (8 * d.registerBytes)) - 1;
    for (const QString& raw : key.value.split(u',')) {
        const QString item = raw.trimmed();
        qint64 first = 0, last = 0, mask = fullMask;
        const qsizetype slash = item.indexOf(u'/');
        // The search starts at index 1, so a leading '-' stays part of the number, and integerIn
        // then refuses it as below 0.
        const qsizetype dash = item.indexOf(u'-', 1);
        const QString where = slash >= 0 ? item.left(slash) : item;
        // With a slash the dash is ignored, so "0x10-0x1F/0x80" hands "0x10-0x1F" to integerIn,
        // which refuses it: a mask applies to one register only.
        const Key at{key.line, dash >= 0 && slash < 0 ? item.left(dash) : where};
        first = integerIn(at, QStringLiteral("ReadOnly register"), 0, MaxSize);
        last = first;
        if (dash >= 0 && slash < 0)
            last = integerIn({key.line, item.mid(dash + 1)}, QStringLiteral("ReadOnly register"),
                             first, MaxSize);
        if (slash >= 0)
            mask = integerIn({key.line, item.mid(slash + 1)}, QStringLiteral("ReadOnly mask"), 0,
                             fullMask);
        // Only last is compared with the register count, because integerIn already made first no
        // larger than last.
        if (last >= registers)
            throw Refusal(key.line, QStringLiteral("ReadOnly register %1 is outside the file "
                                                   "(registers 0 to %2)")
                                        .arg(last)
                                        .arg(registers - 1));
        // Marks the bits of every register in first..last, ORed into bits already marked, so
        // repeated items add up. With 2-byte registers, "2/0x8001" sets 0x80 on byte 4 and 0x01 on
        // byte 5.
        for (qint64 r = first; r <= last; ++r)
            for (int b = 0; b < d.registerBytes; ++b) {
                const int shift = 8 * (d.registerBytes - 1 - b); // the mask is big-endian
                const int at = int(r) * d.registerBytes + b;
                d.readOnly[at] = char(quint8(d.readOnly[at]) | quint8(mask >> shift));
            }
    }
}

Wave wave(const Key& key)
{
    static const QHash<QString, Wave> waves = {
        {QStringLiteral("constant"), Wave::Constant}, {QStringLiteral("counter"), Wave::Counter},
        {QStringLiteral("ramp"), Wave::Ramp},         {QStringLiteral("sine"), Wave::Sine},
        {QStringLiteral("square"), Wave::Square},     {QStringLiteral("noise"), Wave::Noise},
    };
    // Names are matched case-insensitively.
    const auto it = waves.find(key.value.toLower());
    if (it == waves.end())
        throw Refusal(key.line, QStringLiteral("Wave is constant, counter, ramp, sine, square or "
                                               "noise, not '%1'")
                                    .arg(key.value));
    return *it;
}

// Reads and checks one source from the keys that start with prefix (such as "Source3."). Register
// and Wave are required, and the other fields depend on the wave: Amplitude is not allowed for
// constant or counter, Period is required for ramp, sine and square, and Seed is allowed only for
// noise.
Source source(const Section& s, const QString& prefix, const TargetDescription& d)
{
    auto key = [&](const QString& name) { return s.find(prefix + name); };
    auto name = [&](const QString& name) { return prefix + name; };
    Source src;
    const Key* reg = key(QStringLiteral("Register"));
    const Key* w = key(QStringLiteral("Wave"));
    // The earliest line among this source's keys, used to place a refusal for a missing Register
    // or Wave.
    int firstLine = 0;
    for (const auto& [k, v] : s.keys)
        if (k.startsWith(prefix) && (!firstLine || v.line < firstLine))
            firstLine = v.line;
    if (!reg)
        throw Refusal(firstLine, QStringLiteral("%1 has no Register").arg(prefix.chopped(1)));
    if (!w)
        throw Refusal(firstLine, QStringLiteral("%1 has no Wave").arg(prefix.chopped(1)));
    src.line = reg->line;
    src.wave = wave(*w);
    if (const Key* k = key(QStringLiteral("Bytes"))) {
        src.bytes = int(integerIn(*k, name(QStringLiteral("Bytes")), 1, 4));
        if (src.bytes == 3)
            throw Refusal(k->line, QStringLiteral("%1 is 1, 2 or 4").arg(name("Bytes")));
    }
    const qint64 r = integerIn(*reg, name(QStringLiteral("Register")), 0, MaxSize);
    // Register counts whole registers. With 2-byte registers, Register 5 starts at byte 10 and,
    // with 4 bytes, must end by byte 14 of the file.
    src.firstByte = int(r) * d.registerBytes;
    if (src.firstByte + src.bytes > d.size)
        throw Refusal(reg->line, QStringLiteral("%1 %2 with %3 bytes is outside the file of %4 "
                                                "bytes")
                                     .arg(name(QStringLiteral("Register")), reg->value)
                                     .arg(src.bytes)
                                     .arg(d.size));
    if (const Key* k = key(QStringLiteral("Signed")))
        src.isSigned = yesNo(*k, name(QStringLiteral("Signed")));
    if (const Key* k = key(QStringLiteral("Endian"))) {
        const QString e = k->value.toLower();
        if (e != QLatin1String("big") && e != QLatin1String("little"))
            throw Refusal(k->line, QStringLiteral("%1 is 'big' or 'little', not '%2'")
                                       .arg(name(QStringLiteral("Endian")), k->value));
        src.bigEndian = e == QLatin1String("big");
    }
    const Key* offset = key(QStringLiteral("Offset"));
    const Key* amplitude = key(QStringLiteral("Amplitude"));
    if (offset)
        src.offset = real(*offset, name(QStringLiteral("Offset")));
    if (amplitude) {
        if (src.wave == Wave::Constant || src.wave == Wave::Counter)
            throw Refusal(amplitude->line,
                          QStringLiteral("a %1 has no Amplitude").arg(w->value.toLower()));
        src.amplitude = real(*amplitude, name(QStringLiteral("Amplitude")));
    }
    bool periodInMs = false;
    const Key* period = key(QStringLiteral("Period"));
    // A period ending in "ms" also makes the source advance with time, unless an Advance key below
    // says otherwise.
    if (period)
        src.period = quint32(
            milliseconds(*period, name(QStringLiteral("Period")), 1, 0x7FFFFFFF, &periodInMs));
    else if (src.wave == Wave::Ramp || src.wave == Wave::Sine || src.wave == Wave::Square)
        throw Refusal(w->line, QStringLiteral("a %1 needs a Period").arg(w->value.toLower()));
    src.withTime = periodInMs;
    if (const Key* k = key(QStringLiteral("Advance"))) {
        const QString a = k->value.toLower();
        if (a != QLatin1String("read") && a != QLatin1String("time"))
            throw Refusal(k->line, QStringLiteral("%1 is 'read' or 'time', not '%2'")
                                       .arg(name(QStringLiteral("Advance")), k->value));
        // periodInMs is already set here, so "Period = 50 ms" together with "Advance = read" is
        // refused rather than silently ignored.
        if (a == QLatin1String("read") && periodInMs)
            throw Refusal(k->line, QStringLiteral("a Period in ms needs %1 = time")
                                       .arg(name(QStringLiteral("Advance"))));
        src.withTime = a == QLatin1String("time");
    }
    if (const Key* k = key(QStringLiteral("Seed"))) {
        if (src.wave != Wave::Noise)
            throw Refusal(k->line, QStringLiteral("only noise has a Seed"));
        src.seed = quint64(integerIn(*k, name(QStringLiteral("Seed")), 0, qint64(MaxMagnitude)));
    }

    // The values the source can take must fit its bytes (a counter without a period wraps).
    const double span = std::abs(src.amplitude);
    qint64 low = std::llround(src.offset - span);
    qint64 high = std::llround(src.offset + span);
    if (src.wave == Wave::Counter)
        high = std::llround(src.offset) + (src.period ? qint64(src.period) - 1 : 0);
    const int bits = 8 * src.bytes;
    const qint64 min = src.isSigned ? -(qint64(1) << (bits - 1)) : 0;
    const qint64 max = src.isSigned ? (qint64(1) << (bits - 1)) - 1 : (qint64(1) << bits) - 1;
    if (low < min || high > max) {
        // The refusal points at the first key that exists in this order: Amplitude, Offset,
        // Period, then Wave.
        const Key* blame = amplitude ? amplitude : offset ? offset : period ? period : w;
        throw Refusal(blame->line,
                      QStringLiteral("%1 takes values from %2 to %3, which do not fit %4 %5 "
                                     "bytes (%6 to %7)")
                          .arg(prefix.chopped(1))
                          .arg(low)
                          .arg(high)
                          .arg(src.bytes)
                          .arg(src.isSigned ? QStringLiteral("signed") : QStringLiteral("unsigned"))
                          .arg(min)
                          .arg(max));
    }
    return src;
}

// Keys are read in a fixed order because later checks use earlier values: RegisterBytes, PageSize,
// ReadOnly and the sources all depend on Size, and PointerMask depends on PointerBytes. The whole
// file starts at Fill, and Contents then overlays it from byte 0.
TargetDescription target(const Section& s)
{
    TargetDescription d;
    d.line = s.line;
    d.name = s.name;
    auto key = [&](const char* name) { return s.find(QString::fromLatin1(name)); };

    const Key* address = key("Address");
    if (!address)
        throw Refusal(s.line, QStringLiteral("the target '%1' has no Address").arg(s.name));
    const std::optional<qint64> a = integer(address->value);
    // A negative address gets the "not a number" message, and anything above the 7-bit range
    // 0..0x7F is refused separately.
    if (!a || *a < 0)
        throw Refusal(address->line,
                      QStringLiteral("Address '%1' is not a number").arg(address->value));
    if (*a > 0x7F)
        throw Refusal(address->line,
                      QStringLiteral("Address %1 is above 0x7F").arg(address->value));
    d.address = quint8(*a);

    if (const Key* k = key("Size"))
        d.size = int(integerIn(*k, QStringLiteral("Size"), 1, MaxSize));
    if (const Key* k = key("PointerBytes"))
        d.pointerBytes = int(integerIn(*k, QStringLiteral("PointerBytes"), 0, 2));
    if (const Key* k = key("RegisterBytes")) {
        d.registerBytes = int(integerIn(*k, QStringLiteral("RegisterBytes"), 1, 4));
        if (d.registerBytes == 3)
            throw Refusal(k->line, QStringLiteral("RegisterBytes is 1, 2 or 4"));
        // Only checked when RegisterBytes is given, because the default of 1 divides any size.
        if (d.size % d.registerBytes)
            throw Refusal(k->line, QStringLiteral("Size %1 is no whole number of %2-byte registers")
                                       .arg(d.size)
                                       .arg(d.registerBytes));
    }
    if (const Key* k = key("PointerMask")) {
        if (d.pointerBytes == 0)
            throw Refusal(k->line, QStringLiteral("a PointerMask needs a pointer (PointerBytes)"));
        // The mask must be nonzero and fit the pointer: at most 0xFF for one pointer byte and
        // 0xFFFF for two.
        d.pointerMask = quint32(integerIn(*k, QStringLiteral("PointerMask"), 1,
                                          (qint64(1) << (8 * d.pointerBytes)) - 1));
    }
    if (const Key* k = key("AutoIncrement"))
        d.autoIncrement = yesNo(*k, QStringLiteral("AutoIncrement"));
    if (const Key* k = key("PageSize")) {
        d.pageSize = int(integerIn(*k, QStringLiteral("PageSize"), 1, d.size));
        // For example, Size 256 with 2-byte registers accepts PageSize 16, but refuses 6 (256 is
        // not a multiple of 6) and, with 4-byte registers, also refuses 2.
        if (d.size % d.pageSize || d.pageSize % d.registerBytes)
            throw Refusal(k->line,
                          QStringLiteral("PageSize %1 does not divide the file of %2 bytes "
                                         "into whole pages of whole registers")
                              .arg(d.pageSize)
                              .arg(d.size));
    }
    if (const Key* k = key("BusyTime"))
        d.busyMs = int(milliseconds(*k, QStringLiteral("BusyTime"), 0, MaxBusyMs));
    if (const Key* k = key("PEC"))
        d.pec = yesNo(*k, QStringLiteral("PEC"));

    char fill = 0;
    if (const Key* k = key("Fill"))
        fill = char(integerIn(*k, QStringLiteral("Fill"), 0, 0xFF));
    d.contents = QByteArray(d.size, fill);
    if (const Key* k = key("Contents")) {
        const QByteArray bytes = hexBytes(*k);
        if (bytes.size() > d.size)
            throw Refusal(k->line, QStringLiteral("Contents has %1 bytes, the file only %2")
                                       .arg(bytes.size())
                                       .arg(d.size));
        // A shorter Contents leaves the rest of the file at the Fill byte.
        d.contents.replace(0, bytes.size(), bytes);
    }
    // Starts with no read-only bits, and readOnly() ORs the listed ones in.
    d.readOnly = QByteArray(d.size, 0);
    if (const Key* k = key("ReadOnly"))
        readOnly(*k, d);

    // Sources in the order of their numbers.
    std::map<int, QString> prefixes;
    for (const auto& [name, k] : s.keys) {
        // Only source keys contain a dot. sections() has already respelled them as
        // "SourceN.Field", so mid(6) skips "Source" and reads N. The int key orders Source2 before
        // Source10, and emplace keeps one prefix per number.
        const qsizetype dot = name.indexOf(u'.');
        if (dot > 0)
            prefixes.emplace(name.mid(6, dot - 6).toInt(), name.left(dot + 1));
    }
    for (const auto& [number, prefix] : prefixes) {
        const Source src = source(s, prefix, d);
        // Two sources may not share a byte, treating each as the half-open span [firstByte,
        // firstByte + bytes). Bytes 4..5 and 5..8 overlap, for example, while 4..5 and 6..7 do
        // not.
        for (const Source& other : std::as_const(d.sources))
            if (src.firstByte < other.firstByte + other.bytes &&
                other.firstByte < src.firstByte + src.bytes)
                throw Refusal(src.line, QStringLiteral("%1 overlaps the source bound on line %2")
                                            .arg(prefix.chopped(1))
                                            .arg(other.line));
        d.sources.append(src);
    }
    return d;
}

// The sections with their keys in canonical spelling; unknown or repeated keys refused.
QList<Section> sections(const IniFile& ini)
{
    // Numbers 1 to 999 with no leading zero, matched case-insensitively, so "source3.wave" becomes
    // "Source3.Wave".
    static const QRegularExpression sourceKey(QStringLiteral("^source([1-9][0-9]{0,2})\\.(\\w+)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    QList<Section> out;
    for (const IniFile::Entry& e : ini.entries()) {
        if (e.kind == IniFile::Entry::Kind::Section) {
            // A section header starts a new Section, and each later key goes into the last one.
            if (e.name.isEmpty())
                throw Refusal(e.line, QStringLiteral("a target section needs a name"));
            out.append({e.line, e.name, {}});
            continue;
        }
        if (e.kind == IniFile::Entry::Kind::Other)
            throw Refusal(
                e.line,
                QStringLiteral("'%1' is neither a [target] nor a 'key = value' line").arg(e.value));
        // A key before any section header has no target to belong to.
        if (out.isEmpty())
            throw Refusal(
                e.line,
                QStringLiteral("'%1' stands before the first [target] section").arg(e.name));
        QString name = canonical(e.name, TargetKeys);
        if (name.isEmpty()) {
            const QRegularExpressionMatch m = sourceKey.match(e.name);
            const QString field = m.hasMatch() ? canonical(m.captured(2), SourceKeys) : QString();
            if (field.isEmpty())
                throw Refusal(e.line, QStringLiteral("unknown key '%1'").arg(e.name));
            // toInt gives the canonical number, so every spelling of a source's keys ends up under
            // one prefix.
            name = QStringLiteral("Source%1.%2").arg(m.captured(1).toInt()).arg(field);
        }
        Section& s = out.last();
        // Duplicates are found by canonical name, so "Size" and "size" in one section count as
        // given twice.
        if (const Key* earlier = s.find(name))
            throw Refusal(e.line, QStringLiteral("%1 is given twice in [%2] (first on line %3)")
                                      .arg(name, s.name)
                                      .arg(earlier->line));
        s.keys[name] = {e.line, e.value};
    }
    return out;
}

} // namespace

bool TargetFile::load(const QString& path)
{
    QFile file(path);
    // An unreadable file also leaves no targets, just as a refused one does.
    if (!file.open(QIODevice::ReadOnly)) {
        m_targets.clear();
        m_error = QStringLiteral("cannot read '%1': %2").arg(path, file.errorString());
        return false;
    }
    return parse(file.readAll(), path);
}

bool TargetFile::parse(const QByteArray& content, const QString& name)
{
    // Cleared first, so a failed parse never leaves the targets of an earlier load.
    m_targets.clear();
    m_error.clear();
    IniFile ini;
    ini.setContent(content);
    try {
        QList<TargetDescription> targets;
        // Checks addresses across sections; within one section target() already checked the
        // address.
        std::map<quint8, int> addresses; // address -> line
        for (const Section& s : sections(ini)) {
            TargetDescription d = target(s);
            // Cannot be null here, because target() refuses a section without an Address.
            const Key* address = s.find(QStringLiteral("Address"));
            const auto [it, added] = addresses.emplace(d.address, address->line);
            if (!added)
                throw Refusal(address->line,
                              QStringLiteral("Address 0x%1 is used twice (first on line %2)")
                                  .arg(d.address, 2, 16, QLatin1Char('0'))
                                  .arg(it->second));
            targets.append(std::move(d));
        }
        // Assigned only after every section passed, so the file is taken whole or not at all.
        m_targets = std::move(targets);
        return true;
    } catch (const Refusal& r) {
        m_error = QStringLiteral("%1:%2: %3").arg(name).arg(r.line).arg(r.message);
        return false;
    }
}

const QList<TargetDescription>& TargetFile::defaults()
{
    // Parsed once, on the first call, by the static's initializer; a refusal in the built-in text
    // ends the program with qFatal.
    static const QList<TargetDescription> targets = [] {
        TargetFile file;
        if (!file.parse(QByteArray(DefaultTargetsText), QStringLiteral("default.ini")))
            qFatal("%s", qPrintable(file.errorString()));
        return file.targets();
    }();
    return targets;
}

TargetDescription TargetFile::ackTarget(quint8 address)
{
    // One byte reading 0x00, fully read-only so that writes leave it unchanged, with no pointer;
    // the other fields keep TargetDescription's defaults.
    TargetDescription d;
    d.name = QStringLiteral("acknowledges everything");
    d.address = address;
    d.size = 1;
    d.pointerBytes = 0;
    d.contents = QByteArray(1, 0);
    d.readOnly = QByteArray(1, char(0xFF));
    return d;
}
