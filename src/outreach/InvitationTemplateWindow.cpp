#include "outreach/InvitationTemplateWindow.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/WindowFrame.h"
#include "editing/ValueListFile.h"
#include "editing/ValueListSource.h"

InvitationTemplateWindow::InvitationTemplateWindow(ValueListSource& lists, QWidget* parent)
    : QDialog(parent), m_lists(lists)
{
    setWindowTitle(QStringLiteral("邀约短信模板"));
    m_worker.setMaxThreadCount(1);
    m_entity = new QComboBox(this);
    m_entity->setObjectName(QStringLiteral("模板主体"));
    m_address = new QLineEdit(this);
    m_address->setAccessibleName(QStringLiteral("地址"));
    m_phone = new QLineEdit(this);
    m_phone->setAccessibleName(QStringLiteral("联系电话"));
    m_template = new QPlainTextEdit(this);
    m_template->setAccessibleName(QStringLiteral("模板"));
    m_template->setPlaceholderText(InvitationTexts::defaultTemplate());
    m_preview = new QLabel(this);
    m_preview->setWordWrap(true);
    auto* fieldsLabel = new QLabel(QStringLiteral("可用字段：") + InvitationTexts::fields().join(u' '), this);
    fieldsLabel->setWordWrap(true);

    auto* entityLabel = new QLabel(QStringLiteral("主体："), this);
    entityLabel->setBuddy(m_entity);
    auto* addressLabel = new QLabel(QStringLiteral("地址："), this);
    addressLabel->setBuddy(m_address);
    auto* phoneLabel = new QLabel(QStringLiteral("联系电话："), this);
    phoneLabel->setBuddy(m_phone);
    auto* templateLabel = new QLabel(QStringLiteral("模板："), this);
    templateLabel->setBuddy(m_template);
    auto* previewTitle = new QLabel(QStringLiteral("示例："), this);

    auto* form = new QFormLayout;
    form->addRow(entityLabel, m_entity);
    form->addRow(addressLabel, m_address);
    form->addRow(phoneLabel, m_phone);
    form->addRow(templateLabel, m_template);
    form->addRow(QString(), fieldsLabel);
    form->addRow(previewTitle, m_preview);
    auto* buttons = new QDialogButtonBox(this);
    m_save = buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole);
    QPushButton* close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    m_save->setEnabled(false);
    connect(m_save, &QPushButton::clicked, this, &InvitationTemplateWindow::save);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(m_entity, &QComboBox::currentTextChanged, this, &InvitationTemplateWindow::showEntity);
    connect(m_template, &QPlainTextEdit::textChanged, this, &InvitationTemplateWindow::updatePreview);
    connect(m_address, &QLineEdit::textChanged, this, &InvitationTemplateWindow::updatePreview);
    connect(m_phone, &QLineEdit::textChanged, this, &InvitationTemplateWindow::updatePreview);
    WindowFrame::resizeWithinScreen(this, QSize(460, 420), parent);

    ValueListSource* source = &m_lists;
    m_worker.start([this, source] {
        ValueListSource::ReadState listState = ValueListSource::ReadState::Read;
        ValueListSource::ReadState settingsState = ValueListSource::ReadState::Read;
        const QStringList entities = ValueListFile::entries(source->read(QStringLiteral("主体"), &listState));
        const QString text = source->read(InvitationTexts::listName(), &settingsState);
        // Settings out of reach must not pass for none: saving would replace them.
        const bool ok = settingsState == ValueListSource::ReadState::Read;
        QMetaObject::invokeMethod(
            this, [this, entities, text, ok] { arrived(entities, text, ok); }, Qt::QueuedConnection);
    });
}

InvitationTemplateWindow::~InvitationTemplateWindow()
{
    m_worker.waitForDone();
}

void InvitationTemplateWindow::arrived(const QStringList& entities, const QString& settingsText, bool ok)
{
    m_settings = InvitationTexts::parse(settingsText);
    QStringList names = entities;
    for (auto it = m_settings.cbegin(); it != m_settings.cend(); ++it) {
        if (!names.contains(it.key()))
            names.append(it.key());
    }
    m_entity->blockSignals(true);
    m_entity->addItems(names);
    m_entity->blockSignals(false);
    showEntity(m_entity->currentText());
    m_ready = ok;
    m_save->setEnabled(!m_readOnly && ok && m_entity->count() > 0);
    if (!ok)
        m_preview->setText(QStringLiteral("模板读取失败，请稍后再试。"));
    Q_EMIT loaded();
}

void InvitationTemplateWindow::keepEdits()
{
    // While the boxes are being filled for another entity they hold a mix.
    if (m_shown.isNull() || m_filling)
        return;
    InvitationTexts::EntitySettings& s = m_settings[m_shown];
    s.address = m_address->text();
    s.phone = m_phone->text();
    s.templateText = m_template->toPlainText();
}

void InvitationTemplateWindow::showEntity(const QString& entity)
{
    keepEdits();
    m_shown = entity;
    const InvitationTexts::EntitySettings s = m_settings.value(entity);
    m_filling = true;
    m_address->setText(s.address);
    m_phone->setText(s.phone);
    m_template->setPlainText(s.templateText);
    m_filling = false;
    updatePreview();
}

void InvitationTemplateWindow::updatePreview()
{
    keepEdits();
    InvitationTexts::Interview sample;
    sample.addtime = QStringLiteral("2024-03-05 14:30");
    sample.entity = m_shown;
    sample.applicant = QStringLiteral("张三");
    sample.inviter = QStringLiteral("李四");
    sample.interviewer = QStringLiteral("王经理");
    const QString text = InvitationTexts::fill(m_settings, sample);
    m_preview->setText(QStringLiteral("%1（%2字，%3条短信）")
                           .arg(text)
                           .arg(text.size())
                           .arg(InvitationTexts::smsSegments(text)));
}

void InvitationTemplateWindow::setReadOnly()
{
    m_readOnly = true;
    m_save->setEnabled(false);
}

void InvitationTemplateWindow::save()
{
    if (!m_ready || m_readOnly)
        return;
    keepEdits();
    m_save->setEnabled(false);
    const QString text = InvitationTexts::serialize(m_settings);
    ValueListSource* source = &m_lists;
    m_worker.start([this, source, text] {
        const bool written = source->write(InvitationTexts::listName(), text);
        QMetaObject::invokeMethod(
            this,
            [this, written] {
                m_save->setEnabled(true);
                Q_EMIT saved(written);
            },
            Qt::QueuedConnection);
    });
}
