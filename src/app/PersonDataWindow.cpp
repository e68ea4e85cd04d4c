#include "app/PersonDataWindow.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/MaskedNumber.h"
#include "common/ProductTexts.h"
#include "common/Prompts.h"
#include "common/WindowFrame.h"
#include "exchange/PersonWorkbook.h"
#include "records/RecordColumns.h"
#include "store/AccessRecord.h"
#include "store/RecordStore.h"

namespace {

const QString windowTitleText = QStringLiteral("查找此人");

QPushButton* button(const QString& text, const char* name, QWidget* parent)
{
    auto* made = new QPushButton(text, parent);
    made->setObjectName(QLatin1StringView(name));
    made->setAccessibleName(text);
    made->setAutoDefault(false);
    return made;
}

QTableWidget* table(const QStringList& titles, const char* name, const QString& accessibleName, QWidget* parent)
{
    auto* made = new QTableWidget(0, int(titles.size()), parent);
    made->setObjectName(QLatin1StringView(name));
    made->setAccessibleName(accessibleName);
    made->setHorizontalHeaderLabels(titles);
    made->setSelectionBehavior(QAbstractItemView::SelectRows);
    made->setSelectionMode(QAbstractItemView::SingleSelection);
    made->setEditTriggers(QAbstractItemView::NoEditTriggers);
    made->verticalHeader()->hide();
    return made;
}

}  // namespace

QString PersonDataWindow::eraseRefusedText()
{
    return QStringLiteral("只有管理员（tarsin_admin）和表的所有者可以删除此人的全部信息。");
}

PersonDataWindow::PersonDataWindow(RecordStore& store, Prompts& prompts, Rules rules, QWidget* parent)
    : QDialog(parent), m_store(store), m_prompts(prompts), m_rules(rules)
{
    m_worker.setMaxThreadCount(1);
    setObjectName(QStringLiteral("personDataWindow"));
    setWindowTitle(windowTitleText);
    setAccessibleName(windowTitleText);

    auto* nameLabel = new QLabel(QStringLiteral("姓名："), this);
    nameLabel->setAccessibleName(nameLabel->text());
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("personNameBox"));
    m_name->setAccessibleName(QStringLiteral("姓名"));
    nameLabel->setBuddy(m_name);
    auto* telephoneLabel = new QLabel(QStringLiteral("电话号码："), this);
    telephoneLabel->setAccessibleName(telephoneLabel->text());
    m_telephone = new QLineEdit(this);
    m_telephone->setObjectName(QStringLiteral("personTelephoneBox"));
    m_telephone->setAccessibleName(QStringLiteral("电话号码"));
    telephoneLabel->setBuddy(m_telephone);
    m_find = button(QStringLiteral("查找"), "findButton", this);
    auto* boxes = new QGridLayout;
    boxes->addWidget(nameLabel, 0, 0);
    boxes->addWidget(m_name, 0, 1);
    boxes->addWidget(telephoneLabel, 0, 2);
    boxes->addWidget(m_telephone, 0, 3);
    boxes->addWidget(m_find, 0, 4);

    QStringList recordTitles = PersonWorkbook::recordTitles();
    m_records = table(recordTitles, "personRecordTable", QStringLiteral("此人的记录"), this);
    m_history = table({QStringLiteral("时间"), QStringLiteral("操作者"), QStringLiteral("操作"), QStringLiteral("字段"),
                       QStringLiteral("原值"), QStringLiteral("新值")},
                      "personHistoryTable", QStringLiteral("所选记录的修改历史"), this);
    m_history->horizontalHeader()->setStretchLastSection(true);

    m_status = new QLabel(QStringLiteral("请输入姓名或电话号码，再按“查找”。"), this);
    m_status->setObjectName(QStringLiteral("personStatus"));
    m_status->setAccessibleName(m_status->text());
    m_reason = new QLabel(eraseRefusedText(), this);
    m_reason->setObjectName(QStringLiteral("eraseReason"));
    m_reason->setAccessibleName(m_reason->text());
    m_reason->setWordWrap(true);
    m_reason->setVisible(!rules.mayErase);
    m_export = button(QStringLiteral("导出…"), "exportButton", this);
    m_erase = button(QStringLiteral("删除此人的全部信息"), "eraseButton", this);
    auto* closeButton = button(QStringLiteral("关闭"), "closeButton", this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(m_export);
    buttons->addWidget(m_erase);
    buttons->addWidget(closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(boxes);
    layout->addWidget(m_records, 3);
    layout->addWidget(m_history, 2);
    layout->addWidget(m_reason);
    layout->addLayout(buttons);
    WindowFrame::resizeWithinScreen(this, QSize(960, 560), parent);

    connect(m_find, &QPushButton::clicked, this, &PersonDataWindow::findPerson);
    connect(m_name, &QLineEdit::returnPressed, this, &PersonDataWindow::findPerson);
    connect(m_telephone, &QLineEdit::returnPressed, this, &PersonDataWindow::findPerson);
    connect(m_export, &QPushButton::clicked, this, &PersonDataWindow::exportFound);
    connect(m_erase, &QPushButton::clicked, this, &PersonDataWindow::eraseFound);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_records, &QTableWidget::itemSelectionChanged, this, &PersonDataWindow::showHistory);
    setIdle(true);
}

