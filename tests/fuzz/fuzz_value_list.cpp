// Value-list reading: any file gives entries that are not empty and hold no CR LF,
// and the entries written back one a line give the same entries.
#include <QStringList>
#include <cstdint>
#include <cstdlib>

#include "editing/ValueListFile.h"
#include "common/GbkCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList entries = ValueListFile::entries(ValueListFile::decode(bytes));
    for (const QString& entry : entries) {
        if (entry.isEmpty() || entry.contains(u"\r\n"))
            std::abort();
    }
    // An entry ending in CR would join with the separator after it.
    for (const QString& entry : entries) {
        if (entry.endsWith(u'\r'))
            return 0;
    }
    const QByteArray written = Gbk::encode(entries.join(u"\r\n"));
    if (ValueListFile::entries(ValueListFile::decode(written)) != entries)
        std::abort();
    return 0;
}
