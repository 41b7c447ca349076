// The light XML document: loading from bytes and from the branded stream form,
// walking every node and writing the document back.
#include "FuzzSupport.h"
#include "library/XMLEasyHandlerUnit.h"

#include <QBuffer>

#include <exception>

using namespace library;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzzsupport::Bytes(data, size);
    try {
        TLightXMLDocument doc;
        if (doc.LoadFromBytes(bytes)) {
            doc.SaveToBytes(true);
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            doc.SaveToMemoryStream(out, false);
        }
        QBuffer in;
        in.setData(bytes);
        in.open(QIODevice::ReadOnly);
        TLightXMLDocument branded;
        if (branded.LoadFromMemoryStream(in)) branded.SaveToBytes(false);
    } catch (const std::exception&) {
    }
    return 0;
}
