#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringDecoder>
#include <optional>

// Rewrites the bytes of a workbook part on their way to a QXmlStreamReader so
// that no token it makes is large. The reader holds a whole run of text, a
// whole CDATA section or comment, and every open element in memory, whatever
// their size: so a run of text is cut into pieces by empty comments, which
// leave the text as it was; a CDATA section goes on as escaped text, cut the
// same way; comments and processing instructions (the XML declaration among
// them) are left out; a tag longer than maxTagBytes and elements nested deeper
// than maxDepth are refused. A part in UTF-16 is passed on in UTF-8, the
// encoding the reader then assumes. A document type is refused: a workbook
// part has none, and its entities could expand to any size.
class XmlPieceFeed {
public:
    enum class Fault {
        None,
        TooLarge,  // a tag or the nesting of elements passes its bound
        Damaged,   // a document type or another declaration a part cannot hold
    };

    // Appends the rewritten bytes to out, which the caller hands to the reader.
    // Bytes may be split anywhere between two calls.
    Fault feed(QByteArrayView bytes, QByteArray* out);

    static constexpr qsizetype pieceBytes = 64 * 1024;
    static constexpr qsizetype maxTagBytes = 64 * 1024;
    static constexpr int maxDepth = 128;

private:
    enum class State { Start, Text, Open, Tag, Declaration, Comment, Cdata, Instruction };
    Fault scan(QByteArrayView bytes, QByteArray* out);
    // Whether a piece may end before this byte of text: not inside a reference,
    // a character's bytes or a CR LF.
    bool mayEndPieceBefore(char byte) const
    {
        return m_run >= pieceBytes && !m_inEntity && (uchar(byte) & 0xC0) != 0x80 && m_previous != '\r';
    }
    void appendCdataByte(char byte, QByteArray* out);

    State m_state = State::Start;
    QByteArray m_start;  // the first bytes, until they tell UTF-8 from UTF-16
    std::optional<QStringDecoder> m_utf16;
    qsizetype m_run = 0;  // bytes of text since the last piece
    qsizetype m_entityBytes = 0;
    qsizetype m_tagBytes = 0;
    int m_depth = 0;
    bool m_endTag = false;
    char m_quote = 0;          // the quote of the attribute value being read
    char m_previous = 0;       // the byte before, outside quotes
    char m_beforeThat = 0;     // the one before it, for "-->" and "?>"
    int m_brackets = 0;        // "]" held back in a CDATA section: they may end it
    bool m_inEntity = false;   // between & and ; in text
    QByteArray m_declaration;  // after "<!": "--" or "[CDATA[" so far
    bool m_primed = false;     // the reader's text buffer was made large, after the first tag
};
