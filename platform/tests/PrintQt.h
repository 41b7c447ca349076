/*
 * Prints strings in quotes and dates and times in ISO form; the overloads stand in the global
 * namespace beside the Qt types, where argument-dependent lookup from GoogleTest finds them.
 */
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <ostream>

// Readable failure messages for the Qt values these tests compare.
inline void PrintTo(const QString& value, std::ostream* os)
{
    *os << '"' << value.toStdString() << '"';
}

inline void PrintTo(const QDate& value, std::ostream* os)
{
    *os << value.toString(Qt::ISODate).toStdString();
}

inline void PrintTo(const QTime& value, std::ostream* os)
{
    *os << value.toString(Qt::ISODateWithMs).toStdString();
}

inline void PrintTo(const QDateTime& value, std::ostream* os)
{
    *os << value.toString(Qt::ISODateWithMs).toStdString();
}
