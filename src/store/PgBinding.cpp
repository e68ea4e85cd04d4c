#include "store/PgBinding.h"

#include "store/BoundValue.h"

namespace {

// Type identifiers of the server's built-in types, as pg_type has them.
constexpr unsigned int unknownType = 0;
constexpr unsigned int byteaType = 17;
constexpr unsigned int int8Type = 20;
constexpr unsigned int float8Type = 701;

}  // namespace

bool PgBinding::bind(const QString& sql, const QVariantList& params)
{
    int placeholders = 0;
    m_text = numberedPlaceholders(sql, &placeholders);
    if (placeholders != params.size())
        return false;
    m_texts.reserve(size_t(params.size()));
    for (const QVariant& value : params) {
        if (!bindValue(value))
            return false;
    }
    return true;
}

// One value in the form the server reads.
bool PgBinding::bindValue(const QVariant& value)
{
    const size_t index = m_texts.size();
    m_texts.emplace_back();
    m_values.push_back(nullptr);
    m_lengths.push_back(0);
    m_formats.push_back(0);
    m_types.push_back(unknownType);

    QByteArray& text = m_texts[index];
    switch (BoundValue::classify(value)) {
        case BoundValue::Kind::Null:
            return true;
        case BoundValue::Kind::Text:
            // A text value travels up to its first zero byte: one holding a zero
            // would be stored cut short, so the statement fails instead.
            if (value.toString().contains(QChar(0)))
                return false;
            // The server infers the text's type from where it stands, as SQLite
            // takes a bound text for whatever it is compared with.
            text = value.toString().toUtf8();
            break;
        case BoundValue::Kind::Integer:
            text = QByteArray::number(value.toLongLong());
            m_types[index] = int8Type;
            break;
        case BoundValue::Kind::Real:
            text = QByteArray::number(value.toDouble(), 'g', 17);
            m_types[index] = float8Type;
            break;
        case BoundValue::Kind::Bytes:
            text = value.toByteArray();
            m_formats[index] = 1;
            m_types[index] = byteaType;
            break;
        case BoundValue::Kind::Unbindable:
            return false;
    }
    // An empty text is a value, not NULL: it needs a pointer of its own.
    m_values[index] = text.isNull() ? "" : text.constData();
    m_lengths[index] = int(text.size());
    return true;
}

QByteArray PgBinding::numberedPlaceholders(const QString& sql, int* count)
{
    const QByteArray in = sql.toUtf8();
    QByteArray out;
    out.reserve(in.size() + 16);
    int next = 0;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '\'' || c == '"') {
            // A quoted text or name runs to its closing quote; a doubled quote
            // inside stays inside.
            const qsizetype end = in.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? in.size() : end + 1;
            out += in.mid(i, stop - i);
            i = stop - 1;
        } else if (c == '-' && i + 1 < in.size() && in[i + 1] == '-') {
            const qsizetype end = in.indexOf('\n', i);
            const qsizetype stop = end < 0 ? in.size() : end;
            out += in.mid(i, stop - i);
            i = stop - 1;
        } else if (c == '/' && i + 1 < in.size() && in[i + 1] == '*') {
            const qsizetype end = in.indexOf("*/", i + 2);
            const qsizetype stop = end < 0 ? in.size() : end + 2;
            out += in.mid(i, stop - i);
            i = stop - 1;
        } else if (c == '?') {
            out += '$' + QByteArray::number(++next);
        } else {
            out += c;
        }
    }
    if (count)
        *count = next;
    return out;
}
