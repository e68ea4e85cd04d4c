#include "browser/ListedRecord.h"

#include <QStringDecoder>

#include "common/RecordText.h"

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

ListedRecord::ListedRecord(const Record& record) : m_id(record.id), m_date(RecordText::readDay(record.addtime))
{
    for (int f = 0; f < FieldCount; ++f) {
        m_text += record[RecordTable::textField(f)];
        m_ends[size_t(f)] = int(m_text.size());
    }
}

QStringView ListedRecord::field(RecordTable::Field field) const
{
    const int text = field - RecordTable::Zt;
    if (text < 0 || text >= FieldCount)
        return {};
    const int begin = text == 0 ? 0 : m_ends[size_t(text - 1)];
    return QStringView(m_text).mid(begin, m_ends[size_t(text)] - begin);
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
            return RecordColumns::cellPrefix(field(RecordColumns::fieldOf(RecordColumns::Column(column))));
        default:
            return {};
    }
}

Record ListedRecord::toRecord() const
{
    Record record;
    record.id = m_id;
    record.addtime = RecordText::storageDateText(m_date);
    for (int f = 0; f < FieldCount; ++f)
        record[RecordTable::textField(f)] = field(RecordTable::textField(f)).toString();
    return record;
}
