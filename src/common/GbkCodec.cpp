#include "common/GbkCodec.h"

#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>
#include <array>
#include <bitset>

namespace {

// Runs of valid bytes are decoded in slices of at most this many bytes, so the
// output buffer never needs much more room than the text itself.
constexpr qsizetype maxRunBytes = 64 * 1024;

// What a character that is no character (a lone surrogate) is written as: the
// replacement character, which is also what decoding yields for bad bytes.
constexpr char replacementBytes[] = "\x84\x31\xA4\x37";

// What the codec needs to know about the characters of the Basic Multilingual
// Plane (GBK has none beyond it). Built once, on the first text that needs it.
struct CharacterTables {
    // Whether GBK writes the character so that decode() reads it back. GBK lacks
    // a character when its encoder writes '?' for it or nothing at all (ICU
    // silently drops default-ignorable characters such as U+200D or U+FEFF, and
    // only the bytes show it), and also when the bytes read back as something
    // else: U+F8F5 becomes the single byte 0xFF, which is no GBK character, and
    // the private-use characters below stand for real ones.
    std::bitset<0x10000> gbk;
    // Some two-byte codes that GBK gives to private-use characters stand for real
    // characters in GB18030 (ḿ U+1E3F, ǹ U+01F9, 〾, the twelve ideographic
    // description characters, fourteen radicals and rare ideographs such as 㩳
    // U+3A73). Those codes are read as the real character, as GB18030 reads
    // them; a file of them is still a GBK file, and the private-use characters
    // themselves are written in GB18030's four bytes so that they come back too.
    QHash<char16_t, char16_t> realOfPrivateUse;
    char16_t firstPrivateUse = 0xFFFF;
    char16_t lastPrivateUse = 0;
    // The bytes GBK writes for each character from U+0080 that it has: one byte
    // (0x80, the euro sign) or two (lead << 8 | trail); 0 for every other
    // character. Lets UTF-8 be written as GBK without a string in between.
    std::array<quint16, 0x10000> codes{};
};

const CharacterTables& characterTables()
{
    static const CharacterTables tables = [] {
        CharacterTables t;
        QStringEncoder gbk("GBK");
        QStringEncoder gb18030("GB18030");
        QStringDecoder gbkDecoder("GBK", QStringDecoder::Flag::Stateless);
        for (char32_t u = 0; u < 0x10000; ++u) {
            if (u < 0x80) {
                t.gbk.set(u);
                continue;
            }
            if (QChar::isSurrogate(u))
                continue;
            const QChar c{char16_t(u)};
            const QByteArray bytes = gbk.encode(QStringView(&c, 1));
            const bool twoByteOrEuro = bytes.size() == 2 || bytes == "\x80";
            t.gbk.set(u, twoByteOrEuro && bytes != "?");
            if (t.gbk.test(u)) {
                t.codes[u] = bytes.size() == 2 ? quint16(uchar(bytes[0]) << 8 | uchar(bytes[1])) : quint16(0x80);
                continue;
            }
            const QByteArray gbBytes = gb18030.encode(QStringView(&c, 1));
            if (gbBytes.size() != 2)
                continue;
            const QString privateUse = gbkDecoder.decode(gbBytes);
            if (privateUse.size() != 1 || privateUse[0] == QChar(u))
                continue;
            const char16_t p = privateUse[0].unicode();
            t.realOfPrivateUse.insert(p, char16_t(u));
            t.firstPrivateUse = qMin(t.firstPrivateUse, p);
            t.lastPrivateUse = qMax(t.lastPrivateUse, p);
        }
        for (auto it = t.realOfPrivateUse.cbegin(); it != t.realOfPrivateUse.cend(); ++it) {
            t.gbk.reset(it.key());
            t.codes[it.key()] = 0;
        }
        t.gbk.reset(0xF8F5);
        t.codes[0xF8F5] = 0;
        return t;
    }();
    return tables;
}

// Whether an all-GBK text holds a character that GBK writes but decode() would
// not read back: a private-use character that stands for a real one, or U+F8F5.
bool holdsUnreadable(QStringView text)
{
    const CharacterTables& t = characterTables();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= t.firstPrivateUse && u <= 0xF8F5 && !t.gbk.test(u))
            return true;
    }
    return false;
}

