#pragma once

#include <QtGlobal>

#include <vector>

// Where each line starts in the text of all lines joined with '\n', for a text of millions of
// lines whose lines grow: a Fenwick tree over the line lengths, so appending a line, growing a
// line, the start of a line and the line at a character offset each cost O(log n).
class TextOffsets
{
public:
    qsizetype count() const { return qsizetype(m_tree.size()); }
    // Characters of all lines and the breaks between them.
    qsizetype textLength() const { return m_tree.empty() ? 0 : start(count()) - 1; }

    void append(qsizetype length);
    // Line index grew (or shrank) by delta characters.
    void grow(qsizetype index, qsizetype delta);
    void clear();

    // Offset of line index's first character; start(count()) is the text length + 1.
    qsizetype start(qsizetype index) const;
    qsizetype length(qsizetype index) const { return start(index + 1) - start(index) - 1; }
    // The line that holds offset (a line's break belongs to it); offsets past the end give the
    // last line, an empty text gives 0.
    qsizetype lineAt(qsizetype offset) const;

    qsizetype memoryBytes() const { return qsizetype(m_tree.capacity() * sizeof(qint64)); }

private:
    // m_tree[i - 1] holds the sum of (length + 1) over lines (i - lowbit(i)) .. i - 1.
    std::vector<qint64> m_tree;
};
