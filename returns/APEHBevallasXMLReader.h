#pragma once

// Reads the ABEV XML files of tax returns back into return documents.

#include "returns/LocalTypes.h"
#include "returns/SheetLines.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

class QFile;

namespace returns
{

// Reads ABEV form-data XML, as the writers produce it, back into a return.
// A small scanner rather than an XML parser: it finds elements by their tag
// text without regard to case, relies on the element order of the writers and
// consumes the text as it goes, so one loaded file is read once.
class TAPEHBevallasXMLReader
{
public:
    // A part of the loaded text that a scanner operation works on and cuts.
    struct TTextRange
    {
        qsizetype begin = 0;
        qsizetype end = 0;
        bool isEmpty() const { return begin >= end; }
    };

    TAPEHBevallasXMLReader();
    ~TAPEHBevallasXMLReader();
    TAPEHBevallasXMLReader(const TAPEHBevallasXMLReader&) = delete;
    TAPEHBevallasXMLReader& operator=(const TAPEHBevallasXMLReader&) = delete;

    // Loads the file (Windows-1250 unless its declaration names UTF-8); false
    // when it cannot be opened. The file is read a part at a time as the
    // reading goes, so a large return is never held whole; it stays open
    // until the next load. A file cut short after loading raises EReadError
    // out of the reading.
    bool LoadFromFile(const QString& fileName);
    // How much of a file is read at a time (4 MB unless set before loading;
    // small sizes let tests put tags across the seams).
    void SetChunkSize(qsizetype bytes) { m_chunk = std::max<qsizetype>(bytes, 1); }
    void LoadFromText(const QString& text);
    // What is left to read.
    QString Text() const;

    // Fills docs from the loaded text: without merge docs is cleared first and
    // every person sheet is appended; with merge a person sheet replaces the
    // document of the same name and tax identifier and marks it. firstOnly
    // stops after the first block that has an information part.
    // Answers false when no form block could be taken (the text is not a
    // return, or not one this program wrote), so a caller can tell an empty
    // result from a failed read. An impossible period date raises
    // EConvertError; the documents read so far stay.
    bool ReadReturn(TDokumentumok& docs, bool merge, bool firstOnly);

    // Of the last ReadReturn: form blocks taken and skipped, and whether a
    // main sheet was among them.
    int BlocksRead() const { return m_blocksRead; }
    int BlocksSkipped() const { return m_blocksSkipped; }
    bool MainSheetRead() const { return m_mainSheetRead; }

    // ReadReturn reads a file in one pass and keeps the blocks it takes until
    // the end has shown that no start or end tag of a form block written with
    // a blank (which the scanner's rules would prefer wherever it stands)
    // changes what the blocks are; only then are they put into the return.
    // Otherwise, and after an impossible date, the file is read again by the
    // scanner operations themselves. Off, the scanner operations always read:
    // for comparing the two.
    void SetSinglePass(bool on) { m_singlePass = on; }

    // The scanner. Tags are given in any case; ranges count bytes of the
    // loaded file. The whole remaining text is TTextRange Lines().
    TTextRange Lines() const { return m_lines; }
    QString TextOf(TTextRange range) const;
    // Cuts the element tag (start tag with attributes or without, through the
    // first end tag) out of source into dest; source keeps the text after it.
    bool ExtractBlock(TTextRange& source, TTextRange& dest, const QString& tag);
    // The raw text between <tag> and the next </tag> (empty when missing);
    // list keeps the text after the end tag.
    QString ExtractValue(TTextRange& list, const QString& tag);
    // The first <tag attr="..."> element: the attribute's value without its
    // quotes and the content; list keeps the text after the end tag.
    bool ExtractAttrElement(TTextRange& list, const QString& tag, QString& attr, QString& content);

    // Character references back to characters; anything else unchanged, so
    // files written without escaping read as before.
    static QString UnescapeText(QStringView text);
    static QString UnescapeText(const QString& text);

private:
    struct Tag;
    // A form block read and taken, before it goes into the return.
    struct TakenBlock;
    enum class BlockEnd
    {
        Read,     // read, taken or skipped
        NoBlock,  // the scanner finds no further block
        NotPlain, // a form tag with a blank: the scanner operations must read
    };
    bool readSinglePass(bool firstOnly, std::vector<TakenBlock>& taken);
    // The next form block from `from` on, the tags inside it indexed for the
    // scanner operations (find answers from them while m_inBlock is set);
    // with wantBlock false the rest of the text is only checked.
    BlockEnd nextBlock(qsizetype from, TTextRange& block, bool wantBlock);
    // Reads one form block: false when it is skipped; infoRead tells whether
    // it had an information part.
    bool readBlock(TTextRange block, TakenBlock& out, bool& infoRead);
    // The field lines of a field block of the block in hand.
    void readFieldsInBlock(TTextRange part);
    const Tag& tagFor(const QString& tag);
    void index();
    // The index's pass over the text from begin to n (the text's own end when
    // last); answers where it stopped, before a tag the text may have cut.
    qsizetype indexPart(const char* t, qsizetype offset, qsizetype n, bool last,
                        const std::vector<std::vector<Tag*>>& byLength, qsizetype longest);
    Tag& indexedTag(const Tag& tag);
    enum class TagForm
    {
        OpenSpace, // "<TAG "
        OpenClose, // "<TAG>"
        EndSpace,  // "</TAG "
        EndClose,  // "</TAG>"
    };
    // The first place of the tag in that form from `from` that ends by `to`.
    qsizetype find(const Tag& tag, TagForm form, qsizetype from, qsizetype to);
    // The same found by reading the text there: for tags that stand inside
    // small parts only, whose places are not worth keeping.
    qsizetype scanFor(const Tag& tag, bool end, char terminator, qsizetype from, qsizetype to);
    // The place of the first c in [from, to), -1 when none.
    qsizetype findByte(char c, qsizetype from, qsizetype to);
    // The bytes of [begin, end), read into the window when the text comes from
    // a file; valid until the next call.
    const char* bytesAt(qsizetype begin, qsizetype end);
    QByteArrayView bytesOf(qsizetype begin, qsizetype end) { return {bytesAt(begin, end), end - begin}; }
    bool extractBlock(TTextRange& source, TTextRange& dest, const Tag& tag);
    bool extractValue(TTextRange& list, const Tag& tag, QByteArrayView& value);
    bool extractAttrElement(TTextRange& list, const Tag& tag, QByteArrayView& attr, QByteArrayView& content);
    QString decode(QByteArrayView bytes) const;
    void addLine(QByteArrayView code, QByteArrayView value);

    // The text as it was read: the tags are ASCII in both encodings it may be
    // in, so the scanner works on the bytes and only the texts it takes out
    // are decoded. A text given whole is all in the window; of a file, the
    // window holds the part read last, from m_windowBegin on.
    QByteArray m_window;
    qsizetype m_windowBegin = 0;
    qsizetype m_size = 0;
    qsizetype m_chunk = qsizetype(4) << 20;
    std::unique_ptr<QFile> m_file;
    bool m_utf8 = false;
    TSheetLinesBuilder m_fieldLines;
    TTextRange m_lines;
    std::vector<std::unique_ptr<Tag>> m_tags;
    // The tags ReadReturn looks for by the first letter of their name.
    std::array<std::vector<Tag*>, 26> m_readTagsByLetter;
    bool m_inBlock = false;
    bool m_singlePass = true;
    int m_blocksRead = 0;
    int m_blocksSkipped = 0;
    bool m_mainSheetRead = false;
};

} // namespace returns
