#pragma once

#include <QDialog>
#include <QThreadPool>

#include "editing/PrivacySettings.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class Prompts;
class ValueListSource;

// "个人信息保护": where telephone numbers are shown masked, and the 保留期限
// after which 清理过期信息 de-identifies a record. The settings are
// saved to where they live (the data folder, or the team's server) on a worker
// of the window's own; an account that may not change them sees them and why.
class PrivacyWindow final : public QDialog {
    Q_OBJECT
public:
    // mayChange false: the team's settings, which only the administrators change.
    PrivacyWindow(ValueListSource& source, Prompts& prompts, bool mayChange, QWidget* parent = nullptr);
    ~PrivacyWindow() override;

    QCheckBox* daySheetBox() const { return m_daySheet; }
    QCheckBox* listBox() const { return m_list; }
    QCheckBox* exportsBox() const { return m_exports; }
    QSpinBox* retentionBox() const { return m_retention; }
    QPushButton* saveButton() const { return m_saveButton; }
    QLabel* reasonLabel() const { return m_reason; }
    // The settings the boxes show.
    PrivacySettings chosen() const;
    // Once the settings were read (or failed to be).
    bool isReady() const { return m_ready; }
    void save();
    bool isSaving() const { return m_saving; }
    void reject() override;

Q_SIGNALS:
    // The settings as read; readable false when they could not be (the boxes
    // then stay disabled, so nothing replaces them unseen).
    void loaded(const PrivacySettings& settings, bool readable);
    // After the settings were written, before the window closes.
    void saved(const PrivacySettings& settings);

private:
    void arrived(const PrivacySettings& settings, bool readable);
    void finishSave(bool written, const PrivacySettings& settings);

    ValueListSource& m_source;
    Prompts& m_prompts;
    QCheckBox* m_daySheet = nullptr;
    QCheckBox* m_list = nullptr;
    QCheckBox* m_exports = nullptr;
    QSpinBox* m_retention = nullptr;
    QLabel* m_reason = nullptr;
    QPushButton* m_saveButton = nullptr;
    bool m_mayChange = false;
    bool m_ready = false;
    bool m_saving = false;
    bool m_closeAfterSave = false;
    QThreadPool m_writer;
};
