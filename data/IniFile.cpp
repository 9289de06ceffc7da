/*
 * Holds an INI file as a list of lines, each keeping its text and its own line ending, so
 * content() gives back the bytes read plus only the edits made. Lookups scan the lines on each
 * call: findSection takes the first matching header, findKey the first matching key up to
 * sectionEnd, and names compare case-insensitively. setValue rewrites a key in place or inserts
 * it, creating its section at the end when there is none. insertLine gives each new line the
 * file's existing ending. entries() lists headers, keys and other non-comment lines with 1-based
 * line numbers.
 */
#include "data/IniFile.h"

#include "base/AsciiUpper.h"
#include "base/ReplaceFile.h"

#include <QAnyStringView>
#include <QByteArrayView>
#include <QFile>

#include <algorithm>

namespace {

// The UTF-8 byte order mark; it is kept as a flag and written back.
const QByteArray Bom("\xEF\xBB\xBF");

// The lookups run for every key over every line: they look at the lines in place and
// allocate nothing.
bool isSectionHeader(QByteArrayView trimmed)
{
    // Text after the ']' is ignored: "[Data Settings] ; x" is a header.
    return trimmed.startsWith('[') && trimmed.contains(']');
}

QByteArrayView sectionName(QByteArrayView trimmed)
{
    // Requires isSectionHeader: for example, "[ A ]" has its ']' at 4, which slices " A " and
    // trims it to "A".
    return trimmed.sliced(1, trimmed.indexOf(']') - 1).trimmed();
}

bool isAscii(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x80; });
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool sameName(QByteArrayView utf8, const QString& name)
{
    // Names are ASCII as a rule: then a byte-wise comparison gives what case folding does.
    if (isAscii(utf8) && isAscii(name)) {
        // When both sides are ASCII, each character is one byte and one UTF-16 unit, so the sizes
        // compare directly.
        if (utf8.size() != name.size())
            return false;
        for (qsizetype i = 0; i < utf8.size(); ++i)
            if (asciiUpper(char16_t(uchar(utf8[i]))) != asciiUpper(name[i].unicode()))
                return false;
        return true;
    }
    return QAnyStringView::compare(QUtf8StringView(utf8), name, Qt::CaseInsensitive) == 0;
}

} // namespace

bool IniFile::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A failed open also clears the lines, so nothing from an earlier load remains.
        setContent({});
        return false;
    }
    setContent(file.readAll());
    return true;
}

void IniFile::setContent(const QByteArray& content)
{
    m_lines.clear();
    m_bom = content.startsWith(Bom);
    qsizetype pos = m_bom ? Bom.size() : 0;
    // For example, "a\r\nb\nc" gives "a" with CR LF, "b" with LF, and "c" with no ending. A
    // trailing newline adds no empty line.
    while (pos < content.size()) {
        const qsizetype newline = content.indexOf('\n', pos);
        if (newline < 0) {
            m_lines.append({content.mid(pos), {}});
            break;
        }
        // The newline > pos check keeps the look-back inside the current line.
        const bool crlf = newline > pos && content[newline - 1] == '\r';
        const qsizetype textEnd = crlf ? newline - 1 : newline;
        m_lines.append({content.mid(pos, textEnd - pos), crlf ? "\r\n" : "\n"});
        pos = newline + 1;
    }
}

QByteArray IniFile::content() const
{
    QByteArray out;
    if (m_bom)
        out += Bom;
    for (const Line& line : m_lines)
        out += line.text + line.end;
    return out;
}

