// Value streams: a list of named values and a tree of value blocks.
#include "FuzzSupport.h"
#include "library/UsefulTypesUnitVariants.h"

#include <QBuffer>

#include <exception>

using namespace library;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzzsupport::Bytes(data, size);
    // Each reader has its own try block and its own buffer, so a refusal by the first does not
    // keep the second from the bytes, and both start at position 0.
    try {
        QBuffer in;
        in.setData(bytes);
        in.open(QIODevice::ReadOnly);
        TTalvexVariants values;
        values.LoadFromStream(in);
        values.SaveToBytes();
    } catch (const std::exception&) {
    }
    try {
        QBuffer in;
        in.setData(bytes);
        in.open(QIODevice::ReadOnly);
        TTalvexBlockedVariants blocks;
        // Written back only when the load reports more than zero.
        if (blocks.LoadFromStream(in) > 0) {
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            blocks.SaveToStream(out);
        }
    } catch (const std::exception&) {
    }
    return 0;
}