PersonDataWindow::~PersonDataWindow()
{
    m_worker.waitForDone();
}

void PersonDataWindow::setIdle(bool idle)
{
    m_idle = idle;
    const bool any = m_found.ok && m_found.count() > 0;
    m_find->setEnabled(idle);
    m_export->setEnabled(idle && any);
    m_erase->setEnabled(idle && any && m_rules.mayErase);
}

QString PersonDataWindow::shownNumber(const QString& number) const
{
    return m_rules.masked ? MaskedNumber::shown(number) : RecordColumns::cellPrefix(number);
}

void PersonDataWindow::findPerson()
{
    if (!m_idle)
        return;
    const PersonRecords::Person person{m_name->text(), m_telephone->text()};
    if (person.isEmpty()) {
        m_status->setText(QStringLiteral("请输入姓名或电话号码，再按“查找”。"));
        m_status->setAccessibleName(m_status->text());
        return;
    }
    m_person = person;
    m_status->setText(QStringLiteral("正在查找…"));
    m_status->setAccessibleName(m_status->text());
    setIdle(false);
    QPointer<PersonDataWindow> self(this);
    RecordStore* store = &m_store;
    m_worker.start([self, store, person] {
        const PersonRecords::Found found = PersonRecords::find(*store, person);
        QMetaObject::invokeMethod(self, [self, found] { self->present(found); }, Qt::QueuedConnection);
    });
}

void PersonDataWindow::present(const PersonRecords::Found& found)
{
    m_found = found;
    m_records->clearContents();
    m_records->setRowCount(int(found.count()));
    m_history->setRowCount(0);
    const auto fill = [this](int row, const QString& place, const Record& record, const QString& at,
                             const QString& by) {
        m_records->setItem(row, 0, new QTableWidgetItem(place));
        m_records->setItem(row, 1, new QTableWidgetItem(QString::number(record.id)));
        for (int field = 0; field < RecordTable::FieldCount; ++field) {
            const QString& value = record[RecordTable::Field(field)];
            m_records->setItem(row, 2 + field,
                               new QTableWidgetItem(field == RecordTable::Tel ? shownNumber(value)
                                                                              : RecordColumns::cellPrefix(value)));
        }
        m_records->setItem(row, 2 + RecordTable::FieldCount, new QTableWidgetItem(at));
        m_records->setItem(row, 3 + RecordTable::FieldCount, new QTableWidgetItem(by));
    };
    int row = 0;
    for (const Record& record : found.records)
        fill(row++, QStringLiteral("记录"), record, {}, {});
    for (const RecycleBin::Entry& entry : found.binEntries)
        fill(row++, QStringLiteral("回收站"), entry.record, entry.deletedAt, entry.deletedBy);
    m_status->setText(found.ok ? QStringLiteral("共 %1 条（记录 %2 条，回收站 %3 条）")
                                     .arg(found.count())
                                     .arg(found.records.size())
                                     .arg(found.binEntries.size())
                               : QStringLiteral("无法读取：%1").arg(m_store.lastError()));
    if (found.ok && !found.binRead)
        m_status->setText(m_status->text() + QStringLiteral("（无法读取回收站）"));
    m_status->setAccessibleName(m_status->text());
    setIdle(true);
    if (found.count() > 0)
        m_records->selectRow(0);
    Q_EMIT presented();
}

void PersonDataWindow::showHistory()
{
    const int row = m_records->currentRow();
    const QList<QTableWidgetItem*> chosen = m_records->selectedItems();
    m_history->setRowCount(0);
    if (chosen.isEmpty() || row < 0 || row >= m_found.count())
        return;
    const QList<RecordHistory::Line> lines =
        row < m_found.records.size() ? m_found.history.value(m_found.records.at(row).id)
                                     : m_found.binHistory.value(m_found.binEntries.at(row - m_found.records.size()).change);
    m_history->setRowCount(int(lines.size()));
    for (int line = 0; line < lines.size(); ++line) {
        const RecordHistory::Line& at = lines.at(line);
        const bool number = at.field == RecordTable::Tel;
        const QStringList cells{at.at,
                                at.who,
                                at.how,
                                RecordHistory::fieldTitle(at.field),
                                number ? shownNumber(at.old) : RecordColumns::cellPrefix(at.old),
                                number ? shownNumber(at.now) : RecordColumns::cellPrefix(at.now)};
        for (int column = 0; column < cells.size(); ++column)
            m_history->setItem(line, column, new QTableWidgetItem(cells.at(column)));
    }
}

