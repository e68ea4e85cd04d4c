#include "exchange/XmlPieceFeed.h"

#include <utility>

namespace {

// An empty comment: the reader ends its text token there and goes on with the
// next, and the text is the same.
constexpr char pieceBreak[] = "<!---->";
// No reference is longer, even with a few leading zeros.
constexpr qsizetype maxEntityBytes = 32;

bool isContinuation(char byte)
{
    return (uchar(byte) & 0xC0) == 0x80;
}

}  // namespace

XmlPieceFeed::Fault XmlPieceFeed::feed(QByteArrayView bytes, QByteArray* out)
{
    if (m_state == State::Start) {
        m_start += bytes;
        if (m_start.size() < 2)
            return Fault::None;
        if (m_start.startsWith("\xFF\xFE"))
            m_utf16.emplace(QStringConverter::Utf16LE);
        else if (m_start.startsWith("\xFE\xFF"))
            m_utf16.emplace(QStringConverter::Utf16BE);
        m_state = State::Text;
        const QByteArray start = std::exchange(m_start, QByteArray());
        return feed(start, out);
    }
    if (m_utf16) {
        const QString text = (*m_utf16)(bytes);
        return scan(text.toUtf8(), out);
    }
    return scan(bytes, out);
}

bool XmlPieceFeed::mayEndPieceBefore(char byte) const
{
    return m_run >= pieceBytes && !m_inEntity && !isContinuation(byte) && m_previous != '\r';
}

void XmlPieceFeed::appendCdataByte(char byte, QByteArray* out)
{
    // The section's text goes on as character data, so it is cut into pieces
    // as any text is.
    const char* escaped = nullptr;
    if (byte == '<')
        escaped = "&lt;";
    else if (byte == '&')
        escaped = "&amp;";
    else if (byte == '>')
        escaped = "&gt;";
    if (mayEndPieceBefore(byte)) {
        out->append(pieceBreak);
        m_run = 0;
    }
    if (escaped) {
        out->append(escaped);
        m_run += qstrlen(escaped);
    } else {
        out->append(byte);
        ++m_run;
    }
    m_previous = byte;
}

XmlPieceFeed::Fault XmlPieceFeed::scan(QByteArrayView bytes, QByteArray* out)
{
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    out->reserve(out->size() + bytes.size() + 64);
    while (p < end) {
        switch (m_state) {
            case State::Start:
            case State::Text: {
                const char* span = p;
                for (; p < end; ++p) {
                    const char c = *p;
                    if (c == '<') {
                        out->append(span, p - span);
                        ++p;
                        m_state = State::Open;
                        break;
                    }
                    if (mayEndPieceBefore(c)) {
                        out->append(span, p - span);
                        out->append(pieceBreak);
                        span = p;
                        m_run = 0;
                    }
                    if (c == '&') {
                        m_inEntity = true;
                        m_entityBytes = 0;
                    } else if (c == ';') {
                        m_inEntity = false;
                    } else if (m_inEntity && ++m_entityBytes > maxEntityBytes) {
                        return Fault::Damaged;
                    }
                    m_previous = c;
                    ++m_run;
                }
                if (m_state == State::Text)
                    out->append(span, p - span);
                break;
            }
            case State::Open: {
                const char c = *p;
                m_inEntity = false;
                if (c == '/') {
                    out->append("</");
                    m_endTag = true;
                    m_tagBytes = 2;
                    m_previous = c;
                    m_state = State::Tag;
                    ++p;
                } else if (c == '!') {
                    m_declaration.clear();
                    m_state = State::Declaration;
                    ++p;
                } else if (c == '?') {
                    m_previous = m_beforeThat = 0;
                    m_state = State::Instruction;
                    ++p;
                } else {
                    out->append('<');
                    m_endTag = false;
                    m_tagBytes = 1;
                    m_previous = '<';
                    m_state = State::Tag;
                }
                break;
            }
            case State::Tag: {
                const char* span = p;
                for (; p < end;) {
                    const char c = *p++;
                    if (++m_tagBytes > maxTagBytes)
                        return Fault::TooLarge;
                    if (m_quote) {
                        if (c == m_quote) {
                            m_quote = 0;
                            m_previous = c;
                        }
                        continue;
                    }
                    if (c == '"' || c == '\'') {
                        m_quote = c;
                        continue;
                    }
                    if (c == '>') {
                        if (m_endTag)
                            m_depth = qMax(0, m_depth - 1);
                        else if (m_previous != '/' && ++m_depth > maxDepth)
                            return Fault::TooLarge;
                        m_state = State::Text;
                        m_run = 0;
                        m_previous = c;
                        break;
                    }
                    m_previous = c;
                }
                out->append(span, p - span);
                break;
            }
            case State::Declaration: {
                m_declaration += *p++;
                const QByteArrayView comment = "--";
                const QByteArrayView cdata = "[CDATA[";
                if (comment.startsWith(m_declaration)) {
                    if (m_declaration.size() == comment.size()) {
                        m_previous = m_beforeThat = 0;
                        m_state = State::Comment;
                    }
                } else if (cdata.startsWith(m_declaration)) {
                    if (m_declaration.size() == cdata.size()) {
                        m_brackets = 0;
                        m_state = State::Cdata;
                    }
                } else {
                    return Fault::Damaged;  // a document type, or no declaration at all
                }
                break;
            }
            case State::Comment:
            case State::Instruction: {
                // Left out: neither carries anything a sheet's reader takes.
                for (; p < end;) {
                    const char c = *p++;
                    const bool ended = m_state == State::Comment ? c == '>' && m_previous == '-' && m_beforeThat == '-'
                                                                 : c == '>' && m_previous == '?';
                    m_beforeThat = m_previous;
                    m_previous = c;
                    if (ended) {
                        // What follows continues the text before it.
                        m_previous = 0;
                        m_state = State::Text;
                        break;
                    }
                }
                break;
            }
            case State::Cdata: {
                // "]" is held back until the next byte tells whether it ends the section.
                for (; p < end;) {
                    const char c = *p++;
                    if (c == ']') {
                        if (++m_brackets > 2) {
                            appendCdataByte(']', out);
                            m_brackets = 2;
                        }
                        continue;
                    }
                    if (c == '>' && m_brackets == 2) {
                        m_state = State::Text;
                        break;
                    }
                    for (; m_brackets > 0; --m_brackets)
                        appendCdataByte(']', out);
                    appendCdataByte(c, out);
                }
                break;
            }
        }
    }
    return Fault::None;
}