// Text with a character GBK lacks: runs of characters GBK has still go to the
// GBK encoder whole; each other character is written in GB18030: four bytes for
// nearly all, two bytes for the few that GB18030 gives a GBK private-use code.
QByteArray encodeMixed(QStringView text)
{
    const std::bitset<0x10000>& has = characterTables().gbk;
    QStringEncoder gbk("GBK", QStringEncoder::Flag::Stateless);
    QStringEncoder gb18030("GB18030", QStringEncoder::Flag::Stateless);
    QByteArray out;
    out.reserve(text.size() * 2);

    qsizetype runStart = 0;
    auto flushRun = [&](qsizetype end) {
        if (end > runStart)
            out.append(QByteArray(gbk.encode(text.sliced(runStart, end - runStart))));
    };
    for (qsizetype i = 0; i < text.size();) {
        const char16_t c = text[i].unicode();
        if (has.test(c)) {
            ++i;
            continue;
        }
        flushRun(i);
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out.append(QByteArray(gb18030.encode(text.sliced(i, 2))));
            i += 2;
        } else if (QChar::isSurrogate(c)) {
            out.append(replacementBytes, 4);
            ++i;
        } else {
            out.append(QByteArray(gb18030.encode(text.sliced(i, 1))));
            ++i;
        }
        runStart = i;
    }
    flushRun(text.size());
    return out;
}

// The byte classes of GBK's two-byte and GB18030's four-byte sequences.
bool isLead(uchar b)
{
    return b >= 0x81 && b <= 0xFE;
}
bool isContinuation(uchar b)
{
    return (b & 0xC0) == 0x80;
}
bool isTwoByteTrail(uchar b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE);
}
bool isFourByteDigit(uchar b)
{
    return b >= 0x30 && b <= 0x39;
}
bool isFourByte(const uchar* p)
{
    return isLead(p[0]) && isFourByteDigit(p[1]) && isLead(p[2]) && isFourByteDigit(p[3]);
}

// Decoded text written straight into one buffer, without a string per run.
class DecodeBuffer {
public:
    explicit DecodeBuffer(qsizetype expected) : m_text(expected, Qt::Uninitialized) {}

    void decode(QStringDecoder& decoder, QByteArrayView bytes)
    {
        reserve(decoder.requiredSpace(bytes.size()));
        m_used = decoder.appendToBuffer(m_text.data() + m_used, bytes) - m_text.constData();
    }
    // GBK's two-byte codes: their private-use characters that stand for real ones
    // are put right.
    void decodeGbk(QStringDecoder& decoder, QByteArrayView bytes)
    {
        const qsizetype start = m_used;
        decode(decoder, bytes);
        const CharacterTables& t = characterTables();
        QChar* text = m_text.data();
        for (qsizetype i = start; i < m_used; ++i) {
            const char16_t u = text[i].unicode();
            if (u >= t.firstPrivateUse && u <= t.lastPrivateUse)
                text[i] = QChar(t.realOfPrivateUse.value(u, u));
        }
    }
    void append(QChar c)
    {
        reserve(1);
        m_text.data()[m_used++] = c;
    }
    QString take()
    {
        m_text.truncate(m_used);
        return std::move(m_text);
    }

private:
    void reserve(qsizetype units)
    {
        if (m_used + units > m_text.size())
            m_text.resize(m_used + units);
    }

    QString m_text;
    qsizetype m_used = 0;
};

}  // namespace

