#pragma once

#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>

#include "store/SqliteDB.h"

// A fresh program folder with the database file made as the program makes it,
// opened; records are added with bound values (a null QVariant stores NULL).
class TestDatabase {
public:
    TestDatabase();

    bool isValid() const { return m_db.isOpen(); }
    SqliteDB& db() { return m_db; }
    QString programDir() const { return m_dir.path(); }
    QString path() const;

    // addtime, zt, yys, yps, tel, msr, yndg, bs, yngs. Returns the new id, 0 on failure.
    qint64 add(const QVariant& addtime, const QVariant& zt, const QVariant& yys, const QVariant& yps,
               const QVariant& tel, const QVariant& msr, const QVariant& yndg, const QVariant& bs,
               const QVariant& yngs);
    // A record with just the fields most tests care about.
    qint64 add(const QString& date, const QString& applicant, const QString& tel = QString(),
               const QVariant& arrived = QStringLiteral("否"), const QVariant& tracked = QStringLiteral("否"));

    // Closes the file, overwrites a run of pages in its middle with bytes no page
    // has, and opens it again: the schema still reads, statements prepare and
    // the first rows come, but a walk over every row meets the damage.
    bool damageMiddlePages();

    int count(const QString& where = QString(), const QVariantList& params = {});
    // One column of one row, "" for NULL.
    QString value(qint64 id, const QString& column);

private:
    QTemporaryDir m_dir;
    SqliteDB m_db;
};
