#pragma once

#include <QDialog>
#include <QThreadPool>

#include "outreach/InvitationTexts.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class ValueListSource;

// "邀约短信模板": per entity the invitation's template, the interview's address
// and the number applicants may call. Read and saved beside the value lists,
// on a worker; "保存" writes every entity's settings at once.
class InvitationTemplateWindow final : public QDialog
{
    Q_OBJECT
public:
    InvitationTemplateWindow(ValueListSource& lists, QWidget* parent = nullptr);
    ~InvitationTemplateWindow() override;

    QComboBox* entityBox() const { return m_entity; }
    QLineEdit* addressBox() const { return m_address; }
    QLineEdit* phoneBox() const { return m_phone; }
    QPlainTextEdit* templateBox() const { return m_template; }
    QLabel* previewLabel() const { return m_preview; }
    QPushButton* saveButton() const { return m_save; }
    bool isReady() const { return m_ready; }
    // An account that may only read: the templates are shown, never saved.
    void setReadOnly();

    void save();

Q_SIGNALS:
    void loaded();
    // true when written.
    void saved(bool written);

private:
    void showEntity(const QString& entity);
    void keepEdits();
    void updatePreview();
    void arrived(const QStringList& entities, const QString& settingsText, bool ok);

    ValueListSource& m_lists;
    InvitationTexts::Settings m_settings;
    QString m_shown;  // the entity whose settings the boxes show
    QComboBox* m_entity = nullptr;
    QLineEdit* m_address = nullptr;
    QLineEdit* m_phone = nullptr;
    QPlainTextEdit* m_template = nullptr;
    QLabel* m_preview = nullptr;
    QPushButton* m_save = nullptr;
    QThreadPool m_worker;
    bool m_ready = false;
    bool m_filling = false;
    bool m_readOnly = false;
};
