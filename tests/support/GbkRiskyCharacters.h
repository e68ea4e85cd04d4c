#pragma once

#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

// The characters that a plain GBK file handling gets wrong, found by scanning
// every character of the Basic Multilingual Plane with Qt's own codecs (beyond
// it GB18030 has only four-byte sequences): those GBK lacks but GB18030 writes
// as a two-byte code that GBK reads as a private-use character (ḿ, ǹ, 〾, 㩳 ...),
// those private-use characters themselves, and those GBK writes as a byte no
// GBK reader takes as a character (U+F8F5 as 0xFF).
inline QStringList gbkRiskyCharacters()
{
    QStringList found;
    QStringEncoder gbk("GBK");
    QStringEncoder gb18030("GB18030");
    QStringDecoder gbkDecoder("GBK", QStringDecoder::Flag::Stateless);
    for (char32_t u = 0x80; u < 0x10000; ++u) {
        if (QChar::isSurrogate(u))
            continue;
        const QString c{QChar(char16_t(u))};
        const QByteArray bytes = gbk.encode(c);
        if (bytes == "\x80" || bytes.size() == 2)
            continue;  // GBK's own code (0x80 is the euro sign)
        if (bytes.size() == 1 && bytes != "?") {
            found.append(c);
            continue;
        }
        const QByteArray twoBytes = gb18030.encode(c);
        if (twoBytes.size() != 2)
            continue;
        const QString read = gbkDecoder.decode(twoBytes);
        if (read != c) {
            found.append(c);
            found.append(read);
        }
    }
    return found;
}
