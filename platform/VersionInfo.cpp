#include "platform/VersionInfo.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>

#ifndef TALVEX_VERSION
#define TALVEX_VERSION "0.0.0"
#endif

// Kept in every binary that links this library: the link options of the
// platform target name it as undefined, so the linker always pulls it in.
extern "C" __attribute__((used)) const char talvex_version_info[] = "\x7fTALVEXVERSIONINFO\x01"
                                                                    "FILEVERSION=" TALVEX_VERSION "\0"
                                                                    "PRODUCTVERSION=" TALVEX_VERSION "\0"
                                                                    "PRODUCTNAME=Talvex\0";

namespace platform
{

namespace
{

constexpr qsizetype kMaxBlock = 4096;
constexpr qsizetype kMaxValue = 256;

QByteArray marker()
{
    // Built at run time so that the search text itself never forms a marker
    // in this binary.
    QByteArray m("\x7fTALVEXVERSIONINFO");
    m.append('\x01');
    return m;
}

bool parseBlock(QByteArrayView block, const QByteArray& upperKey, QString& value)
{
    qsizetype pos = 0;
    while (pos < block.size() && pos < kMaxBlock) {
        const qsizetype end = block.indexOf('\0', pos);
        if (end < 0) return false;
        const QByteArrayView entry = block.sliced(pos, end - pos);
        if (entry.isEmpty()) return false;
        const qsizetype eq = entry.indexOf('=');
        if (eq <= 0) return false;
        if (entry.first(eq).toByteArray().toUpper() == upperKey) {
            value = QString::fromUtf8(entry.sliced(eq + 1).toByteArray()).left(kMaxValue);
            return true;
        }
        pos = end + 1;
    }
    return false;
}

} // namespace

QString ReadVersionInfoValue(const QString& fileName, const QString& key)
{
    if (key.isEmpty()) return QString();
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly) || f.size() <= 0) return QString();
    QByteArray copy;
    QByteArrayView data;
    if (uchar* mapped = f.map(0, f.size()))
        data = QByteArrayView(reinterpret_cast<const char*>(mapped), f.size());
    else {
        copy = f.readAll();
        data = copy;
    }
    const QByteArray needle = marker();
    const QByteArray upperKey = key.toUtf8().toUpper();
    qsizetype at = 0;
    while ((at = data.indexOf(needle, at)) >= 0) {
        at += needle.size();
        QString value;
        if (parseBlock(data.sliced(at), upperKey, value)) return value;
    }
    return QString();
}

QString BuildVersion()
{
    return QStringLiteral(TALVEX_VERSION);
}

} // namespace platform