bool IniFile::save(const QString& path) const
{
    return replaceFile(path, content());
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const
{
    const qsizetype header = findSection(section);
    if (header < 0)
        return std::nullopt;
    const qsizetype at = findKey(header, key);
    if (at < 0)
        return std::nullopt;
    const QByteArray& text = m_lines[at].text;
    // The value is everything after the first '=', trimmed: "Scale = 1.5 " gives "1.5".
    return QString::fromUtf8(text.mid(text.indexOf('=') + 1).trimmed());
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    QString oneLine = value;
    // Line breaks become spaces, so a value cannot split into extra lines.
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray encodedValue = oneLine.toUtf8();

    qsizetype header = findSection(section);
    if (header < 0) {
        // A blank line sets a new section apart from what came before.
        if (!m_lines.isEmpty() && !m_lines.last().text.trimmed().isEmpty())
            insertLine(m_lines.size(), {});
        insertLine(m_lines.size(), '[' + section.toUtf8() + ']');
        header = m_lines.size() - 1;
    }
    const qsizetype at = findKey(header, key);
    if (at >= 0) {
        // The key keeps its spelling; only the value changes.
        Line& line = m_lines[at];
        // Spaces around the key and the '=' are dropped: "Scale = 1" becomes "Scale=2".
        line.text = line.text.left(line.text.indexOf('=')).trimmed() + '=' + encodedValue;
        return;
    }
    // After the section's last non-blank line, so blank separators stay where they are.
    qsizetype last = header;
    // For example, a section with "A=1" and then a blank line gets the new key between the two.
    for (qsizetype i = header + 1, end = sectionEnd(header); i < end; ++i)
        if (!QByteArrayView(m_lines[i].text).trimmed().isEmpty())
            last = i;
    insertLine(last + 1, key.toUtf8() + '=' + encodedValue);
}

QList<IniFile::Entry> IniFile::entries() const
{
    QList<Entry> out;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QByteArrayView trimmed = QByteArrayView(m_lines[i].text).trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#'))
            continue;
        Entry entry;
        entry.line = int(i + 1);
        const qsizetype eq = trimmed.indexOf('=');
        if (isSectionHeader(trimmed)) {
            entry.kind = Entry::Kind::Section;
            entry.name = QString::fromUtf8(sectionName(trimmed));
        } else if (eq > 0) {
            entry.kind = Entry::Kind::Key;
            entry.name = QString::fromUtf8(trimmed.first(eq).trimmed());
            entry.value = QString::fromUtf8(trimmed.sliced(eq + 1).trimmed());
        } else {
            entry.value = QString::fromUtf8(trimmed);
        }
        out.append(entry);
    }
    return out;
}

qsizetype IniFile::findSection(const QString& section) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QByteArrayView trimmed = QByteArrayView(m_lines[i].text).trimmed();
        if (isSectionHeader(trimmed) && sameName(sectionName(trimmed), section))
            return i;
    }
    return -1;
}

qsizetype IniFile::findKey(qsizetype header, const QString& key) const
{
    // Only lines up to the next header are searched; lines without '=' are skipped.
    for (qsizetype i = header + 1, end = sectionEnd(header); i < end; ++i) {
        const QByteArrayView text(m_lines[i].text);
        const qsizetype eq = text.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArrayView name = text.first(eq).trimmed();
        // A comment line never names a key, whatever follows its ';'.
        if (name.startsWith(';'))
            continue;
        if (sameName(name, key))
            return i;
    }
    return -1;
}

qsizetype IniFile::sectionEnd(qsizetype header) const
{
    // The returned index is one past the section's last line: the next header, or the line count.
    for (qsizetype i = header + 1; i < m_lines.size(); ++i)
        if (isSectionHeader(QByteArrayView(m_lines[i].text).trimmed()))
            return i;
    return m_lines.size();
}

QByteArray IniFile::newLineEnd() const
{
    // New lines follow the file's own convention; a new file gets CR LF like the other
    // text files the program writes.
    for (const Line& line : m_lines)
        if (!line.end.isEmpty())
            return line.end;
    return "\r\n";
}

void IniFile::insertLine(qsizetype at, const QByteArray& text)
{
    const QByteArray end = newLineEnd();
    // The line before the new one may have been the last line without an end.
    if (at > 0 && m_lines[at - 1].end.isEmpty())
        m_lines[at - 1].end = end;
    m_lines.insert(at, {text, end});
}
