// GBK files: any bytes decode, and what they decode to is written and read back
// unchanged; any text (the input taken as UTF-16) comes back as itself, but for
// lone surrogates, which are no characters and come back as U+FFFD.
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "common/GbkCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = Gbk::decode(bytes);
    if (Gbk::decode(Gbk::encode(text)) != text)
        std::abort();

    QString units(qsizetype(size / 2), Qt::Uninitialized);
    for (size_t i = 0; i + 1 < size; i += 2)
        units[qsizetype(i / 2)] = QChar(char16_t(data[i] | (data[i + 1] << 8)));
    QString expected = units;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QChar c = expected[i];
        if (c.isHighSurrogate() && i + 1 < expected.size() && expected[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            expected[i] = QChar::ReplacementCharacter;
    }
    if (Gbk::decode(Gbk::encode(units)) != expected)
        std::abort();
    return 0;
}
