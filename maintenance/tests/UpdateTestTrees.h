#pragma once

// Whole program folders as the update tests compare them.

#include "testsupport/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QString>

namespace maintenance_tests
{

// Every file and folder below Root (hidden ones too): path -> hash and mode.
// Paths starting with Skip (when given) are left out.
inline QMap<QString, QString> TreeSnapshot(const QString& root, const QString& skip = QString())
{
    QMap<QString, QString> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString rel = QDir(root).relativeFilePath(info.absoluteFilePath());
        if (!skip.isEmpty() && rel.startsWith(skip)) continue;
        if (info.isDir() && !info.isSymLink()) {
            tree.insert(rel + '/', QString());
            continue;
        }
        const QByteArray hash =
            QCryptographicHash::hash(testsupport::ReadFile(info.absoluteFilePath()), QCryptographicHash::Sha256).toHex();
        tree.insert(rel, QString::fromLatin1(hash) + ' ' + QString::number(int(info.permissions()), 16) +
                             (info.isSymLink() ? " link" : ""));
    }
    return tree;
}

} // namespace maintenance_tests
