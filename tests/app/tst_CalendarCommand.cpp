#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include "Accessibility.h"
#include "ModalWindow.h"
#include "WindowFixture.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "editing/ValueListFiles.h"
#include "outreach/CalendarExportDialog.h"
#include "outreach/CalendarFile.h"

// "导出日历…" from the window's menu: the choice, the file, the message, and a
// second export after a date moved.
class tst_CalendarCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void exportsOneInterviewersRange();
    void aMovedDateRaisesItsSequence();
    void cancelWritesNothing();
    void screenReadersNameEveryControl();

private:
    bool exportWith(const QString& path, const std::function<void(CalendarExportDialog*)>& choose);
    std::unique_ptr<WindowFixture> m_program;
    QTemporaryDir m_out;
    qint64 m_movedId = 0;
};

void tst_CalendarCommand::init()
{
    m_program = std::make_unique<WindowFixture>();
    ValueListFiles lists(m_program->dataFolder());
    QVERIFY(lists.write(QStringLiteral("面试人"), u"王经理\r\n解主管"_qs));
    TestDatabase& data = m_program->data();
    data.add(u"2024-03-01 15:00"_qs, u"华东"_qs, u"刘芳"_qs, u"张三"_qs, u"138"_qs, u"王经理"_qs, u"否"_qs, QString(), u"否"_qs);
    data.add(u"2024-03-01"_qs, u"华东"_qs, u"刘芳"_qs, u"李四"_qs, u"139"_qs, u"解主管"_qs, u"否"_qs, QString(), u"否"_qs);
    data.add(u"2024-03-02"_qs, u"华东"_qs, u"刘芳"_qs, u"王五"_qs, u"137"_qs, u"王经理"_qs, u"否"_qs, QString(), u"否"_qs);
    m_movedId = data.add(u"2024-03-09"_qs, u"华东"_qs, u"刘芳"_qs, u"赵六"_qs, u"136"_qs, u"王经理"_qs, u"否"_qs, QString(), u"否"_qs);
    QVERIFY(m_program->open());
    QVERIFY(m_program->waitIdle());
}

void tst_CalendarCommand::cleanup()
{
    m_program.reset();
}

bool tst_CalendarCommand::exportWith(const QString& path, const std::function<void(CalendarExportDialog*)>& choose)
{
    QSignalSpy finished(&m_program->workbench().calendar(), &CalendarCommand::finished);
    whenModal<CalendarExportDialog>([choose](CalendarExportDialog* dialog) {
        choose(dialog);
        if (dialog->isVisible())
            dialog->accept();
    });
    if (!path.isEmpty())
        m_program->prompts().queueFileName(path);
    m_program->window().calendarAction()->trigger();
    return finished.wait(20000);
}

void tst_CalendarCommand::exportsOneInterviewersRange()
{
    QCOMPARE(m_program->window().calendarAction()->text(), QStringLiteral("导出日历…"));
    const QString path = m_out.filePath(u"面试.ics"_qs);
    QStringList offered;
    QVERIFY(exportWith(path, [&](CalendarExportDialog* dialog) {
        for (int i = 0; i < dialog->interviewerBox()->count(); ++i)
            offered.append(dialog->interviewerBox()->itemText(i));
        dialog->rangeButton()->setChecked(true);
        dialog->fromPicker()->setDate(QDate(2024, 3, 1));
        dialog->toPicker()->setDate(QDate(2024, 3, 2));
        dialog->interviewerBox()->setCurrentIndex(1);
    }));
    QCOMPARE(offered, (QStringList{u"全部面试人"_qs, u"王经理"_qs, u"解主管"_qs}));
    QCOMPARE(m_program->prompts().messages(), QStringList{u"导出日历成功！共2个面试。"_qs});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QCOMPARE(text.count("BEGIN:VEVENT"), 2);
    QVERIFY(text.contains("SUMMARY:" + QStringLiteral("面试：张三（华东）").toUtf8()));
    QVERIFY(text.contains("SUMMARY:" + QStringLiteral("面试：王五（华东）").toUtf8()));
    QCOMPARE(file.permissions() & 0x0077, QFileDevice::Permissions());
}

void tst_CalendarCommand::aMovedDateRaisesItsSequence()
{
    const auto everyone = [](CalendarExportDialog* dialog) {
        dialog->rangeButton()->setChecked(true);
        dialog->fromPicker()->setDate(QDate(2024, 3, 1));
        dialog->toPicker()->setDate(QDate(2024, 3, 31));
    };
    const QString first = m_out.filePath(u"first.ics"_qs);
    QVERIFY(exportWith(first, everyone));
    QVERIFY(m_program->store().execute(u"update main_qvzt_com set addtime = ? where yps = ?"_qs,
                                       {u"2024-03-20"_qs, u"赵六"_qs}));
    const QString second = m_out.filePath(u"second.ics"_qs);
    QVERIFY(exportWith(second, everyone));
    QFile file(second);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> events = file.readAll().split('\n');
    // The moved record keeps its UID and is a newer version; the others are not.
    QByteArray uid;
    QMap<QByteArray, QByteArray> sequenceOf;
    for (const QByteArray& line : events) {
        if (line.startsWith("UID:"))
            uid = line.mid(4).trimmed();
        if (line.startsWith("SEQUENCE:"))
            sequenceOf[uid] = line.mid(9).trimmed();
    }
    QCOMPARE(sequenceOf.size(), 4);
    for (auto it = sequenceOf.cbegin(); it != sequenceOf.cend(); ++it)
        QCOMPARE(it.value(), it.key() == CalendarFile::uidOf(m_movedId).toUtf8() ? "1" : "0");
}

void tst_CalendarCommand::cancelWritesNothing()
{
    QVERIFY(exportWith(QString(), [](CalendarExportDialog* dialog) { dialog->reject(); }));
    QVERIFY(m_program->prompts().messages().isEmpty());
    QVERIFY(!QFile::exists(CalendarCommand::sequencesPath(m_program->dataFolder())));
}

void tst_CalendarCommand::screenReadersNameEveryControl()
{
    QStringList unnamed{u"not shown"_qs};
    QString interviewerName;
    QStringList interviewerLabels;
    QVERIFY(exportWith(QString(), [&](CalendarExportDialog* dialog) {
        unnamed = unnamedInputs(dialog);
        dialog->interviewerBox()->setCurrentIndex(2);
        interviewerName = accessibleName(dialog->interviewerBox());
        for (QObject* label : labelledBy(dialog->interviewerBox()))
            interviewerLabels.append(accessibleName(label));
        dialog->reject();
    }));
    QCOMPARE(unnamed, QStringList());
    // A drop-down list is named after its current entry and labelled by its label.
    QCOMPARE(interviewerName, u"解主管"_qs);
    QCOMPARE(interviewerLabels, QStringList{u"面试人："_qs});
}

QTEST_MAIN(tst_CalendarCommand)
#include "tst_CalendarCommand.moc"
