#pragma once

// The fixed records that travel inside the system's XML documents: the
// information header (element TalvexInfo) that opens every backup
// description, update package and version-information file, an update
// package's descriptor (element Frissites with its Files list) and its
// embedded data (Information/FileData).

#include "platform/DateTime.h"

#include <QString>

#include <array>
#include <cstdint>

class QBuffer;

namespace library
{
class TLightXMLDocument;
}

namespace maintenance
{

// Tipus of the information header.
enum : std::uint8_t
{
    itBackup = 1,
    itUpdatePackage = 2,
    itVersionInformation = 6,
};

struct TInformationHeader
{
    std::uint8_t Tipus = 0;
    QString TipusSzoveg; // 100
    qint32 Altipus = 0;
    QString AltipusSzoveg; // 100
    platform::TDateTime Idopont = 0;
    QString UserName;     // 50
    QString ComputerName; // 50
    std::uint8_t ProgramKod = 0;
};

struct TUpdateFileEntry
{
    QString FileNev;         // 50
    QString FileDestination; // 50
    qint32 FileSize = 0;
    QString FileVersion; // 20
    platform::TDateTime FileDatum = 0;
};

constexpr int MaxUpdateFiles = 256;

struct TUpdateDescriptor
{
    QString ProgramNev;        // 20
    QString ProgramAzonosito;  // 20
    QString ProgramTeljesNev;  // 50
    std::uint8_t ProgramKod = 0;
    QString KiadasiVerzio;     // 12
    QString FrissitoVerzio;    // 20
    QString ProgramFileVerzio; // 20
    platform::TDateTime KiadasIdopont = 0;
    std::uint8_t FrissitoTipus = 0;
    // Entries 1..256 are Files[0..255].
    std::array<TUpdateFileEntry, MaxUpdateFiles> Files;
    std::uint16_t UpdateFileCount = 0;
};

// What an update package says about itself. Stream receives the embedded
// data; it is not owned.
struct TUpdatePackageInfo
{
    TInformationHeader Header;
    TUpdateDescriptor Descriptor;
    QBuffer* Stream = nullptr;
};

void ClearInformationHeader(TInformationHeader& Header);
// Cleared, Idopont now; with the flag the user and computer names of this
// session.
void InitInformationHeader(TInformationHeader& Header, bool WithUserAndComputer);
// Writes the TalvexInfo element under the current node and returns to it.
void WriteInformationHeader(library::TLightXMLDocument& Document, const TInformationHeader& Header);
// FromRoot: looks for TalvexInfo under the document element; otherwise the
// current node must be it. Raises on a value that does not convert.
void ReadInformationHeader(library::TLightXMLDocument& Document, TInformationHeader& Header, bool FromRoot);

void ClearUpdateDescriptor(TUpdateDescriptor& Descriptor);
// Writes Frissites and Files under the document element (the package
// builder's side; the reader is ReadUpdateDescriptor).
void WriteUpdateDescriptor(library::TLightXMLDocument& Document, const TUpdateDescriptor& Descriptor);
// Raises for a count above 65535 or an entry beyond 256.
void ReadUpdateDescriptor(library::TLightXMLDocument& Document, TUpdateDescriptor& Descriptor);

// Information/FileData as upper-case hexadecimal text under the document
// element.
void WriteInformationData(library::TLightXMLDocument& Document, const QByteArray& Data);
// Hexadecimal text (either case, even length) is decoded, any other text is
// the data itself; nothing without a stream.
void ReadInformationData(library::TLightXMLDocument& Document, QBuffer* Stream);

void ClearUpdatePackageInfo(TUpdatePackageInfo& Info, bool ClearStream);

// Date-time texts of the documents: the written "mm/dd/yyyy H:mm:ss" form
// and the 12-hour form of older files ("m/d/yyyy h:mm:ss AM"). Raises
// EConvertError for anything else that is not empty.
platform::TDateTime XmlRecordDateTime(const QString& Text);

} // namespace maintenance
