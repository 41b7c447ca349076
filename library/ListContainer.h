#pragma once

#include "platform/StringList.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

// A component that only carries text lines (template rows, summary rules).
// The programs' template modules are made of named containers whose lines
// come from UTF-8 text files compiled in as Qt resources below
// ":/listcontainers/": "<module>/<name>.txt" or "<name>.txt". Every file under
// library/listcontainers/ is compiled in by the build, so a new container is
// only a new file; a test may add its own through a .qrc with that prefix.
namespace library
{

class TListContainer : public QObject
{
    Q_OBJECT
public:
    explicit TListContainer(QObject* Owner = nullptr);
    ~TListContainer() override;

    // The owned list; callers read and may change it in place.
    platform::TStringList* Lines() const { return m_lines.get(); }
    // Empties the owned list and copies Value's lines (nullptr: stays empty).
    void SetLines(const platform::TStringList* Value);

private:
    std::unique_ptr<platform::TStringList> m_lines;
};

// The resource prefix of the container files.
inline const QString ListContainerResourceRoot = QStringLiteral(":/listcontainers");

// Reads a container file: UTF-8 (a byte order mark is skipped), lines split at
// CR LF, CR or LF; tabs and blanks inside lines are kept.
QStringList ReadListContainerFile(const QString& FileName);

// The named containers found under the resource root, loaded on first use and
// kept for the program's run. Names are matched ignoring case.
class TListContainerRegistry
{
public:
    static TListContainerRegistry& Instance();

    // The container of that name; nullptr when no file has that name.
    TListContainer* Find(const QString& Name);
    // Like Find, but a missing container raises Exception naming it.
    TListContainer* Container(const QString& Name);
    // Every container name, or those of one module folder, sorted.
    QStringList Names(const QString& Module = QString()) const;
    // Forgets loaded containers and looks for files again (for tests).
    void Reload();

private:
    TListContainerRegistry();
    void scan();

    std::map<QString, QString> m_files;   // upper-cased name -> resource path
    std::map<QString, QString> m_modules; // upper-cased name -> module folder
    std::map<QString, std::unique_ptr<TListContainer>> m_loaded;
};

// Makes the library's compiled-in resources (list containers, images)
// available; safe to call any number of times.
void InitLibraryResources();

// Shortcuts over the registry.
TListContainer* FindListContainer(const QString& Name);
platform::TStringList* ListContainerLines(const QString& Name);

} // namespace library
