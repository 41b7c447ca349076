/*
 * Finds the text files compiled in as resources and serves each as a named list of lines. The
 * registry's constructor registers the resources and then scans their paths; a file is read when
 * Find first asks for its name. The container then stays in m_loaded, so later callers get the
 * same list, including changes made to it in place.
 */
#include "library/ListContainer.h"

#include "platform/Exceptions.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

// The library's own resource file lives in a static library: its
// initializer is only linked in when something refers to it.
static void initListContainerResources()
{
    // The macro declares a function where it is used, so it cannot stand inside a namespace; this
    // helper is global for that reason.
    Q_INIT_RESOURCE(LibraryResources);
}

namespace library
{

void InitLibraryResources()
{
    static const bool done = [] {
        initListContainerResources();
        return true;
    }();
    (void)done;
}

TListContainer::TListContainer(QObject* Owner)
    : QObject(Owner), m_lines(std::make_unique<platform::TStringList>())
{
}

TListContainer::~TListContainer() = default;

void TListContainer::SetLines(const platform::TStringList* Value)
{
    // Without this test, passing the object's own list would clear it before it is copied.
    if (Value == m_lines.get()) return;
    m_lines->Clear();
    if (Value) m_lines->AddStrings(*Value);
}

QStringList ReadListContainerFile(const QString& FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        throw platform::Exception(QStringLiteral("A lista nem olvasható: %1").arg(FileName));
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QString text = QString::fromUtf8(bytes);
    // CR LF goes first; otherwise the next step would turn it into two line breaks. An empty file
    // splits into one empty line, which is removed below, so it gives no lines.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final line break ends the last line; it does not start an empty one.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

TListContainerRegistry& TListContainerRegistry::Instance()
{
    static TListContainerRegistry registry;
    return registry;
}

TListContainerRegistry::TListContainerRegistry()
{
    InitLibraryResources();
    scan();
}

void TListContainerRegistry::scan()
{
    m_files.clear();
    m_modules.clear();
    QDirIterator it(ListContainerResourceRoot, {QStringLiteral("*.txt")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString key = info.completeBaseName().toUpper();
        const QString folder = info.path();
        const QString module = folder == ListContainerResourceRoot ? QString() : info.dir().dirName();
        // Two files of one name: the one listed first wins, always the same one.
        if (m_files.count(key) && m_files[key] < path) continue;
        // The lower path wins in whichever order the files come: a/x.txt beats b/X.txt. Both maps
        // are written together, and Names relies on that when it looks up the module of a key.
        m_files[key] = path;
        m_modules[key] = module;
    }
}

// Destroys the loaded containers, so pointers got from Find or Container, and their Lines, are
// invalid afterwards.
void TListContainerRegistry::Reload()
{
    m_loaded.clear();
    scan();
}

TListContainer* TListContainerRegistry::Find(const QString& Name)
{
    const QString key = Name.trimmed().toUpper();
    auto loaded = m_loaded.find(key);
    if (loaded != m_loaded.end()) return loaded->second.get();
    auto file = m_files.find(key);
    if (file == m_files.end()) return nullptr;
    auto container = std::make_unique<TListContainer>();
    container->setObjectName(QFileInfo(file->second).completeBaseName());
    container->Lines()->AddStrings(ReadListContainerFile(file->second));
    TListContainer* result = container.get();
    // Stored after the file was read: if reading raises, nothing is kept and the next Find tries
    // again.
    m_loaded.emplace(key, std::move(container));
    return result;
}

TListContainer* TListContainerRegistry::Container(const QString& Name)
{
    TListContainer* c = Find(Name);
    if (!c) throw platform::Exception(QStringLiteral("Nem létező lista: %1").arg(Name));
    return c;
}

QStringList TListContainerRegistry::Names(const QString& Module) const
{
    QStringList result;
    for (const auto& [key, path] : m_files) {
        if (!Module.isEmpty() && m_modules.at(key).compare(Module, Qt::CaseInsensitive) != 0) continue;
        result << QFileInfo(path).completeBaseName();
    }
    result.sort(Qt::CaseInsensitive);
    return result;
}

TListContainer* FindListContainer(const QString& Name)
{
    return TListContainerRegistry::Instance().Find(Name);
}

platform::TStringList* ListContainerLines(const QString& Name)
{
    return TListContainerRegistry::Instance().Container(Name)->Lines();
}

} // namespace library
