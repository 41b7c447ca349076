#pragma once

#include <QString>
#include <QStringList>

namespace returns
{

// What a conversion noticed but went on after: files that could not be read,
// records left unused or cut short, values it could not take. The caller
// shows or logs them; the conversion itself never stops for a warning.
class TConvertWarnings
{
public:
    void Add(const QString& text) { m_items.append(text); }
    const QStringList& Items() const { return m_items; }
    bool IsEmpty() const { return m_items.isEmpty(); }
    void Clear() { m_items.clear(); }

private:
    QStringList m_items;
};

} // namespace returns
