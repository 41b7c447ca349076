// The record store of export files: a file of fixed-size records opened
// read-only, walked forwards, backwards and by record number.
#include "FuzzSupport.h"
#include "returns/PlainDB.h"

#include <exception>

using namespace returns;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    // The first byte gives the record size (0 included), the rest is the file.
    const int recordSize = data[0];
    try {
        TPlainDB db;
        db.SetDataManifest(pdbPersistentFile);
        db.SetReadOnly(true);
        db.SetDataName(fuzzsupport::ScratchFile(data + 1, size - 1, QStringLiteral(".dat")));
        if (!db.Open(recordSize)) return 0;
        QByteArray record;
        const int count = db.RecordCount();
        for (int i = 0; i < 64 && !db.Eof(); ++i) {
            db.Read(record);
            db.Next();
        }
        db.Last();
        db.Prior();
        db.Read(record);
        db.GoTo(count / 2);
        db.MoveBy(-count);
        db.Read(record);
        db.RecNo();
        db.Close();
    } catch (const std::exception&) {
    }
    return 0;
}
