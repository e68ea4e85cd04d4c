#include "exchange/XmlPieceFeed.h"

#include <utility>

namespace {

// An empty comment: the reader ends its text token there and goes on with the
// next, and the text is the same.
constexpr char pieceBreak[] = "<!---->";
// No reference is longer, even with a few leading zeros.
constexpr qsizetype maxEntityBytes = 32;

// Put after the first tag, where a comment is always allowed. QXmlStreamReader
// keeps its text buffer at the capacity it once reached, and while that is no
// more than 256 characters it gives the buffer back and takes a new one for
// every token; one comment longer than that spares a sheet's millions of
// reallocations. The text it reads stays the same.
QByteArrayView bufferPrimer()
{
    static const QByteArray primer = "<!--" + QByteArray(320, ' ') + "-->";
    return primer;
}

// Most of a part passes unchanged, so bytes that follow each other in the input
// are gathered into one run and appended at once, rather than a tag or a text
// at a time.
class RunWriter {
public:
    explicit RunWriter(QByteArray* out) : m_out(out) {}
    ~RunWriter() { flush(); }
    RunWriter(const RunWriter&) = delete;
    RunWriter& operator=(const RunWriter&) = delete;

    // Input bytes from..to, passed on as they are.
    void pass(const char* from, const char* to)
    {
        if (from == m_to) {
            m_to = to;
            return;
        }
        flush();
        m_from = from;
        m_to = to;
    }
    // Bytes of the writer's own.
    void put(QByteArrayView bytes)
    {
        flush();
        m_out->append(bytes);
    }
    // Appends the run gathered so far, before bytes written to the output directly.
    void flush()
    {
        if (m_from != m_to)
            m_out->append(m_from, m_to - m_from);
        m_from = m_to = nullptr;
    }

private:
    QByteArray* m_out;
    const char* m_from = nullptr;
    const char* m_to = nullptr;
};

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
    const char* const begin = bytes.data();
    const char* p = begin;
    const char* const end = p + bytes.size();
    out->reserve(out->size() + bytes.size() + 64);
    RunWriter writer(out);
    while (p < end) {
        switch (m_state) {
            case State::Start:
            case State::Text: {
                const char* span = p;
                for (; p < end; ++p) {
                    const char c = *p;
                    if (c == '<') {
                        writer.pass(span, p);
                        ++p;
                        m_state = State::Open;
                        break;
                    }
                    if (mayEndPieceBefore(c)) {
                        writer.pass(span, p);
                        writer.put(pieceBreak);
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
                    writer.pass(span, p);
                break;
            }
            case State::Open: {
                const char c = *p;
                m_inEntity = false;
                // The "<" is passed on with what follows it, unless it ended the
                // bytes before.
                const bool openHere = p > begin;
                if (c == '/') {
                    if (openHere)
                        writer.pass(p - 1, p + 1);
                    else
                        writer.put("</");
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
                    if (openHere)
                        writer.pass(p - 1, p);
                    else
                        writer.put("<");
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
                writer.pass(span, p);
                if (m_state == State::Text && !m_primed) {
                    writer.put(bufferPrimer());
                    m_primed = true;
                }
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
                writer.flush();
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
