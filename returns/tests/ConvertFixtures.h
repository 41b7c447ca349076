#pragma once

// Company folders for the converter tests, written by the fixture generator
// from the record layouts alone, and the runs of the programs around them.

#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace convertfixtures
{

struct TRun
{
    int exit = -1;
    QString out, err;
};

inline TRun RunProgram(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    TRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("timed out");
        return r;
    }
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    // A crash must not read as a clean exit.
    r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// A company folder written by the fixture generator from a scenario (JSON).
inline QString MakeFolder(const QString& scenario)
{
    const QString dir = testsupport::NewTempFolder();
    testsupport::WriteFile(dir + "/scenario.json", scenario.toUtf8());
    const TRun r =
        RunProgram("python3", {QStringLiteral(TALVEX_SOURCE_DIR "/tools/exportfixtures/exportfixtures.py"),
                               dir + "/scenario.json", dir + "/company"});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    return dir + "/company";
}

inline QString toolPath()
{
    const QString path = testsupport::ProgramPath("returnstool");
    return QFileInfo::exists(path) ? path : QString();
}

// The folder's listing and every file's checksum, as "sha256sum *" shows it.
inline QString folderDigest(const QString& folder)
{
    QString digest;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo& e : entries) {
        const QByteArray hash = e.isFile() ? QCryptographicHash::hash(testsupport::ReadFile(e.filePath()),
                                                                      QCryptographicHash::Sha256)
                                                 .toHex()
                                           : QByteArray("-");
        digest += e.fileName() + ' ' + QString::fromLatin1(hash) + '\n';
    }
    return digest;
}

// "returnstool convert" of a folder, which must leave the folder as it was.
inline TRun Convert(const QString& folder, const QStringList& extra = {}, int kind = 1)
{
    const QString before = folderDigest(folder);
    TRun r = RunProgram(toolPath(), QStringList{"convert", "--kind", QString::number(kind), folder} + extra);
    EXPECT_EQ(folderDigest(folder), before) << "the conversion changed the company folder";
    return r;
}

// The lines of one person document of the tool's output ("" for the lines
// before the first person).
inline QStringList personLines(const QString& out, const QString& personName)
{
    QStringList result;
    bool inside = personName.isEmpty();
    for (const QString& line : out.split('\n')) {
        if (line.startsWith("person "))
            inside = line.mid(7).section(';', 0, 0) == personName;
        else if (line.startsWith("result "))
            inside = false;
        else if (inside && !line.isEmpty())
            result << line;
    }
    return result;
}

inline QStringList personNames(const QString& out)
{
    QStringList names;
    for (const QString& line : out.split('\n'))
        if (line.startsWith("person ")) names << line.mid(7);
    return names;
}

// A second reader of the XML: xmllint.
inline void expectWellFormed(const QString& xml)
{
    QProcess lint;
    lint.start("xmllint", {"--noout", xml});
    ASSERT_TRUE(lint.waitForFinished(30000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
}

// Only the field lines of a part of the tool's output, zeros left out.
inline QStringList fieldsWithoutZeros(const QStringList& lines)
{
    QStringList fields;
    for (const QString& l : lines)
        if (l.size() > 11 && l.at(0) == '0' && l.contains('=') && !l.endsWith("=0")) fields << l;
    return fields;
}

// The tests that run returnstool over generated folders.
class TConvertToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(toolPath().isEmpty()) << "returnstool is not built";
        ASSERT_FALSE(QStandardPaths::findExecutable("python3").isEmpty());
    }
};

// A line that one part of the tool's output must hold, or must not. A line
// ending in "=" stands for that field with any value.
struct TExpect
{
    const char* person; // "" for the whole output
    const char* line;
    bool present;
};

// Checks a "returnstool convert" run: its exit status, its last line (nullptr:
// no result line at all), the lines and a text that stderr must hold.
inline void ExpectRun(const TRun& r, int exit, const char* result, const std::vector<TExpect>& lines,
                      const char* warning)
{
    EXPECT_EQ(r.exit, exit) << r.err.toStdString();
    const QStringList out = r.out.split('\n', Qt::SkipEmptyParts);
    if (result) {
        ASSERT_FALSE(out.isEmpty());
        EXPECT_EQ(out.last(), QString::fromUtf8(result));
    } else {
        EXPECT_FALSE(r.out.contains("result "));
    }
    for (const TExpect& e : lines) {
        const QStringList part = QString::fromUtf8(e.person).isEmpty() ? out : personLines(r.out, e.person);
        const QString line = QString::fromUtf8(e.line);
        const bool found = line.endsWith('=')
                               ? std::any_of(part.begin(), part.end(), [&](const QString& l) { return l.startsWith(line); })
                               : part.contains(line);
        EXPECT_EQ(found, e.present) << e.person << ": " << e.line << "\n"
                                                                       << r.out.toStdString();
    }
    if (warning) {
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(warning))) << r.err.toStdString();
    }
}

// A scenario of kind from its "files" entries and further top-level keys
// (each beginning with a comma).
inline QString Scenario(const QStringList& files, const QString& more = QString(), int kind = 1)
{
    return QStringLiteral(R"({"kind": %1, "files": {%2}%3})").arg(QString::number(kind), files.join(", "), more);
}

} // namespace convertfixtures
