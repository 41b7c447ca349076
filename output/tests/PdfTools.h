#pragma once

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// Outside checks of the PDFs the tests write: qpdf, pdfinfo, pdftotext, Ghostscript.
namespace pdftools
{

struct Result
{
    int exitCode = -1;
    QString out;
};

inline Result run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    Result r;
    if (!p.waitForStarted(10000)) {
        r.out = QStringLiteral("cannot start ") + program;
        return r;
    }
    p.waitForFinished(60000);
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return r;
}

// qpdf --check: exit 0 and no warning.
inline void expectQpdfClean(const QString& file)
{
    const Result r = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("WARNING"), Qt::CaseInsensitive)) << r.out.toStdString();
}

inline QString pdfText(const QString& file, int page = 0)
{
    QStringList args;
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
             << QString::number(page);
    args << QStringLiteral("-enc") << QStringLiteral("UTF-8") << file << QStringLiteral("-");
    return run(QStringLiteral("pdftotext"), args).out;
}

// The same text as Ghostscript reads it, a second reader beside Poppler:
// its fonts are resolved differently, so an encoding that only one of them
// honours shows up as different letters.
inline QString gsText(const QString& file)
{
    return run(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
                                      QStringLiteral("-dSAFER"), QStringLiteral("-sDEVICE=txtwrite"),
                                      QStringLiteral("-sOutputFile=-"), file})
        .out;
}

// The words of a text, in order: the two readers lay out blanks differently.
inline QStringList words(const QString& text)
{
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

inline QString pdfInfo(const QString& file)
{
    return run(QStringLiteral("pdfinfo"), {file}).out;
}

// Every cross-reference entry points at the line that opens its object.
inline void expectXrefExact(const QByteArray& doc)
{
    const qsizetype sx = doc.lastIndexOf("startxref\r\n");
    ASSERT_GE(sx, 0);
    const qsizetype xref = doc.mid(sx + 11).split('\r').value(0).toLongLong();
    ASSERT_TRUE(doc.mid(xref).startsWith("xref\r\n0 "));
    const QList<QByteArray> lines = doc.mid(xref).split('\n');
    const int size = lines.value(1).trimmed().split(' ').value(1).toInt();
    ASSERT_GT(size, 1);
    for (int obj = 1; obj < size; ++obj) {
        const QByteArray entry = lines.value(2 + obj);
        ASSERT_EQ(entry.size(), 19) << "entry " << obj; // 20 bytes with the LF split off
        const qsizetype offset = entry.left(10).toLongLong();
        EXPECT_TRUE(doc.mid(offset).startsWith(QByteArray::number(obj) + " 0 obj\r\n")) << "object " << obj;
    }
}

} // namespace pdftools