void PersonDataWindow::exportFound()
{
    if (!m_idle || !m_found.ok || m_found.count() == 0)
        return;
    Prompts::FileRequest request;
    request.save = true;
    request.title = QStringLiteral("导出此人的信息");
    request.directory = QDir::homePath();
    const QString who = m_person.name.trimmed().isEmpty() ? m_person.telephone.trimmed() : m_person.name.trimmed();
    request.fileName = QStringLiteral("%1的个人信息.xlsx").arg(who);
    request.filter = QStringLiteral("Excel工作簿 (*.xlsx)");
    request.defaultSuffix = QStringLiteral("xlsx");
    request.confirmOverwrite = true;
    const QString path = m_prompts.chooseFile(this, request);
    if (path.isEmpty())
        return;
    setIdle(false);
    QPointer<PersonDataWindow> self(this);
    const PersonRecords::Found found = m_found;
    m_worker.start([self, path, found] {
        const bool written = PersonWorkbook::write(path, found);
        QMetaObject::invokeMethod(
            self, [self, written, count = found.count()] { self->finishExport(written, count); },
            Qt::QueuedConnection);
    });
}

void PersonDataWindow::finishExport(bool written, qint64 count)
{
    setIdle(true);
    if (!written) {
        m_prompts.error(this, ProductTexts::noticeTitle(), ProductTexts::operationFailed());
        return;
    }
    m_store.access().add(QStringLiteral("查找此人 导出…"), count);
    m_prompts.notice(this, QStringLiteral("恭喜："), QStringLiteral("导出文档成功！"));
}

void PersonDataWindow::eraseFound()
{
    if (!m_idle || !m_rules.mayErase || !m_found.ok || m_found.count() == 0)
        return;
    const QString who = m_person.name.trimmed().isEmpty() ? m_person.telephone.trimmed() : m_person.name.trimmed();
    const QString question =
        QStringLiteral("将删除“%1”的全部 %2 条信息（记录 %3 条，回收站 %4 条）及其修改历史中的内容，删除后无法恢复。"
                       "确定要删除吗？")
            .arg(who)
            .arg(m_found.count())
            .arg(m_found.records.size())
            .arg(m_found.binEntries.size());
    if (!m_prompts.question(this, windowTitleText, question))
        return;
    setIdle(false);
    QPointer<PersonDataWindow> self(this);
    RecordStore* store = &m_store;
    const PersonRecords::Found found = m_found;
    const PersonRecords::Person person = m_person;
    const QString programDir = m_rules.programDir;
    m_worker.start([self, store, found, person, programDir] {
        bool traceless = true;
        const qint64 gone = PersonRecords::erase(*store, found, &traceless);
        BackupCleaning::Outcome backups;
        if (gone >= 0 && !programDir.isEmpty())
            backups = PersonRecords::eraseFromBackups(*store, programDir, person);
        QMetaObject::invokeMethod(
            self, [self, gone, traceless, backups] { self->finishErase(gone, traceless, backups); },
            Qt::QueuedConnection);
    });
}

void PersonDataWindow::finishErase(qint64 gone, bool traceless, const BackupCleaning::Outcome& backups)
{
    setIdle(true);
    if (gone < 0) {
        m_prompts.error(this, windowTitleText, QStringLiteral("删除失败：%1").arg(m_store.lastError()));
        return;
    }
    Q_EMIT erased(gone);
    QString said = QStringLiteral("已删除 %1 条信息。").arg(gone);
    // The values are gone from the records; only their traces in the file wait.
    if (!traceless)
        said += QStringLiteral("\n数据文件仍在被读取，删除的内容还未从文件中彻底抹去；下次删除个人信息时会再次抹去。");
    const QStringList backupLines =
        backups.lines(QStringLiteral("以下手动备份可能仍含有此人的信息，未作改动，如不再需要请自行删除："));
    if (!backupLines.isEmpty())
        said += u'\n' + backupLines.join(u'\n');
    m_prompts.notice(this, ProductTexts::noticeTitle(), said);
    findPerson();
}
