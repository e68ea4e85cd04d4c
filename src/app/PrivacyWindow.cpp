#include "app/PrivacyWindow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <utility>

#include "common/ProductTexts.h"
#include "common/Prompts.h"
#include "common/WindowFrame.h"

namespace {

QLabel* noteLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

PrivacyWindow::PrivacyWindow(ValueListSource& source, Prompts& prompts, bool mayChange, QWidget* parent)
    : QDialog(parent), m_source(source), m_prompts(prompts), m_mayChange(mayChange)
{
    m_writer.setMaxThreadCount(1);
    setObjectName(QStringLiteral("privacyWindow"));
    setWindowTitle(QStringLiteral("个人信息保护"));

    auto* heading =
        noteLabel(QStringLiteral("在以下位置遮盖电话号码（手机号显示为 138****8000，其他号码只显示最后四位）："), this);
    m_daySheet = new QCheckBox(QStringLiteral("今日面试的名单、打印和Excel工作簿"), this);
    m_daySheet->setObjectName(QStringLiteral("maskDaySheet"));
    m_list = new QCheckBox(QStringLiteral("招聘信息列表和编辑窗口（编辑窗口按“显示”查看完整号码）"), this);
    m_list->setObjectName(QStringLiteral("maskList"));
    m_exports = new QCheckBox(QStringLiteral("导出的CSV表格和Excel工作簿（含导出选中的信息）"), this);
    m_exports->setObjectName(QStringLiteral("maskExports"));
    auto* exportNote = noteLabel(QStringLiteral("注意：遮盖了号码的导出表格再导入时，无法据此更新原有的记录。"), this);
    exportNote->setObjectName(QStringLiteral("exportNote"));
    auto* fullNote = noteLabel(QStringLiteral("重复检查、重复提示和导入始终使用完整的号码。"), this);
    fullNote->setObjectName(QStringLiteral("fullNumberNote"));
    // 0 is off: records are kept for good, as before the period existed.
    m_retention = new QSpinBox(this);
    m_retention->setObjectName(QStringLiteral("retentionMonths"));
    m_retention->setAccessibleName(QStringLiteral("保留期限"));
    m_retention->setRange(0, PrivacySettings::maxRetentionMonths);
    m_retention->setSpecialValueText(QStringLiteral("不限"));
    m_retention->setSuffix(QStringLiteral(" 个月"));
    auto* retentionLabel = new QLabel(QStringLiteral("保留期限（面试日期之后）："), this);
    retentionLabel->setObjectName(QStringLiteral("retentionLabel"));
    retentionLabel->setBuddy(m_retention);
    auto* retentionNote = noteLabel(
        QStringLiteral("超过保留期限的记录可用“清理过期信息…”去除姓名、电话和备注，日期和统计数字保留。"), this);
    retentionNote->setObjectName(QStringLiteral("retentionNote"));
    auto* retentionRow = new QHBoxLayout;
    retentionRow->addWidget(retentionLabel);
    retentionRow->addWidget(m_retention);
    retentionRow->addStretch(1);
    m_reason = noteLabel(
        QStringLiteral("这些设置属于整个团队，只有管理员（tarsin_admin）可以修改，“清理过期信息…”也只有管理员可以使用。"), this);
    m_reason->setObjectName(QStringLiteral("reasonLabel"));
    m_reason->setVisible(!mayChange);

    const PrivacySettings defaults;
    m_daySheet->setChecked(defaults.daySheet);
    m_list->setChecked(defaults.listAndEditor);
    m_exports->setChecked(defaults.exports);
    m_retention->setValue(defaults.retentionMonths);
    for (QCheckBox* box : {m_daySheet, m_list, m_exports})
        box->setEnabled(false);
    m_retention->setEnabled(false);

    m_saveButton = new QPushButton(QStringLiteral("保存"), this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setEnabled(false);
    m_saveButton->setAutoDefault(false);
    auto* closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_saveButton);
    buttons->addWidget(closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(m_daySheet);
    layout->addWidget(m_list);
    layout->addWidget(m_exports);
    layout->addWidget(exportNote);
    layout->addWidget(fullNote);
    layout->addLayout(retentionRow);
    layout->addWidget(retentionNote);
    layout->addWidget(m_reason);
    layout->addStretch(1);
    layout->addLayout(buttons);
    WindowFrame::resizeWithinScreen(this, QSize(480, 380), parent);

    connect(m_saveButton, &QPushButton::clicked, this, &PrivacyWindow::save);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);

    // On the team's server the read may wait out its deadline: on the worker.
    ValueListSource* from = &m_source;
    QPointer<PrivacyWindow> self(this);
    m_writer.start([self, from] {
        bool readable = false;
        const PrivacySettings settings = PrivacySettings::read(*from, &readable);
        QMetaObject::invokeMethod(
            self,
            [self, settings, readable] {
                if (self)
                    self->arrived(settings, readable);
            },
            Qt::QueuedConnection);
    });
}

void PrivacyWindow::arrived(const PrivacySettings& settings, bool readable)
{
    m_ready = true;
    m_daySheet->setChecked(settings.daySheet);
    m_list->setChecked(settings.listAndEditor);
    m_exports->setChecked(settings.exports);
    m_retention->setValue(settings.retentionMonths);
    const bool editable = readable && m_mayChange;
    for (QCheckBox* box : {m_daySheet, m_list, m_exports})
        box->setEnabled(editable);
    m_retention->setEnabled(editable);
    m_saveButton->setEnabled(editable);
    if (!readable) {
        m_reason->setText(QStringLiteral("设置读取失败，请稍后再试。"));
        m_reason->show();
    }
    Q_EMIT loaded(settings, readable);
}

PrivacyWindow::~PrivacyWindow()
{
    m_writer.waitForDone();
}

PrivacySettings PrivacyWindow::chosen() const
{
    PrivacySettings settings;
    settings.daySheet = m_daySheet->isChecked();
    settings.listAndEditor = m_list->isChecked();
    settings.exports = m_exports->isChecked();
    settings.retentionMonths = m_retention->value();
    return settings;
}

void PrivacyWindow::save()
{
    if (m_saving || !m_ready || !m_saveButton->isEnabled())
        return;
    // On the team's server the write may wait out its deadline: on the worker.
    m_saving = true;
    m_saveButton->setEnabled(false);
    setCursor(Qt::BusyCursor);
    ValueListSource* source = &m_source;
    const PrivacySettings settings = chosen();
    QPointer<PrivacyWindow> self(this);
    m_writer.start([self, source, settings] {
        const bool written = settings.write(*source);
        QMetaObject::invokeMethod(
            self,
            [self, written, settings] {
                if (self)
                    self->finishSave(written, settings);
            },
            Qt::QueuedConnection);
    });
}

void PrivacyWindow::finishSave(bool written, const PrivacySettings& settings)
{
    m_saving = false;
    unsetCursor();
    m_saveButton->setEnabled(true);
    if (!written) {
        m_prompts.error(this, ProductTexts::noticeTitle(), ProductTexts::operationFailed());
        if (std::exchange(m_closeAfterSave, false))
            QDialog::reject();
        return;
    }
    Q_EMIT saved(settings);
    accept();
}

void PrivacyWindow::reject()
{
    // Closing now would leave the save's answer without a window to tell it.
    if (m_saving) {
        m_closeAfterSave = true;
        return;
    }
    QDialog::reject();
}
