#pragma once

// What the harnesses share: the (offscreen) GUI application that the readers
// need, made before the first input, and a scratch file for readers that only
// take a file name.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace fuzzsupport
{

// Writes the input to this process's scratch file (always the same name,
// with `suffix`) and gives its path.
QString ScratchFile(const std::uint8_t* data, std::size_t size, const QString& suffix);

inline QByteArray Bytes(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

} // namespace fuzzsupport
