#include "base/TextOffsets.h"

#include <algorithm>

namespace {

qsizetype lowBit(qsizetype i)
{
    return i & -i;
}

} // namespace

void TextOffsets::append(qsizetype length)
{
    const qsizetype i = count() + 1;
    // The new node covers its own line and the lines (i - lowbit(i)) + 1 .. i - 1 before it.
    m_tree.push_back(length + 1 + start(i - 1) - start(i - lowBit(i)));
}

void TextOffsets::grow(qsizetype index, qsizetype delta)
{
    if (index < 0 || index >= count())
        return;
    for (qsizetype i = index + 1; i <= count(); i += lowBit(i))
        m_tree[size_t(i - 1)] += delta;
}

void TextOffsets::clear()
{
    m_tree.clear();
    m_tree.shrink_to_fit();
}

qsizetype TextOffsets::start(qsizetype index) const
{
    qint64 sum = 0;
    for (qsizetype i = std::min(index, count()); i > 0; i -= lowBit(i))
        sum += m_tree[size_t(i - 1)];
    return qsizetype(sum);
}

qsizetype TextOffsets::lineAt(qsizetype offset) const
{
    // The number of lines that end (break included) at or before offset.
    qsizetype line = 0;
    qint64 rest = offset;
    qsizetype step = 1;
    while (step * 2 <= count())
        step *= 2;
    for (; step > 0; step /= 2) {
        const qsizetype next = line + step;
        if (next <= count() && m_tree[size_t(next - 1)] <= rest) {
            line = next;
            rest -= m_tree[size_t(next - 1)];
        }
    }
    return std::min(line, std::max<qsizetype>(0, count() - 1));
}
