#include "store/SqliteRows.h"

#include <sqlite3.h>

#include <QVarLengthArray>

#include "common/AsciiCase.h"

namespace {

// A column's name as the engine holds it (UTF-8) against a name asked for, by
// the rule of AsciiCase::sameName: in UTF-8 only ASCII bytes are letters A-Z,
// so folding them alone compares the same as folding the UTF-16 letters.
bool sameName(const char* name, QByteArrayView wanted)
{
    qsizetype i = 0;
    for (; name[i] && i < wanted.size(); ++i) {
        if (AsciiCase::lower(char16_t(uchar(name[i]))) != AsciiCase::lower(char16_t(uchar(wanted[i]))))
            return false;
    }
    return !name[i] && i == wanted.size();
}

// The same for a name asked for in ASCII, compared as it stands.
bool sameAsciiName(const char* name, QStringView wanted)
{
    qsizetype i = 0;
    for (; name[i] && i < wanted.size(); ++i) {
        if (AsciiCase::lower(char16_t(uchar(name[i]))) != AsciiCase::lower(wanted[i].unicode()))
            return false;
    }
    return !name[i] && i == wanted.size();
}

}  // namespace

SqliteRows::SqliteRows(sqlite3_stmt* stmt, Release release)
    : m_stmt(stmt), m_release(std::move(release)), m_columns(stmt ? sqlite3_column_count(stmt) : 0)
{
    // The names stay with the statement until asked for: most sets are read by
    // position, and a statement run once a line would copy them every time.
}

SqliteRows::~SqliteRows()
{
    close();
}

bool SqliteRows::rewind()
{
    m_firstRowWaiting = false;
    m_count = 0;
    m_atEnd = true;
    m_onRow = false;
    m_exhausted = false;
    m_failed = false;
    if (!m_stmt)
        return false;

    sqlite3_reset(m_stmt);
    int rows = 0;
    int rc;
    while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW)
        ++rows;
    // Leaves the statement before its first row and holding no read lock.
    sqlite3_reset(m_stmt);
    if (rc != SQLITE_DONE) {
        m_failed = true;
        return false;
    }

    m_count = rows;
    m_atEnd = rows == 0;
    return true;
}

bool SqliteRows::start()
{
    m_count = 0;
    m_atEnd = true;
    m_onRow = false;
    m_exhausted = false;
    m_firstRowWaiting = false;
    m_failed = false;
    if (!m_stmt)
        return false;

    sqlite3_reset(m_stmt);
    // Stepping once tells whether the statement runs; keeping that row spares a
    // second run of the whole statement (a sort over every row, say).
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        m_firstRowWaiting = true;
        m_atEnd = false;
        return true;
    }
    if (rc == SQLITE_DONE) {
        m_exhausted = true;
        return true;
    }
    sqlite3_reset(m_stmt);
    m_failed = true;
    return false;
}

bool SqliteRows::moveNext()
{
    if (m_firstRowWaiting) {
        m_firstRowWaiting = false;
        m_onRow = true;
        m_atEnd = false;
        return true;
    }
    // Once the rows ran out, stepping again would start the statement over.
    if (!m_stmt || m_exhausted) {
        m_onRow = false;
        m_atEnd = true;
        return false;
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        m_onRow = true;
        m_atEnd = false;
        return true;
    }
    // The end of the rows and an engine error both end the walk; only the error
    // is remembered, so a partial walk is never taken for a whole one.
    m_failed = rc != SQLITE_DONE;
    m_onRow = false;
    m_atEnd = true;
    m_exhausted = true;
    return false;
}

int SqliteRows::columnIndex(QStringView column) const
{
    if (!m_stmt)
        return -1;
    if (m_nameStarts.isEmpty() && m_columns > 0) {
        for (int i = 0; i < m_columns; ++i) {
            m_nameStarts.append(int(m_names.size()));
            const char* name = sqlite3_column_name(m_stmt, i);
            if (name)
                m_names.append(name, qsizetype(qstrlen(name)));
            m_names.append('\0');
        }
    }
    bool ascii = true;
    for (const QChar c : column)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        for (int i = 0; i < m_columns; ++i) {
            if (sameAsciiName(m_names.constData() + m_nameStarts[i], column))
                return i;
        }
        return -1;
    }
    const QByteArray wanted = column.toUtf8();
    for (int i = 0; i < m_columns; ++i) {
        if (sameName(m_names.constData() + m_nameStarts[i], wanted))
            return i;
    }
    return -1;
}

QString SqliteRows::textAt(int index) const
{
    if (!m_onRow || index < 0 || index >= m_columns)
        return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
    if (!text)
        return {};  // NULL
    return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, index));
}

QByteArrayView SqliteRows::utf8At(int index) const
{
    if (!m_onRow || index < 0 || index >= m_columns)
        return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
    if (!text)
        return {};  // NULL
    return QByteArrayView(text, sqlite3_column_bytes(m_stmt, index));
}

qint64 SqliteRows::integerAt(int index) const
{
    if (!m_onRow || index < 0 || index >= m_columns)
        return 0;
    return sqlite3_column_int64(m_stmt, index);
}

QStringList SqliteRows::columnNames() const
{
    QStringList names;
    names.reserve(m_columns);
    for (int i = 0; i < m_columns && m_stmt; ++i)
        names.append(QString::fromUtf8(sqlite3_column_name(m_stmt, i)));
    return names;
}

void SqliteRows::close()
{
    if (m_stmt && m_release)
        m_release(m_stmt);
    else if (m_stmt)
        sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    m_release = {};
    m_columns = 0;
    m_names.clear();
    m_nameStarts.clear();
    m_count = 0;
    m_atEnd = true;
    m_onRow = false;
    m_firstRowWaiting = false;
    m_exhausted = false;
    m_failed = false;
}
