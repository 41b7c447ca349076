#include "returns/SheetLines.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <tuple>

namespace returns
{

namespace
{

using Block = QString::DataPointer;

std::pair<QArrayData*, char16_t*> allocateBlock(qsizetype chars)
{
    auto [header, text] = QTypedArrayData<char16_t>::allocate(chars);
    if (!header) qBadAlloc();
    return {header, text};
}

// A shared block is written from end to end: its pages are mapped in one
// go rather than faulted in one at a time as the lines reach them.
void populate(char16_t* text, qsizetype chars)
{
#ifdef MADV_POPULATE_WRITE
    const auto page = static_cast<quintptr>(sysconf(_SC_PAGESIZE));
    const quintptr begin = (reinterpret_cast<quintptr>(text) + page - 1) & ~(page - 1);
    const quintptr end = reinterpret_cast<quintptr>(text + chars) & ~(page - 1);
    // Older kernels refuse: the pages are then faulted in as before.
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(text);
    Q_UNUSED(chars);
#endif
}

void dropBlock(QArrayData* header)
{
    if (header && !header->deref()) QTypedArrayData<char16_t>::deallocate(header);
}

} // namespace

TSheetLinesBuilder::TSheetLinesBuilder(qsizetype sharedBlockChars) : m_sharedChars(sharedBlockChars) {}

TSheetLinesBuilder::~TSheetLinesBuilder()
{
    release();
}

void TSheetLinesBuilder::release()
{
    if (m_sharedChars > 0)
        dropBlock(m_block);
    else
        delete[] m_text;
    m_block = nullptr;
    m_text = nullptr;
    m_capacity = m_sheet = m_used = 0;
}

void TSheetLinesBuilder::reserve(qsizetype more)
{
    if (m_used + more <= m_capacity) return;
    // The sheet so far moves to the new room, which takes it at least twice.
    const qsizetype sheet = m_used - m_sheet;
    const qsizetype capacity = std::max(m_sharedChars, 2 * (sheet + more));
    char16_t* text;
    QArrayData* block = nullptr;
    if (m_sharedChars > 0) {
        std::tie(block, text) = allocateBlock(capacity);
        populate(text, capacity);
    } else
        text = new char16_t[size_t(capacity)];
    if (sheet > 0) std::memcpy(text, m_text + m_sheet, size_t(sheet) * sizeof(char16_t));
    release();
    m_block = block;
    m_text = text;
    m_capacity = capacity;
    m_used = sheet;
}

void TSheetLinesBuilder::Reserve(int lines, qsizetype chars)
{
    restart();
    reserve(chars + Slack);
    // One start more: TakeInto ends the last line with the sheet's end.
    m_starts.reserve(m_starts.size() + static_cast<size_t>(lines) + 1);
}

void TSheetLinesBuilder::Cancel()
{
    m_used = m_sheet + m_starts.back();
    m_starts.pop_back();
}

void TSheetLinesBuilder::Add(QStringView line)
{
    char16_t* out = Begin(line.size());
    std::memcpy(out, line.utf16(), static_cast<size_t>(line.size()) * sizeof(char16_t));
    Commit(out + line.size());
}

void TSheetLinesBuilder::Add(QStringView name, QStringView value)
{
    char16_t* out = Begin(name.size() + 1 + value.size());
    std::memcpy(out, name.utf16(), static_cast<size_t>(name.size()) * sizeof(char16_t));
    out += name.size();
    *out++ = u'=';
    std::memcpy(out, value.utf16(), static_cast<size_t>(value.size()) * sizeof(char16_t));
    Commit(out + value.size());
}

void TSheetLinesBuilder::TakeInto(TStringList& list)
{
    if (!m_starts.empty()) {
        const qsizetype size = m_used - m_sheet;
        const int count = Count();
        // The block is held here while the lines are made: the builder's
        // hold of a shared block, or a new block's first count.
        QArrayData* header;
        char16_t* text;
        if (m_sharedChars > 0) {
            header = m_block;
            text = m_text + m_sheet;
        } else {
            std::tie(header, text) = allocateBlock(size);
            std::memcpy(text, m_text, static_cast<size_t>(size) * sizeof(char16_t));
        }
        struct Hold
        {
            QArrayData* header;
            ~Hold() { dropBlock(header); }
        } hold{m_sharedChars > 0 ? nullptr : header};
        // The end of the last line as the start of one more: line i ends
        // before the zero that the next line's start follows.
        m_starts.push_back(size);
        const qsizetype* starts = m_starts.data();
        auto* typed = static_cast<QTypedArrayData<char16_t>*>(header);
        const auto line = [typed, text, starts](int i) {
            return QString(Block(typed, text + starts[i], starts[i + 1] - 1 - starts[i]));
        };
        // Exactly the room of its lines; the list keeps its own settings.
        list.Reserve(list.Count() + count);
        if (!list.Sorted()) {
            // Nothing here can fail once the room is there: counted once for
            // all the lines.
            header->ref_.fetchAndAddRelaxed(count);
            list.AddLines(count, line);
        } else {
            // Adding to a sorted list can raise (duplicates).
            for (int i = 0; i < count; ++i) {
                header->ref();
                list.Add(line(i));
            }
        }
        // The next sheet goes on after this one in a shared block.
        if (m_sharedChars > 0) m_sheet = m_used;
    }
    Clear();
}

QString TSheetLinesBuilder::Text(QStringView text)
{
    Q_ASSERT(m_starts.empty());
    if (m_sharedChars <= 0 || text.isEmpty()) return text.toString();
    restart();
    reserve(text.size() + 1);
    char16_t* const out = m_text + m_used;
    std::memcpy(out, text.utf16(), static_cast<size_t>(text.size()) * sizeof(char16_t));
    out[text.size()] = 0;
    m_used += text.size() + 1;
    m_sheet = m_used;
    m_block->ref();
    return QString(Block(static_cast<QTypedArrayData<char16_t>*>(m_block), out, text.size()));
}

std::unique_ptr<TStringList> TSheetLinesBuilder::Take()
{
    auto list = std::make_unique<TStringList>();
    TakeInto(*list);
    return list;
}

} // namespace returns
