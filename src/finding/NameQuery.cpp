#include "finding/NameQuery.h"

#include "finding/PinyinReadings.h"


namespace {

// Walks a text by code points, so a character beyond the basic plane is one.
class CodePoints
{
public:
    explicit CodePoints(QStringView text) : m_text(text) {}
    bool hasNext() const { return m_at < m_text.size(); }
    char32_t next()
    {
        const QChar c = m_text[m_at++];
        if (c.isHighSurrogate() && m_at < m_text.size() && m_text[m_at].isLowSurrogate())
            return QChar::surrogateToUcs4(c, m_text[m_at++]);
        return c.unicode();
    }

private:
    QStringView m_text;
    qsizetype m_at = 0;
};

// Case and width do not matter: "ZS", "ｚｓ" and "zs" are typed alike.
char32_t folded(char32_t c)
{
    if (c >= U'A' && c <= U'Z')
        return c + (U'a' - U'A');
    if (c >= 0xFF21 && c <= 0xFF3A)
        return c - 0xFF21 + U'a';
    if (c >= 0xFF41 && c <= 0xFF5A)
        return c - 0xFF41 + U'a';
    if (c >= 0xFF10 && c <= 0xFF19)
        return c - 0xFF10 + U'0';
    return c;
}

bool isSpace(char32_t c)
{
    return c == U' ' || c == U'\t' || c == 0x3000;
}

quint32 clue(char32_t c)
{
    if (c >= U'a' && c <= U'z')
        return 1u << (c - U'a');
    return 1u << (26 + c % 6);
}

// The longest common start of query[from..] and a reading.
int sharedStart(const std::vector<char32_t>& query, std::size_t from, QLatin1StringView reading)
{
    int n = 0;
    while (from + n < query.size() && n < reading.size() && query[from + n] == char32_t(reading[n].unicode()))
        ++n;
    return n;
}

} // namespace

NameQuery::NameQuery(QStringView typed)
{
    CodePoints it(typed);
    while (it.hasNext()) {
        const char32_t c = folded(it.next());
        if (isSpace(c))
            continue;
        m_query.push_back(c);
        m_clues |= clue(c);
    }
}

bool NameQuery::matches(QStringView text) const
{
    if (m_query.empty())
        return false;
    // Positions in the query reached so far, one bit each; a new run may start
    // at every character. A query too long for the bits is matched as itself.
    if (m_query.size() >= 64)
        return text.toString().toLower().contains(QString::fromUcs4(m_query.data(), qsizetype(m_query.size())));
    const quint64 done = quint64(1) << m_query.size();
    quint64 reached = 1;
    CodePoints it(text);
    while (it.hasNext()) {
        const char32_t c = folded(it.next());
        const auto readings = PinyinReadings::of(c);
        quint64 next = 0;
        for (quint64 states = reached; states; states &= states - 1) {
            const std::size_t at = std::size_t(__builtin_ctzll(states));
            if (m_query[at] == c)
                next |= quint64(1) << (at + 1);
            for (unsigned short r : readings) {
                const int n = sharedStart(m_query, at, PinyinReadings::syllable(r));
                for (int k = 1; k <= n; ++k)
                    next |= quint64(1) << (at + k);
            }
        }
        if (next & done)
            return true;
        reached = next | 1;
    }
    return false;
}

quint32 NameQuery::cluesOf(QStringView text)
{
    quint32 clues = 0;
    CodePoints it(text);
    while (it.hasNext()) {
        const char32_t c = folded(it.next());
        clues |= clue(c);
        for (unsigned short r : PinyinReadings::of(c))
            for (QChar letter : PinyinReadings::syllable(r))
                clues |= clue(letter.unicode());
    }
    return clues;
}
