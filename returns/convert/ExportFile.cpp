/*
 * Reads fixed-size records from export files and hands them out by position, in step with a person
 * index, or grouped by person key. TExportFile serves reads from a window of records held in
 * memory and falls back to the record store when the window cannot give one. TInStepWalk and
 * TKeyedRecords both draw on an opened TExportFile: the walk keeps a reference to it and reads as
 * it goes, so the file must stay open and outlive it, while the keyed records are copied out
 * during Load.
 */
#include "returns/convert/ExportFile.h"

#include "platform/Codecs.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace returns
{

namespace
{

// Bytes read ahead at a time: records of a few hundred bytes come by the
// hundred per read, and the room stays small beside a return.
constexpr int WindowBytes = 64 * 1024;

} // namespace

QString FindExportFile(const QString& folder, const QString& fileName)
{
    return platform::FindFileCaseInsensitive(folder, fileName);
}

TExportFile::TExportFile(const QString& fileName, int recordSize) : m_fileName(fileName), m_recordSize(recordSize)
{
    m_store.SetDataManifest(pdbPersistentFile);
    m_store.SetStickyPointer(true);
    m_store.SetReadOnly(true);
    m_store.SetAutoCreate(false);
}

void TExportFile::Open(const QString& folder, TNeed need, TConvertWarnings* warnings, bool wholeFirstRecordOnly)
{
    // Resets the count and the window first, so every early return below leaves an empty file
    // rather than the records of the one opened before.
    Close();
    m_need = need;
    m_warnings = warnings;
    const QString path = FindExportFile(folder, m_fileName);
    m_exists = !path.isEmpty();
    // A missing file gives neither a warning nor an exception, even when Required: that need
    // covers only a file that exists. Exists tells the two kinds of empty apart.
    if (!m_exists) return;

    m_store.SetDataName(path);
    if (!m_store.Open(m_recordSize)) {
        const QString reason = m_store.LastErrorText();
        if (need == Required)
            throw EExportFileError(QStringLiteral("%1 cannot be opened: %2").arg(m_fileName, reason));
        if (warnings)
            warnings->Add(QStringLiteral("%1 cannot be opened and is taken as empty: %2").arg(m_fileName, reason));
        return;
    }
    m_count = m_store.RecordCount();
    const qint64 size = QFileInfo(path).size();
    if (!wholeFirstRecordOnly && m_recordSize > 0 && size % m_recordSize != 0 && warnings)
        warnings->Add(QStringLiteral("%1 ends in a partial record of %2 bytes, which is left out")
                          .arg(m_fileName)
                          .arg(size % m_recordSize));
    // Without it every record is read through the store alone.
    m_ahead.setFileName(path);
    // A failure to open is not reported here, as fillWindow checks isOpen. The test of the record
    // size also keeps fillWindow from dividing by zero.
    if (m_recordSize > 0 && m_count > 0) m_ahead.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void TExportFile::Close()
{
    m_store.Close();
    m_ahead.close();
    m_window = QByteArray();
    m_windowFirst = m_windowCount = 0;
    m_count = 0;
}

void TExportFile::fillWindow(int index)
{
    // The window is marked empty at its new place before anything can fail, so Read never takes
    // old bytes for the record at index.
    m_windowFirst = index;
    m_windowCount = 0;
    if (!m_ahead.isOpen()) return;
    // At least one record, and none past the last whole one. With records of 300 bytes a window
    // holds 65536 / 300 = 218; in a file of 250, a fill at index 218 asks for the 32 left.
    const int records = std::min(std::max(WindowBytes / m_recordSize, 1), m_count - index);
    m_window.resize(qsizetype(records) * m_recordSize);
    if (!m_ahead.seek(qint64(index) * m_recordSize)) return;
    const qint64 got = m_ahead.read(m_window.data(), m_window.size());
    // A short read (the file cut meanwhile) keeps the whole records it gave.
    if (got > 0) m_windowCount = static_cast<int>(got / m_recordSize);
}

bool TExportFile::Read(int index, TExportRecord& record)
{
    if (index < 0 || index >= m_count || !m_store.Active()) return false;
    if (index < m_windowFirst || index >= m_windowFirst + m_windowCount) fillWindow(index);
    if (index >= m_windowFirst && index < m_windowFirst + m_windowCount) {
        QByteArray& bytes = record.ReadBuffer();
        bytes.resize(m_recordSize);
        std::memcpy(bytes.data(), m_window.constData() + qsizetype(index - m_windowFirst) * m_recordSize,
                    size_t(m_recordSize));
        return true;
    }
    m_store.GoTo(index);
    if (!m_store.Read(record.ReadBuffer())) {
        if (m_warnings)
            m_warnings->Add(QStringLiteral("%1: record %2 cannot be read: %3")
                                .arg(m_fileName)
                                .arg(index + 1)
                                .arg(m_store.LastErrorText()));
        return false;
    }
    return true;
}

// Goes through the store without asking Count, so a file too short for one whole record is not
// turned away here.
bool TExportFile::ReadFirst(TExportRecord& record)
{
    if (!m_store.Active()) return false;
    m_store.First();
    if (!m_store.Read(m_buffer)) {
        if (m_warnings)
            m_warnings->Add(
                QStringLiteral("%1: record 1 cannot be read: %2").arg(m_fileName, m_store.LastErrorText()));
        return false;
    }
    record = TExportRecord(m_buffer);
    return true;
}

// Keeps the record at m_position in m_current until Next takes it, so asking for several persons
// in turn reads it only once.
bool TInStepWalk::load()
{
    while (!m_loaded && m_position < m_file.Count()) {
        if (m_file.Read(m_position, m_current)) {
            m_loaded = true;
            break;
        }
        ++m_position; // an unreadable record is passed over, never waited on
    }
    return m_loaded;
}

bool TInStepWalk::NextBelongsTo(const QByteArray& personKey)
{
    return load() && m_current.HasPersonKey(personKey);
}

bool TInStepWalk::Next(const QByteArray& personKey, TExportRecord& record)
{
    if (!NextBelongsTo(personKey)) return false;
    // The caller's record gives its room to the next read.
    std::swap(record, m_current);
    m_loaded = false;
    ++m_position;
    return true;
}

// With records of persons A, C, B and an index of A, B, C, the walk gives nothing for B, since C
// is waiting, then takes C. B is left behind and counted as 1 unused.
void TInStepWalk::Finish(TConvertWarnings* warnings) const
{
    if (warnings && Unused() > 0)
        warnings->Add(QStringLiteral("%1: %2 records were not used because they stand out of the order of the "
                                     "person index or belong to no person of it")
                          .arg(m_file.FileName())
                          .arg(Unused()));
}

void TKeyedRecords::Load(TExportFile& file)
{
    m_keys.clear();
    m_records.clear();
    // Each record with its key's number and its place, ordered by key and
    // then by place: the file is mostly sorted by key already.
    std::vector<TExportRecord> all;
    std::vector<std::pair<quint64, int>> order;
    all.reserve(size_t(std::max(file.Count(), 0)));
    order.reserve(all.capacity());
    for (int i = 0; i < file.Count(); ++i) {
        TExportRecord record;
        if (!file.Read(i, record)) continue;
        // The second number is the place in all, not in the file, because unreadable records are
        // skipped. It also breaks ties, so equal keys keep their file order under an unstable
        // sort.
        order.emplace_back(record.PersonKeyNumber(), int(all.size()));
        all.push_back(std::move(record));
    }
    if (!std::is_sorted(order.begin(), order.end())) std::sort(order.begin(), order.end());
    // Each round gathers one run of equal keys, and the inner loop moves k on to the next run.
    // Keys 5, 3, 5 are ordered as (3,1), (5,0), (5,2) and give m_keys 3, 5 with one and two
    // records.
    for (size_t k = 0; k < order.size();) {
        size_t end = k + 1;
        while (end < order.size() && order[end].first == order[k].first) ++end;
        m_keys.push_back(order[k].first);
        std::vector<TExportRecord>& records = m_records.emplace_back();
        records.reserve(end - k);
        for (; k < end; ++k) records.push_back(std::move(all[size_t(order[k].second)]));
    }
}

const std::vector<TExportRecord>& TKeyedRecords::none()
{
    static const std::vector<TExportRecord> records;
    return records;
}

const std::vector<TExportRecord>& TKeyedRecords::ofNumber(quint64 number) const
{
    const auto it = std::lower_bound(m_keys.begin(), m_keys.end(), number);
    // lower_bound gives the first key not below number, which may be a larger one, hence the test
    // for equality.
    return it == m_keys.end() || *it != number ? none() : m_records[size_t(it - m_keys.begin())];
}

// A longer key is turned away before it is numbered, as its number would count only the first
// seven bytes and could match a stored key. The reference answered holds until the next Load.
const std::vector<TExportRecord>& TKeyedRecords::Of(const QByteArray& personKey) const
{
    // Every key stored is a PersonKey, of seven bytes at most.
    if (personKey.size() > 7) return none();
    return ofNumber(PersonKeyNumber(personKey));
}

const std::vector<TExportRecord>& TKeyedRecords::OfPerson(const TExportRecord& person) const
{
    return ofNumber(person.PersonKeyNumber());
}

} // namespace returns
