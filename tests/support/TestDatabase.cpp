#include "TestDatabase.h"

#include <QFile>

#include "store/DatabaseFile.h"

TestDatabase::TestDatabase()
{
    DatabaseFile::ensure(m_dir.path());
    m_db.open(path(), false);
}

QString TestDatabase::path() const
{
    return DatabaseFile::databasePath(m_dir.path());
}

qint64 TestDatabase::add(const QVariant& addtime, const QVariant& zt, const QVariant& yys, const QVariant& yps,
                         const QVariant& tel, const QVariant& msr, const QVariant& yndg, const QVariant& bs,
                         const QVariant& yngs)
{
    if (!m_db.execute(QStringLiteral("insert into main_qvzt_com (addtime, zt, yys, yps, tel, msr, yndg, bs, yngs) "
                                     "values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {addtime, zt, yys, yps, tel, msr, yndg, bs, yngs}))
        return 0;
    SqliteDataset rows = m_db.query(QStringLiteral("select max(id) as id from main_qvzt_com"));
    rows.rewind();
    rows.moveNext();
    return rows.readInteger(u"id");
}

qint64 TestDatabase::add(const QString& date, const QString& applicant, const QString& tel, const QVariant& arrived,
                         const QVariant& tracked)
{
    return add(date, QStringLiteral("主体甲"), QStringLiteral("邀约甲"), applicant, tel, QStringLiteral("面试甲"),
               arrived, QString(), tracked);
}

int TestDatabase::count(const QString& where, const QVariantList& params)
{
    QString sql = QStringLiteral("select id from main_qvzt_com");
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + where;
    SqliteDataset rows = m_db.query(sql, params);
    if (!rows.rewind())
        return -1;
    return rows.recordCount();
}

QString TestDatabase::value(qint64 id, const QString& column)
{
    // column comes from the test itself, never from input.
    SqliteDataset rows = m_db.query(QStringLiteral("select %1 from main_qvzt_com where id = ?").arg(column), {id});
    rows.rewind();
    rows.moveNext();
    return rows.readText(column);
}

bool TestDatabase::damageMiddlePages()
{
    m_db.close();
    QFile file(path());
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const qint64 pageSize = 1024;  // as the program makes the file
    const qint64 pages = file.size() / pageSize;
    if (pages < 12)
        return false;  // too few rows to damage the middle and keep the ends
    for (qint64 page = pages / 3; page < pages / 2; ++page) {
        file.seek(page * pageSize);
        file.write(QByteArray(pageSize, char(0xA5)));
    }
    file.close();
    return m_db.open(path(), false);
}
