#pragma once

#include "platform/Exceptions.h"
#include "returns/PlainDB.h"
#include "returns/convert/ConvertWarnings.h"
#include "returns/convert/ExportRecord.h"

#include <QFile>
#include <QHash>
#include <QString>

#include <vector>

// Reading the export files of a company folder. The folder is never written:
// files are opened read-only, a missing file is an empty file and is never
// created.
namespace returns
{

// A failure that ends a conversion: a file the form cannot do without exists
// but cannot be opened or read. The message names the file (and the record).
class EExportFileError : public platform::Exception
{
public:
    using platform::Exception::Exception;
    const char* ClassName() const override { return "EExportFileError"; }
};

// The path of fileName in folder, found without regard to case; empty when the
// folder has no such file.
QString FindExportFile(const QString& folder, const QString& fileName);
inline bool ExportFileExists(const QString& folder, const QString& fileName)
{
    return !FindExportFile(folder, fileName).isEmpty();
}

// One export file read through the record store.
class TExportFile
{
public:
    enum TNeed
    {
        Optional, // unreadable: empty, with a warning
        Required, // unreadable: EExportFileError
    };

    TExportFile(const QString& fileName, int recordSize);
    TExportFile(const TExportFile&) = delete;
    TExportFile& operator=(const TExportFile&) = delete;

    // Opens the file of this name in folder. A missing file opens as empty.
    // A trailing partial record is left out (with a warning unless
    // wholeFirstRecordOnly, for files of which only the first record counts).
    void Open(const QString& folder, TNeed need, TConvertWarnings* warnings,
              bool wholeFirstRecordOnly = false);
    void Close();

    const QString& FileName() const { return m_fileName; }
    int RecordSize() const { return m_recordSize; }
    bool Exists() const { return m_exists; }
    // Whole records only; 0 for a missing or unreadable file.
    int Count() const { return m_count; }
    // Record index (0-based) into record, whose room is reused. False when it
    // cannot be read (named in a warning; record's bytes are then undefined)
    // or lies outside the whole records. Records are read ahead a window at a
    // time (one read of the file for many records, as the converters walk
    // their files from start to end); a record the window cannot give is read
    // alone through the record store.
    bool Read(int index, TExportRecord& record);
    // The first record, zero-filled when the file is shorter than a record;
    // false when the file is missing or cannot be read.
    bool ReadFirst(TExportRecord& record);
    TPlainDB& Store() { return m_store; }

private:
    // Reads the records from index on into the window; leaves it empty when
    // the file cannot give a whole record there.
    void fillWindow(int index);

    QString m_fileName;
    int m_recordSize;
    TPlainDB m_store;
    // The same file opened once more (read-only, unlocked: the store's lock
    // keeps writers out) for the window's reads.
    QFile m_ahead;
    QByteArray m_window;
    int m_windowFirst = 0;
    int m_windowCount = 0;
    TNeed m_need = Optional;
    TConvertWarnings* m_warnings = nullptr;
    QByteArray m_buffer;
    bool m_exists = false;
    int m_count = 0;
};

// A detail file walked in step with the person index: it is sorted in the
// index's order and never rewound, so a record that stands out of that order
// holds up every record behind it.
class TInStepWalk
{
public:
    explicit TInStepWalk(TExportFile& file) : m_file(file) {}
    // The next record when it belongs to the person of key; false otherwise
    // and at the end of the file. The record is consumed.
    bool Next(const QByteArray& personKey, TExportRecord& record);
    // Is the record after the one just taken the same person's?
    bool NextBelongsTo(const QByteArray& personKey);
    // Records never reached; named in a warning by Finish.
    int Unused() const { return m_file.Count() - m_position; }
    void Finish(TConvertWarnings* warnings) const;

private:
    bool load();

    TExportFile& m_file;
    int m_position = 0;
    bool m_loaded = false;
    TExportRecord m_current;
};

// A detail file searched once per person: read once and indexed by person key,
// so that each person finds its records (in file order) without a rescan.
class TKeyedRecords
{
public:
    void Load(TExportFile& file);
    // The records of the person, in file order; empty when none.
    const std::vector<TExportRecord>& Of(const QByteArray& personKey) const;
    // The same for the person key of a person record, without making the key.
    const std::vector<TExportRecord>& OfPerson(const TExportRecord& person) const;
    // Records that no person of the index asked for are not an error: the
    // file may hold persons the index leaves out.

private:
    static const std::vector<TExportRecord>& none();
    const std::vector<TExportRecord>& ofNumber(quint64 number) const;

    // The keys' numbers (TExportRecord::PersonKeyNumber) in ascending order
    // and each key's records beside them: the persons are asked for mostly in
    // the order of their keys, so that the search runs through memory in
    // order too.
    std::vector<quint64> m_keys;
    std::vector<std::vector<TExportRecord>> m_records;
};

} // namespace returns
