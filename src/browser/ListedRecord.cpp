/*
 * Packs the eight texts of a record into one string and hands them out again by their end
 * positions. Both constructors append the texts in the order of Field and note where each ends;
 * field() cuts one out, and cellText() and toRow() build on it. The text columns of RecordColumns
 * must keep that same order, since cellText() subtracts Zt to get the field.
 */
#include "browser/ListedRecord.h"

#include <QStringDecoder>

ListedRecord::ListedRecord(qint64 id, const QDate& date, const Utf8Fields& fields) : m_id(id), m_date(date)
{
    qsizetype bytes = 0;
    for (const QByteArrayView& text : fields)
        bytes += text.size();
    // UTF-8 never takes fewer bytes than UTF-16 code units, so this is enough room.
    m_text.resize(bytes);
    // Stateless, so a sequence cut off at the end of one text does not carry over into the next.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QChar* const begin = m_text.data();
    QChar* out = begin;
    for (int f = 0; f < FieldCount; ++f) {
        out = decoder.appendToBuffer(out, fields[size_t(f)]);
        m_ends[size_t(f)] = int(out - begin);
    }
    // Drops the room left over: "是" takes three bytes but one code unit.
    m_text.resize(out - begin);
}

ListedRecord::ListedRecord(const RecordRow& row) : m_id(row.id), m_date(row.date)
{
    const QString* texts[FieldCount] = {&row.zt, &row.yys, &row.yps, &row.tel, &row.msr, &row.yndg, &row.bs, &row.yngs};
    for (int f = 0; f < FieldCount; ++f) {
        m_text += *texts[f];
        m_ends[size_t(f)] = int(m_text.size());
    }
}

// The view points into m_text, so it must not outlive the record or an assignment to it.
QStringView ListedRecord::field(int field) const
{
    if (field < 0 || field >= FieldCount)
        return {};
    // Texts of 2, 0 and 3 characters end at 2, 2 and 5: field 1 is empty, field 2 starts at 2 with
    // length 3.
    const int begin = field == 0 ? 0 : m_ends[size_t(field - 1)];
    return QStringView(m_text).mid(begin, m_ends[size_t(field)] - begin);
}

QString ListedRecord::cellText(int column) const
{
    switch (column) {
        case RecordColumns::Id:
            return QString::number(m_id);
        case RecordColumns::Month:
        case RecordColumns::Date:
        case RecordColumns::Weekday:
            return RecordColumns::dateCellText(m_date, column);
        case RecordColumns::Zt:
        case RecordColumns::Yys:
        case RecordColumns::Yps:
        case RecordColumns::Tel:
        case RecordColumns::Msr:
        case RecordColumns::Yndg:
        case RecordColumns::Bs:
        case RecordColumns::Yngs:
            return RecordColumns::cellPrefix(field(column - RecordColumns::Zt));
        default:
            return {};
    }
}

RecordRow ListedRecord::toRow() const
{
    RecordRow row;
    row.id = m_id;
    row.date = m_date;
    row.zt = field(Zt).toString();
    row.yys = field(Yys).toString();
    row.yps = field(Yps).toString();
    row.tel = field(Tel).toString();
    row.msr = field(Msr).toString();
    row.yndg = field(Yndg).toString();
    row.bs = field(Bs).toString();
    row.yngs = field(Yngs).toString();
    return row;
}
