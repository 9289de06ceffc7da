/*
 * Keeps the burst read-back as blocks of raw record bytes and builds a line's hexadecimal text
 * only when it is asked for. Each appended block stores its first line index and the character
 * offset of that line in the joined text. Line lookups binary-search the blocks by first line, and
 * offset lookups by first offset. Within a block every line has the same length: 3 characters per
 * byte plus the '\n'.
 */
#include "script/FileTabLines.h"

#include "base/HexText.h"

#include <algorithm>
#include <array>
#include <iterator>

void FileTabLines::appendRecords(QByteArray bytes, int recordBytes)
{
    // A record size below 1, or fewer bytes than one record, appends nothing and emits no signal.
    if (recordBytes < 1 || bytes.size() < recordBytes)
        return;
    const qsizetype count = bytes.size() / recordBytes;
    // With 10 bytes and recordBytes 3, count is 3 and the buffer is cut to 9 bytes, so the tenth
    // byte is never shown.
    bytes.truncate(count * recordBytes);
    const qsizetype first = m_lineCount;
    m_blocks.push_back({std::move(bytes), recordBytes, first, m_end});
    m_lineCount += count;
    // For 3-byte records, lineStep is 3*3+1 = 10, so three lines move m_end on by 30.
    m_end += count * m_blocks.back().lineStep();
    m_longest = std::max(m_longest, qsizetype(3) * recordBytes);
    Q_EMIT appended(first, count);
}

void FileTabLines::clear()
{
    Q_EMIT aboutToClear();
    m_blocks.clear();
    m_end = 0;
    m_lineCount = 0;
    m_longest = 0;
    Q_EMIT cleared();
}

QString FileTabLines::line(qsizetype index) const
{
    if (index < 0 || index >= m_lineCount)
        return {};
    const auto block = blockOf(index);
    const int n = block->recordBytes;
    const auto* record =
        reinterpret_cast<const quint8*>(block->bytes.constData()) + (index - block->firstLine) * n;
    const std::array<QString, 256>& hex = HexText();
    QString text(3 * n, Qt::Uninitialized);
    QChar* out = text.data();
    for (int b = 0; b < n; ++b, out += 3)
        std::copy_n(hex[record[b]].constData(), 3, out);
    return text;
}

std::vector<FileTabLines::Block>::const_iterator FileTabLines::blockOf(qsizetype index) const
{
    // upper_bound finds the first block that starts after index, and the one before it holds
    // index. Callers check the range first, so a block always exists.
    return std::prev(std::upper_bound(m_blocks.begin(), m_blocks.end(), index,
                                      [](qsizetype i, const Block& b) { return i < b.firstLine; }));
}

qsizetype FileTabLines::lineStart(qsizetype index) const
{
    if (index <= 0)
        return 0;
    if (index >= m_lineCount)
        return m_end;
    const auto block = blockOf(index);
    return block->firstOffset + (index - block->firstLine) * block->lineStep();
}

qsizetype FileTabLines::lineAt(qsizetype offset) const
{
    if (m_blocks.empty() || offset <= 0)
        return 0;
    const auto block =
        std::prev(std::upper_bound(m_blocks.begin(), m_blocks.end(), offset,
                                   [](qsizetype o, const Block& b) { return o < b.firstOffset; }));
    const qsizetype line = block->firstLine + (offset - block->firstOffset) / block->lineStep();
    // Offsets past the end clamp to the last line.
    return std::min(line, m_lineCount - 1);
}

void FileTabLines::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged();
}
