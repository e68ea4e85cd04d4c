#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>

#include "TestDatabase.h"
#include "exchange/CsvExporter.h"
#include "exchange/SelectionExport.h"
#include "records/RecordsById.h"

// The export of selected rows, on a worker, written while the pages are read.
class TestSelectionExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();

    void bytesOfTheWholeTextsInTheOrderGiven();
    void nothingWrittenOnFailure_data();
    void nothingWrittenOnFailure();

private:
    QByteArray readFile(const QString& path) const;

    std::unique_ptr<TestDatabase> m_data;
    std::unique_ptr<QTemporaryDir> m_files;
    QList<qint64> m_ids;
};

void TestSelectionExport::initTestCase_data()
{
    TestDatabase::addEngineRows();
}

void TestSelectionExport::init()
{
    QFETCH_GLOBAL(TestDatabase::Engine, engine);
    m_data = std::make_unique<TestDatabase>(engine);
    m_files = std::make_unique<QTemporaryDir>();
    QVERIFY2(m_data->isValid(), qPrintable(m_data->errorText()));
    // More than two pages, with the values an export treats apart: a formula, a
    // line break, NULL, a character outside GBK, a date that is none.
    m_ids.clear();
    for (int i = 0; i < 2 * RecordsById::pageRows + 40; ++i) {
        QVariant remark = QStringLiteral("备注%1").arg(i);
        if (i % 7 == 0)
            remark = QStringLiteral("=1+%1").arg(i);
        else if (i % 7 == 1)
            remark = QStringLiteral("第一行\r\n第二行");
        else if (i % 7 == 2)
            remark = QVariant();
        else if (i % 7 == 3)
            remark = QStringLiteral("𠀀罕见字");
        const QVariant date = i % 11 == 0 ? QStringLiteral("不是日期") : QStringLiteral("2024-03-%1").arg(i % 28 + 1);
        const qint64 id = m_data->add(date, QStringLiteral("主体%1").arg(i % 3), QStringLiteral("邀约"),
                                      QStringLiteral("应聘者%1").arg(i), QStringLiteral("138%1").arg(i), QStringLiteral("面试"),
                                      i % 5 == 0 ? QVariant() : QVariant(QStringLiteral("是")), remark,
                                      QStringLiteral("否"));
        QVERIFY(id > 0);
        m_ids << id;
    }
}

void TestSelectionExport::cleanup()
{
    m_data.reset();
    m_files.reset();
}

QByteArray TestSelectionExport::readFile(const QString& path) const
{
    QFile file(path);
    // The marker keeps a missing file apart from an empty one, so a comparison with empty bytes
    // cannot pass by accident.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

void TestSelectionExport::bytesOfTheWholeTextsInTheOrderGiven()
{
    // A list order that is neither the ids' nor the table's, and an id whose
    // record a colleague deleted after it was selected.
    QList<qint64> selected;
    for (int i = m_ids.size() - 1; i >= 0; i -= 2)
        selected << m_ids.at(i);
    for (int i = 0; i < m_ids.size(); i += 2)
        selected << m_ids.at(i);
    const qint64 deleted = selected.at(5);
    QVERIFY(m_data->db().execute(QStringLiteral("delete from main_qvzt_com where id = ?"), {deleted}));

    // What one in-memory exporter writes for the same records read whole.
    CsvExporter expected;
    for (const qint64 id : std::as_const(selected)) {
        QHash<qint64, Record> found;
        QVERIFY(RecordsById::readFull(m_data->db(), &id, 1, found));
        if (id == deleted)
            QVERIFY(found.isEmpty());
        else
            expected.addRecord(found.value(id));
    }

    const QString path = m_files->filePath(QStringLiteral("选中.csv"));
    QCOMPARE(SelectionExport::write(m_data->db(), selected, path), SelectionExport::Result::Written);
    QCOMPARE(readFile(path), expected.fileBytes());
    QCOMPARE(readFile(path).count("\r\n第二行"), 0);  // line breaks are not written raw
}

void TestSelectionExport::nothingWrittenOnFailure_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("result");
    QTest::newRow("the table is gone") << "table" << int(SelectionExport::Result::ReadFailed);
    QTest::newRow("no such folder") << "folder" << int(SelectionExport::Result::WriteFailed);
    QTest::newRow("stopped") << "stop" << int(SelectionExport::Result::Stopped);
}

void TestSelectionExport::nothingWrittenOnFailure()
{
    QFETCH(QString, failure);
    QFETCH(int, result);

    QString path = m_files->filePath(QStringLiteral("旧的.csv"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old bytes");
    old.close();
    if (failure == QLatin1String("folder"))
        path = m_files->filePath(QStringLiteral("没有的文件夹/选中.csv"));
    if (failure == QLatin1String("table"))
        QVERIFY(m_data->db().execute(QStringLiteral("drop table main_qvzt_com")));
    // The flag is set before write is called, so the "stop" row covers a stop that is already
    // requested at the start.
    const std::atomic_bool stop{failure == QLatin1String("stop")};

    QCOMPARE(int(SelectionExport::write(m_data->db(), m_ids, path, &stop)), result);
    // In the "table" and "stop" rows the export was aimed at this very file, so its old bytes show
    // that a failed export leaves its target alone.
    QCOMPARE(readFile(m_files->filePath(QStringLiteral("旧的.csv"))), QByteArray("old bytes"));
    // The old file must also be the only one listed: no partial output may remain beside it.
    QCOMPARE(QDir(m_files->path()).entryList(QDir::Files), QStringList{QStringLiteral("旧的.csv")});
}

QTEST_GUILESS_MAIN(TestSelectionExport)
#include "tst_SelectionExport.moc"
