/*
 * Keeps each line's UTF-8 bytes in shared blocks, plus one Entry per line giving its block, byte
 * offset and byte length. place() copies bytes to the end of the last block and opens a new block
 * when that one lacks room. append() always goes through place(), and appendTo() does when a line
 * cannot grow in place. Character lengths go to m_offsets in the same call, so it stays in step
 * with the entries.
 */
#include "base/LineStore.h"

#include <algorithm>

QString LineStore::line(qsizetype index) const
{
    if (index < 0 || index >= count())
        return {};
    const Entry& e = m_entries[size_t(index)];
    return QString::fromUtf8(m_blocks[e.block].constData() + e.offset, e.length);
}

QStringList LineStore::lines() const
{
    QStringList result;
    result.reserve(count());
    for (qsizetype i = 0; i < count(); ++i)
        result.append(line(i));
    return result;
}

LineStore::Entry LineStore::place(const char* data, qsizetype size)
{
    if (m_blocks.empty() || m_blocks.back().capacity() - m_blocks.back().size() < size) {
        QByteArray block;
        // A line longer than BlockBytes gets a block of exactly its size, so a line is never split
        // across blocks.
        block.reserve(std::max(BlockBytes, size));
        m_blocks.push_back(std::move(block));
    }
    QByteArray& block = m_blocks.back();
    const Entry e{quint32(m_blocks.size() - 1), quint32(block.size()), quint32(size)};
    block.append(data, size);
    return e;
}

void LineStore::append(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    m_entries.push_back(place(bytes.constData(), bytes.size()));
    m_offsets.append(text.size());
    // m_longest counts bytes, which for UTF-8 are never fewer than characters, so longestLine() is
    // an upper bound.
    m_longest = std::max<qsizetype>(m_longest, bytes.size());
}

void LineStore::appendTo(qsizetype index, const QString& text)
{
    if (index < 0 || index >= count() || text.isEmpty())
        return;
    const QByteArray bytes = text.toUtf8();
    m_offsets.grow(index, text.size());
    Entry& e = m_entries[size_t(index)];
    QByteArray& block = m_blocks[e.block];
    // A line grows in place only if its bytes are the last ones in the last block.
    const bool atEnd = e.block == m_blocks.size() - 1 && e.offset + e.length == block.size();
    if (atEnd && block.capacity() - block.size() >= bytes.size()) {
        // The last line written grows where it is (Repeat appends to it all the time).
        block.append(bytes);
        e.length += quint32(bytes.size());
    } else {
        // The copy is made before place(), which may push onto m_blocks and move its elements out
        // from under block.
        const QByteArray joined = QByteArray(block.constData() + e.offset, e.length) + bytes;
        e = place(joined.constData(), joined.size());
    }
    m_longest = std::max<qsizetype>(m_longest, e.length);
}

void LineStore::clear()
{
    m_blocks.clear();
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_offsets.clear();
    m_longest = 0;
}

qsizetype LineStore::memoryBytes() const
{
    // Counts block capacity rather than size, since the reserved bytes are held too.
    qsizetype bytes = qsizetype(m_entries.capacity() * sizeof(Entry)) +
                      qsizetype(m_blocks.capacity() * sizeof(QByteArray)) + m_offsets.memoryBytes();
    for (const QByteArray& block : m_blocks)
        bytes += block.capacity();
    return bytes;
}
