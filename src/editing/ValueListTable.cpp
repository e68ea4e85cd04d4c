#include "editing/ValueListTable.h"

#include "editing/ValueListFile.h"
#include "common/GbkCodec.h"
#include "store/RecordStore.h"

namespace {

// Every character takes at least one GBK byte, so a body of more characters than
// the limit is too large for sure: no more than one past it is ever fetched, however
// large a row somebody stored.
const QString readStatement =
    QStringLiteral("select substr(body, 1, %1) as body from tarsin_value_lists where name = ?")
        .arg(ValueListFile::maxFileBytes + 1);
// Upsert: one statement, so a failed write leaves the old row whole.
const QString writeStatement = QStringLiteral(
    "insert into tarsin_value_lists (name, body) values (?, ?) on conflict (name) do update set body = excluded.body");

// A list file's text ends at its first zero byte; a row keeps the same rule, and
// the server's text type could not hold the zero anyway.
QStringView upToZero(QStringView text)
{
    const qsizetype zero = text.indexOf(QChar(u'\0'));
    return zero < 0 ? text : text.first(zero);
}

}  // namespace

QString ValueListTable::read(const QString& listName, ReadState* state)
{
    const auto tell = [state](ReadState found) {
        if (state)
            *state = found;
    };
    StoreRows rows = m_db.query(readStatement, {listName});
    if (!rows.rewind()) {
        tell(ReadState::Unreadable);
        return {};
    }
    if (!rows.moveNext()) {
        tell(rows.failed() ? ReadState::Unreadable : ReadState::Read);
        return {};
    }
    QString text = rows.readText(u"body");
    text.truncate(upToZero(text).size());
    if (Gbk::encode(text).size() > ValueListFile::maxFileBytes) {
        tell(ReadState::TooLarge);
        return {};
    }
    tell(ReadState::Read);
    return text;
}

bool ValueListTable::write(const QString& listName, QStringView text)
{
    return m_db.execute(writeStatement, {listName, upToZero(text).toString()});
}
