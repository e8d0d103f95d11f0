#pragma once

#include <QByteArray>

#include <algorithm>
#include <cstring>

// The Latin-1 texts of a ticket's lines, many to one allocation. Each text is
// a QByteArray that shares its block, counted in the block's references as
// any copy of a QByteArray is: a line costs no allocation of its own, and a
// block goes with the last text that uses it. Each text is followed by a
// '\0', as every QByteArray's is. A text changed later is copied first, as a
// shared one is.
class LineTexts
{
public:
    // A copy of `size` bytes. `coming` is about how many more bytes the print
    // may still give, so that a short print gets a block of its own size and a
    // long one blocks of a bounded size.
    QByteArray latin1(const char *text, qsizetype size, qsizetype coming)
    {
        if (size == 0)
            return QByteArray(text, 0);
        char *out = room(size + 1, coming);
        std::memcpy(out, text, size_t(size));
        out[size] = '\0';
        return take(size);
    }

    LineTexts() = default;
    LineTexts(const LineTexts &) = delete;
    LineTexts &operator=(const LineTexts &) = delete;
    ~LineTexts() { clear(); }

    // The block in use is let go: it stays while texts use it.
    void clear()
    {
        retire();
        m_block = QByteArray();
        m_used = 0;
    }

private:
    // Below the allocator's threshold for mapping memory of its own, so that
    // a block is reused rather than mapped and unmapped with each print.
    static constexpr qsizetype blockChars = 60 * 1024;

    char *room(qsizetype chars, qsizetype coming)
    {
        if (m_block.isNull() || m_block.size() - m_used < chars) {
            retire();
            // A text longer than a block gets a block of its own size.
            m_block = QByteArray(std::max(chars, std::min(coming + chars, blockChars)), Qt::Uninitialized);
            m_used = 0;
            // Every text the block can hold (two bytes each at least)
            // has its reference taken now, in one step: one atomic step per
            // line cost a decoding more than the rest of the line's work.
            m_spare = m_block.size() / 2;
            m_block.data_ptr().d_ptr()->ref_.fetchAndAddRelaxed(int(m_spare));
        }
        // Written in place: the texts already taken never see these characters.
        return m_block.data_ptr().data() + m_used;
    }

    QByteArray take(qsizetype size)
    {
        Q_ASSERT(m_spare > 0);
        --m_spare;
        QByteArray::DataPointer &block = m_block.data_ptr();
        QByteArray text(QByteArray::DataPointer(block.d_ptr(), block.data() + m_used, size));
        m_used += size + 1;
        return text;
    }

    // The references taken for texts the block will not hold go back. The
    // block's own reference keeps it until m_block lets go.
    void retire()
    {
        if (m_spare > 0)
            m_block.data_ptr().d_ptr()->ref_.fetchAndSubOrdered(int(m_spare));
        m_spare = 0;
    }

    QByteArray m_block;
    qsizetype m_used = 0;
    qsizetype m_spare = 0; // references taken for texts not yet handed out
};
