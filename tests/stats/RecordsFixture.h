#pragma once

#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include "store/DatabaseFile.h"
#include "store/RecordStore.h"

// A fresh database file with the records table, filled one record at a time.
// A null QVariant stores NULL.
class RecordsFixture {
public:
    RecordsFixture() {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_db.open(m_dir.filePath(QStringLiteral("hrdate.qvzt")), true));
        QVERIFY(m_db.execute(QString::fromLatin1(DatabaseFile::createTableStatement)));
        // Each insert commits by itself; without waiting for the disk the fixtures stay quick.
        QVERIFY(m_db.execute(QStringLiteral("pragma synchronous=off")));
    }

    RecordStore& db() { return m_db; }

    void add(const QVariant& addtime, const QVariant& arrived = QStringLiteral("否"),
             const QVariant& tracked = QStringLiteral("否")) {
        QVERIFY(m_db.execute(QStringLiteral("insert into main_qvzt_com (addtime, zt, yys, yps, tel, msr, yndg, bs, "
                                            "yngs) values (?, '主体', '邀约者', '应聘者', '13800000000', "
                                            "'面试人', ?, '', ?)"),
                             {addtime, arrived, tracked}));
    }

private:
    QTemporaryDir m_dir;
    RecordStore m_db;
};
