#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <vector>

// A statement in the form libpq sends it: "?" placeholders numbered as the
// server wants them and every value in its text or binary form with its type.
class PgBinding {
public:
    // False when placeholders and values do not agree in number (as with SQLite)
    // or a value cannot be bound; the statement must then not run.
    bool bind(const QString& sql, const QVariantList& params);

    const QByteArray& text() const { return m_text; }
    int count() const { return int(m_values.size()); }
    const char* const* values() const { return m_values.data(); }
    const int* lengths() const { return m_lengths.data(); }
    const int* formats() const { return m_formats.data(); }
    const unsigned int* types() const { return m_types.data(); }

    // "?" placeholders numbered as PostgreSQL wants them ($1, $2, ...), outside
    // quoted texts, quoted names and comments.
    // count, when given, receives how many there are.
    static QByteArray numberedPlaceholders(const QString& sql, int* count = nullptr);

private:
    bool bindValue(const QVariant& value);

    QByteArray m_text;
    std::vector<QByteArray> m_texts;
    std::vector<const char*> m_values;
    std::vector<int> m_lengths;
    std::vector<int> m_formats;
    std::vector<unsigned int> m_types;
};
