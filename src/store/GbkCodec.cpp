#include "store/GbkCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// Text is encoded in pieces of this many UTF-16 units, so that a rare character
// only sends its own piece down the slow path.
constexpr qsizetype chunkUnits = 512;

// What a character that is no character (a lone surrogate) is written as: the
// replacement character, which is also what decoding yields for bad bytes.
constexpr char replacementBytes[] = "\x84\x31\xA4\x37";

bool isAscii(char16_t c)
{
    return c < 0x80;
}

// GBK lacks a character when its encoder writes '?' for it, or nothing at all
// (ICU silently drops default-ignorable characters such as U+200D or U+FEFF).
// There are no approximate mappings to worry about: whatever GBK writes for a
// character decodes back to that character.
bool gbkHas(QStringView character, const QByteArray& gbkBytes)
{
    if (gbkBytes.isEmpty()) return false;
    return !(gbkBytes.size() == 1 && gbkBytes[0] == '?' && character != u"?");
}

// One character at a time: GBK where GBK has it, GB18030 otherwise. For nearly
// every character GBK lacks GB18030 writes four bytes; for the few dozen that
// GB18030 maps to two-byte codes GBK gives to private-use characters (ḿ U+1E3F,
// some CJK radicals), those two bytes are written and read back as GBK's
// private-use character, there being no four-byte form.
void encodeSlowly(QStringView text, QByteArray* out)
{
    QStringEncoder gbk("GBK");
    QStringEncoder gb18030("GB18030");
    for (qsizetype i = 0; i < text.size();) {
        const char16_t c = text[i].unicode();
        if (isAscii(c)) {
            out->append(char(c));
            ++i;
            continue;
        }
        qsizetype length = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            length = 2;
        } else if (QChar::isSurrogate(c)) {
            out->append(replacementBytes, 4);
            ++i;
            continue;
        }
        const QStringView character = text.sliced(i, length);
        const QByteArray asGbk = gbk.encode(character);
        if (gbkHas(character, asGbk)) {
            out->append(asGbk);
        } else {
            out->append(QByteArray(gb18030.encode(character)));
        }
        i += length;
    }
}

// The byte classes of GBK's two-byte and GB18030's four-byte sequences.
bool isLead(uchar b)
{
    return b >= 0x81 && b <= 0xFE;
}
bool isTwoByteTrail(uchar b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE);
}
bool isFourByteDigit(uchar b)
{
    return b >= 0x30 && b <= 0x39;
}

}  // namespace

namespace Gbk {

QByteArray encode(QStringView text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = qMin(start + chunkUnits, text.size());
        // Never split a surrogate pair between pieces.
        if (end < text.size() && QChar::isHighSurrogate(text[end - 1].unicode())) ++end;
        const QStringView piece = text.sliced(start, end - start);

        // A fresh encoder per piece: its error flag cannot be reset once set.
        QStringEncoder gbk("GBK");
        const QByteArray bytes = gbk.encode(piece);
        if (!gbk.hasError()) {
            out.append(bytes);
        } else {
            encodeSlowly(piece, &out);
        }
        start = end;
    }
    return out;
}

QString decode(QByteArrayView bytes)
{
    // The bytes are split here rather than left to Qt: its GBK decoder drops a
    // truncated lead byte and maps 0xFF to a private-use character, and it does
    // not read GB18030's four-byte sequences at all.
    QStringDecoder gbk("GBK", QStringDecoder::Flag::Stateless);
    QStringDecoder gb18030("GB18030", QStringDecoder::Flag::Stateless);
    QString out;
    out.reserve(bytes.size());

    const auto* data = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype runStart = 0;  // start of the pending run of ASCII and GBK bytes
    auto flushRun = [&](qsizetype end) {
        if (end > runStart) out.append(gbk.decode(bytes.sliced(runStart, end - runStart)));
    };

    qsizetype i = 0;
    while (i < size) {
        const uchar b = data[i];
        if (b <= 0x80) {  // ASCII, and 0x80 which GBK reads as €
            ++i;
            continue;
        }
        if (isLead(b) && i + 1 < size && isTwoByteTrail(data[i + 1])) {
            i += 2;
            continue;
        }
        flushRun(i);
        if (isLead(b) && i + 3 < size && isFourByteDigit(data[i + 1]) && isLead(data[i + 2]) &&
            isFourByteDigit(data[i + 3])) {
            // Consecutive four-byte sequences go to the decoder together; one it
            // does not know comes back as U+FFFD.
            qsizetype end = i + 4;
            while (end + 3 < size && isLead(data[end]) && isFourByteDigit(data[end + 1]) && isLead(data[end + 2]) &&
                   isFourByteDigit(data[end + 3])) {
                end += 4;
            }
            out.append(gb18030.decode(bytes.sliced(i, end - i)));
            i = end;
        } else {
            out.append(QChar::ReplacementCharacter);
            ++i;
        }
        runStart = i;
    }
    flushRun(size);
    return out;
}

}  // namespace Gbk
