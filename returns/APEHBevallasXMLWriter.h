#pragma once

#include "returns/LocalTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <memory>

class QIODevice;

// Writers of the authority's ABEV form-data XML: the file the user imports into
// the authority's form program and the form in which returns are stored.
namespace returns
{

// The namespace of the authority's form-data format of 2005/01.
extern const QString AbevNamespaceUri;

// Builds the file line by line: Windows-1250, CR LF after every line, two
// spaces of indentation per level. The lines are encoded as they are added,
// into one byte buffer that a save hands on to the file whenever it has grown
// past a chunk, so a large return never sits in memory a second time as text.
class TAPEHBevallasXMLWriter
{
public:
    TAPEHBevallasXMLWriter();
    virtual ~TAPEHBevallasXMLWriter();
    TAPEHBevallasXMLWriter(const TAPEHBevallasXMLWriter&) = delete;
    TAPEHBevallasXMLWriter& operator=(const TAPEHBevallasXMLWriter&) = delete;

    // The lines written and not yet handed to a file, as they read back from
    // the file's encoding.
    TStringList Lines() const;
    // The same as the file's bytes.
    const QByteArray& Bytes() const { return m_out; }

    void AddLine(const QString& text, int level);
    // Double quotes become apostrophes.
    static QString QuoteValue(const QString& value);
    // "&", "<" and ">" as character references, so that any name or value
    // gives a well-formed file.
    static QString EscapeText(const QString& text);

    void BeginDocument();
    void EndDocument();
    void BeginForm();
    void EndForm();
    void BeginFields();
    void EndFields();
    // Nothing for the value "*"; otherwise one <mezo> line of the trimmed code
    // and the trimmed, quoted value.
    void WriteField(QStringView code, QStringView value);

    // Whether line index of the main sheet is written; extra is the main
    // document's first extra list (nullptr when it has none).
    virtual bool AcceptField(TStringList& sheet, const TStringList* extra, int index,
                             const TDokumentumok& docs);

protected:
    // WriteField of a sheet line "code=value".
    void writeSheetLine(const QString& line);
    // The information block of one sheet; person data only when personSheet.
    void writeInformation(const QString& formId, const QString& version, const QString& taxpayerName,
                          const QString& taxpayerTaxNumber, const QString& taxpayerTaxId, bool personSheet,
                          const QString& personName, const QString& personTaxId, TDateTime periodFrom,
                          TDateTime periodTo);

    // While set, the buffer goes to out (and is emptied) whenever it has grown
    // past a chunk; nullptr keeps every byte in the buffer.
    void setOutput(QIODevice* out) { m_output = out; }
    // Hands the buffer to the output now.
    void flushOutput();

private:
    // The text in the file's encoding.
    void append(QStringView text);
    void append(QLatin1StringView text);
    void endLine();

    QByteArray m_out;
    QIODevice* m_output = nullptr;
};

// The writer of returns made of a main sheet and person sheets.
class TAPEH_AMBevallasXMLWriter : public TAPEHBevallasXMLWriter
{
public:
    // The standard information blocks: the person sheet's from the company and
    // the person, the main sheet's from the names given, each with the form's
    // own identifier and version.
    virtual void WritePersonHeader(const QString& companyName, const QString& companyTaxNumber,
                                   const QString& companyTaxId, const QString& personName,
                                   const QString& personTaxId, TDateTime periodFrom, TDateTime periodTo);
    virtual void WriteMainHeader(const QString& name, const QString& taxNumber, const QString& taxId,
                                 TDateTime periodFrom, TDateTime periodTo);
    // The standard person form: the person header from the company record and
    // the person document, then the person sheet's fields.
    virtual void WritePersonDocument(const TCegRecord& company, TDokumentum& document, TDokumentumok& docs);
    virtual void WriteMainDocument(const TCegRecord& company, TDokumentum& document, TDokumentumok& docs) = 0;
    // The whole file into Lines: the main sheet, then every person (only the
    // marked ones in a correction).
    virtual void WriteReturn(const TCegRecord& company, TDokumentumok& docs);
    // WriteReturn, then Lines into fileName. The file is replaced only once the
    // new one is complete; a failure raises EOSError and leaves any earlier
    // file as it was.
    virtual void SaveReturn(const TCegRecord& company, TDokumentumok& docs, const QString& fileName);
    // WriteReturn handed to out chunk by chunk as it is made (the way
    // SaveReturn fills its file); a failed write raises.
    void WriteReturnTo(const TCegRecord& company, TDokumentumok& docs, QIODevice& out);

protected:
    struct FormInfo
    {
        QString personId, personVersion, mainId, mainVersion;
        // Person-sheet fields written only in a correction.
        QString correctionField1, correctionField2;
    };
    explicit TAPEH_AMBevallasXMLWriter(FormInfo info);

    const FormInfo& formInfo() const { return m_info; }
    // Person sheet lines but the "@" names and, in an ordinary return, the
    // correction header fields.
    void writePersonFields(const TDokumentum& document, const TDokumentumok& docs);

private:
    FormInfo m_info;
};

class TAPEH0608Writer : public TAPEH_AMBevallasXMLWriter
{
public:
    TAPEH0608Writer();
    void WriteMainDocument(const TCegRecord& company, TDokumentum& document, TDokumentumok& docs) override;
    bool AcceptField(TStringList& sheet, const TStringList* extra, int index,
                     const TDokumentumok& docs) override;
};

class TAPEH06081Writer : public TAPEH_AMBevallasXMLWriter
{
public:
    TAPEH06081Writer();
    void WriteMainDocument(const TCegRecord& company, TDokumentum& document, TDokumentumok& docs) override;
};

class TAPEH06082Writer : public TAPEH_AMBevallasXMLWriter
{
public:
    TAPEH06082Writer();
    void WriteMainDocument(const TCegRecord& company, TDokumentum& document, TDokumentumok& docs) override;
    bool AcceptField(TStringList& sheet, const TStringList* extra, int index,
                     const TDokumentumok& docs) override;
};

class TAPEH06084Writer : public TAPEH_AMBevallasXMLWriter
{
public:
    TAPEH06084Writer();
    void WritePersonDocument(const TCegRecord& company, TDokumentum& document, TDokumentumok& docs) override;
    // Sorts the main sheet by code first; the stored document stays sorted.
    void WriteMainDocument(const TCegRecord& company, TDokumentum& document, TDokumentumok& docs) override;
    bool AcceptField(TStringList& sheet, const TStringList* extra, int index,
                     const TDokumentumok& docs) override;
};

class TAPEH0708Writer : public TAPEH_AMBevallasXMLWriter
{
public:
    TAPEH0708Writer();
    void WriteMainDocument(const TCegRecord& company, TDokumentum& document, TDokumentumok& docs) override;
    bool AcceptField(TStringList& sheet, const TStringList* extra, int index,
                     const TDokumentumok& docs) override;
};

// The writer of a return kind (1, 2, 5, 6, 7); nullptr for a kind without one.
std::unique_ptr<TAPEH_AMBevallasXMLWriter> CreateReturnWriter(int kind);

} // namespace returns
