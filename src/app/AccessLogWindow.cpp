#include "app/AccessLogWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "common/Clock.h"
#include "common/DatePicker.h"
#include "common/WindowFrame.h"
#include "store/RecordStore.h"

namespace {

const QString allPeople = QStringLiteral("（全部）");

}  // namespace

QString AccessLogWindow::notAdministratorText()
{
    return QStringLiteral("访问记录只有管理员（tarsin_admin）可以查看。");
}

AccessLogWindow::AccessLogWindow(RecordStore& store, bool mayRead, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("访问记录"));
    auto* filters = new QGridLayout;
    auto* personLabel = new QLabel(QStringLiteral("操作者"), this);
    m_person = new QComboBox(this);
    m_person->addItem(allPeople);
    m_person->setAccessibleName(allPeople);
    personLabel->setBuddy(m_person);
    m_byDate = new QCheckBox(QStringLiteral("按日期"), this);
    m_from = new DatePicker(Clock::today(), this);
    m_from->setAccessibleName(QStringLiteral("从"));
    m_to = new DatePicker(Clock::today(), this);
    m_to->setAccessibleName(QStringLiteral("到"));
    auto* toLabel = new QLabel(QStringLiteral("到"), this);
    toLabel->setBuddy(m_to);
    filters->addWidget(personLabel, 0, 0);
    filters->addWidget(m_person, 0, 1);
    filters->addWidget(m_byDate, 1, 0);
    filters->addWidget(m_from, 1, 1);
    filters->addWidget(toLabel, 1, 2);
    filters->addWidget(m_to, 1, 3);

    m_table = new QTableWidget(0, 4, this);
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("时间"), QStringLiteral("操作者"), QStringLiteral("操作"), QStringLiteral("记录数")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_reason = new QLabel(this);
    m_reason->setWordWrap(true);
    m_reason->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_table);
    layout->addWidget(m_reason);
    WindowFrame::resizeWithinScreen(this, QSize(560, 420), parent);

    for (QWidget* filter : std::initializer_list<QWidget*>{m_person, m_byDate, m_from, m_to})
        filter->setEnabled(false);
    connect(m_person, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        m_person->setAccessibleName(text);
        showEntries();
    });
    connect(m_byDate, &QCheckBox::toggled, this, &AccessLogWindow::showEntries);
    connect(m_from, &QDateEdit::dateChanged, this, &AccessLogWindow::showEntries);
    connect(m_to, &QDateEdit::dateChanged, this, &AccessLogWindow::showEntries);

    if (!mayRead) {
        // Said in the table's place: the server would refuse the read anyway.
        m_table->hide();
        m_reason->setText(notAdministratorText());
        m_reason->setAccessibleName(m_reason->text());
        m_reason->show();
        m_ready = true;
        return;
    }
    m_reader.setMaxThreadCount(1);
    QPointer<AccessLogWindow> window(this);
    RecordStore* db = &store;
    m_reader.start([window, db] {
        bool readable = false;
        const QList<AccessRecord::Entry> entries = AccessRecord::read(*db, &readable);
        QMetaObject::invokeMethod(
            window.data(),
            [window, entries, readable] {
                if (window)
                    window->arrived(entries, readable);
            },
            Qt::QueuedConnection);
    });
}

AccessLogWindow::~AccessLogWindow()
{
    m_reader.waitForDone();
}

void AccessLogWindow::arrived(const QList<AccessRecord::Entry>& entries, bool readable)
{
    m_ready = true;
    if (!readable) {
        m_table->hide();
        m_reason->setText(QStringLiteral("无法读取访问记录。"));
        m_reason->setAccessibleName(m_reason->text());
        m_reason->show();
        Q_EMIT loaded();
        return;
    }
    m_entries = entries;
    QStringList people;
    for (const AccessRecord::Entry& entry : m_entries)
        people.append(entry.who);
    people.removeDuplicates();
    std::sort(people.begin(), people.end());
    m_person->addItems(people);
    for (QWidget* filter : std::initializer_list<QWidget*>{m_person, m_byDate, m_from, m_to})
        filter->setEnabled(true);
    showEntries();
    Q_EMIT loaded();
}

void AccessLogWindow::showEntries()
{
    const QString person = m_person->currentIndex() > 0 ? m_person->currentText() : QString();
    const bool byDate = m_byDate->isChecked();
    const QDate from = m_from->date();
    const QDate to = m_to->date();
    m_table->setRowCount(0);
    for (const AccessRecord::Entry& entry : m_entries) {
        if (!person.isEmpty() && entry.who != person)
            continue;
        if (byDate && (entry.at.date() < from || entry.at.date() > to))
            continue;
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        const QStringList cells{entry.at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), entry.who, entry.command,
                                QString::number(entry.records)};
        for (int column = 0; column < cells.size(); ++column)
            m_table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
}
