#pragma once

// Shared helpers of the setup program's tests: files, child processes, and a
// builder of packed-file pairs byte by byte (so hostile pairs can be made).

#include "platform/BinaryIO.h"
#include "platform/Codecs.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>

#include <map>
#include <zlib.h>

namespace installertest
{

struct ProcessResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QString outText() const { return QString::fromUtf8(out); }
};

inline ProcessResult runProcess(const QString& program, const QStringList& args, const QString& workDir = {})
{
    const testsupport::TProgramRun r =
        testsupport::RunProgram(program, args, QProcessEnvironment::systemEnvironment(), 120000, workDir);
    return {r.ExitCode, r.Out, r.Err};
}

inline QString packedFilesScript()
{
    return QStringLiteral(TALVEX_SOURCE_DIR "/installer/tests/packed_files.py");
}

inline QByteArray zlibOf(const QByteArray& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    QByteArray out(static_cast<qsizetype>(size), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
              static_cast<uLong>(data.size()), 6);
    out.resize(static_cast<qsizetype>(size));
    return out;
}

inline QByteArray mixedData(qsizetype size, quint32 seed)
{
    return testsupport::MixedData(size, seed);
}

// One index entry with every field as it will be stored, so that a test can
// write lengths, sizes and offsets that no packer would.
struct RawEntry
{
    int kind = 0;
    QByteArray name;
    int group = 0;
    qint64 stored = 0;
    qint64 offset = 0;
    qint64 original = 0;
    int nameLength = -1; // -1: the name's own length
    int tagLength = 2;
    QByteArray tag = "ts";

    QByteArray encode() const
    {
        QByteArray b(199, '\0');
        b[0] = char(kind);
        b[1] = char(tagLength);
        b.replace(2, std::min<qsizetype>(tag.size(), 10), tag.left(10));
        b[12] = char(nameLength < 0 ? name.size() : nameLength);
        b.replace(13, std::min<qsizetype>(name.size(), 150), name.left(150));
        platform::putLE(b, 163, quint32(group), 4);
        platform::putLE(b, 167, quint32(stored), 4);
        platform::putLE(b, 171, quint32(offset), 4);
        platform::putLE(b, 175, quint32(original), 4);
        b.resize(199);
        return b;
    }
};

// Builds a pair: files are appended to the data in order.
class PairBuilder
{
public:
    // A file entry with its bytes (compressed when kind is 6).
    RawEntry& file(int group, const QString& name, const QByteArray& content, bool compressed = false)
    {
        RawEntry e;
        e.kind = compressed ? 6 : 0;
        e.name = platform::ToWin1250(name);
        e.group = group;
        const QByteArray stored = compressed ? zlibOf(content) : content;
        e.offset = m_data.size();
        e.stored = stored.size();
        e.original = content.size();
        m_data += stored;
        m_entries.push_back(e);
        return m_entries.back();
    }
    RawEntry& folder(int group, const QString& name)
    {
        RawEntry e;
        e.kind = 1;
        e.name = platform::ToWin1250(name);
        e.group = group;
        m_entries.push_back(e);
        return m_entries.back();
    }
    QByteArray index() const
    {
        QByteArray header("KERVO_MMS ");
        header += QByteArray("\xE8\x03", 2);
        header += QByteArray(22, '\0');
        for (const RawEntry& e : m_entries)
            header += e.encode();
        return header;
    }
    QByteArray& data() { return m_data; }
    std::vector<RawEntry>& entries() { return m_entries; }

    // Writes FOLDER/NAME.mss and FOLDER/NAME.mxi; the data file's path.
    QString write(const QString& folder, const QString& name = QStringLiteral("Data")) const
    {
        testsupport::WriteFile(folder + "/" + name + ".mss", m_data);
        testsupport::WriteFile(folder + "/" + name + ".mxi", index());
        return folder + "/" + name + ".mss";
    }

private:
    QByteArray m_data;
    std::vector<RawEntry> m_entries;
};

// Every file below the folder (relative path -> bytes); folders end with "/".
inline std::map<QString, QByteArray> snapshot(const QString& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString rel = QDir(folder).relativeFilePath(info.filePath());
        if (info.isSymLink())
            files[rel] = "link->" + info.symLinkTarget().toUtf8();
        else if (info.isDir())
            files[rel + "/"] = QByteArray();
        else
            files[rel] = testsupport::ReadFile(info.filePath());
    }
    return files;
}

} // namespace installertest
