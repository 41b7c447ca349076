#pragma once

#include "testsupport/TestFiles.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// Reads a workbook back with openpyxl (xlsx-dump.py), a reader apart from the
// writer under test, into lines keyed by what they describe.
namespace xlsxreader
{

// The Debian interpreter carries python3-openpyxl; a "python3" earlier on the
// path may be another one.
inline QString python()
{
    for (const QString& candidate : {QStringLiteral("python3"), QStringLiteral("/usr/bin/python3")}) {
        const auto r = testsupport::RunProgram(candidate, {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
        if (r.ExitCode == 0) return candidate;
    }
    return QStringLiteral("python3");
}

struct TWorkbookDump
{
    QStringList Sheets;
    QString Active;
    QStringList Merges;  // "Sheet A1:E1"
    QHash<QString, double> Widths; // "Sheet!A"
    // "Sheet!A1" -> type, value, number format, bold, italic, font, size, colour, alignment, borders
    QHash<QString, QStringList> Cells;
    QString Error;

    QString Field(const QString& cell, int index) const { return Cells.value(cell).value(index); }
    QString Type(const QString& cell) const { return Field(cell, 0); }
    QString Value(const QString& cell) const { return Field(cell, 1); }
    QString Format(const QString& cell) const { return Field(cell, 2); }
    bool Bold(const QString& cell) const { return Field(cell, 3) == QLatin1String("bold"); }
    QString Color(const QString& cell) const { return Field(cell, 7); }
    QString Alignment(const QString& cell) const { return Field(cell, 8); }
    QString Borders(const QString& cell) const { return Field(cell, 9); }
};

inline TWorkbookDump Read(const QString& file)
{
    TWorkbookDump dump;
    const auto r = testsupport::RunProgram(python(), {QStringLiteral(TALVEX_TEST_DATA "/xlsx-dump.py"), file});
    if (r.ExitCode != 0) {
        dump.Error = QString::fromUtf8(r.Err);
        return dump;
    }
    for (const QString& line : QString::fromUtf8(r.Out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f[0] == QLatin1String("sheets"))
            dump.Sheets = f.mid(1);
        else if (f[0] == QLatin1String("active"))
            dump.Active = f.value(1);
        else if (f[0] == QLatin1String("merge"))
            dump.Merges << f.value(1) + QLatin1Char(' ') + f.value(2);
        else if (f[0] == QLatin1String("width"))
            dump.Widths.insert(f.value(1) + QLatin1Char('!') + f.value(2), f.value(3).toDouble());
        else if (f[0] == QLatin1String("cell"))
            dump.Cells.insert(f.value(1) + QLatin1Char('!') + f.value(2), f.mid(3));
    }
    return dump;
}

} // namespace xlsxreader