namespace Gbk {

QByteArray encode(QStringView text)
{
    // Nearly every text is all GBK: one pass, and the error flag says whether
    // anything was lost.
    QStringEncoder gbk("GBK", QStringEncoder::Flag::Stateless);
    QByteArray bytes = gbk.encode(text);
    if (!gbk.hasError() && !holdsUnreadable(text))
        return bytes;
    return encodeMixed(text);
}

QString decode(QByteArrayView bytes)
{
    // The bytes are split here rather than left to Qt: its GBK decoder drops a
    // truncated lead byte and maps 0xFF to a private-use character, and it does
    // not read GB18030's four-byte sequences at all. Opening a converter costs
    // more than decoding a line of an import, so each thread keeps its own; a
    // stateless one carries nothing from one text to the next.
    thread_local QStringDecoder gbk("GBK", QStringDecoder::Flag::Stateless);
    thread_local QStringDecoder gb18030("GB18030", QStringDecoder::Flag::Stateless);
    gbk.resetState();
    gb18030.resetState();
    DecodeBuffer out(bytes.size());  // no sequence makes more units than bytes

    const auto* data = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype runStart = 0;  // start of the pending run of ASCII and GBK bytes
    auto flushRun = [&](qsizetype end) {
        if (end > runStart)
            out.decodeGbk(gbk, bytes.sliced(runStart, end - runStart));
        runStart = end;
    };

    qsizetype i = 0;
    while (i < size) {
        if (i - runStart >= maxRunBytes)
            flushRun(i);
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
        if (i + 3 < size && isFourByte(data + i)) {
            // Consecutive four-byte sequences go to the decoder together; one it
            // does not know comes back as U+FFFD.
            qsizetype end = i + 4;
            while (end + 3 < size && end - i < maxRunBytes && isFourByte(data + end))
                end += 4;
            out.decode(gb18030, bytes.sliced(i, end - i));
            i = end;
        } else {
            out.append(QChar::ReplacementCharacter);
            ++i;
        }
        runStart = i;
    }
    flushRun(size);
    return out.take();
}

char* writeUtf8(char* out, QByteArrayView utf8)
{
    const CharacterTables& t = characterTables();
    char* o = out;
    const auto* p = reinterpret_cast<const uchar*>(utf8.data());
    const uchar* const end = p + utf8.size();
    while (p < end) {
        const uchar b = *p;
        if (b < 0x80) {
            *o++ = char(b);
            ++p;
            continue;
        }
        // Well-formed two- and three-byte sequences only; anything else (a
        // four-byte character, a broken sequence) is left to encode().
        char32_t u = 0;
        int length = 0;
        if (b >= 0xC2 && b <= 0xDF && end - p >= 2 && isContinuation(p[1])) {
            u = char32_t(b & 0x1F) << 6 | (p[1] & 0x3F);
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF && end - p >= 3 && isContinuation(p[1]) && isContinuation(p[2])) {
            u = char32_t(b & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
            if (u < 0x800 || QChar::isSurrogate(u))
                return nullptr;
            length = 3;
        } else {
            return nullptr;
        }
        // A character GBK has never takes more bytes in GBK than in UTF-8.
        const quint16 code = t.codes[u];
        if (code == 0)
            return nullptr;
        p += length;
        if (code > 0xFF)
            *o++ = char(code >> 8);
        *o++ = char(code & 0xFF);
    }
    return o;
}

bool tryAppendUtf8(QByteArray& out, QByteArrayView utf8)
{
    const qsizetype start = out.size();
    out.resize(start + utf8.size());
    char* const end = writeUtf8(out.data() + start, utf8);
    out.truncate(end ? end - out.constData() : start);
    return end != nullptr;
}

void appendUtf8(QByteArray& out, QByteArrayView utf8)
{
    // A character the table does not write: the whole text the long way, which
    // is what the table's bytes equal wherever they apply.
    if (!tryAppendUtf8(out, utf8))
        out.append(encode(QString::fromUtf8(utf8)));
}

}  // namespace Gbk
