#pragma once

#include <QDialog>
#include <QThreadPool>

#include "editing/PrivacySettings.h"

class QCheckBox;
class QLabel;
class QPushButton;
class Prompts;
class ValueListSource;

// "个人信息保护": where telephone numbers are shown masked. The settings are
// saved to where they live (the data folder, or the team's server) on a worker
// of the window's own; an account that may not change them sees them and why.
class PrivacyWindow final : public QDialog {
    Q_OBJECT
public:
    // mayChange false: the team's settings, which only the administrators change.
    PrivacyWindow(ValueListSource& source, Prompts& prompts, const PrivacySettings& current, bool mayChange,
                  QWidget* parent = nullptr);
    ~PrivacyWindow() override;

    QCheckBox* daySheetBox() const { return m_daySheet; }
    QCheckBox* listBox() const { return m_list; }
    QCheckBox* exportsBox() const { return m_exports; }
    QPushButton* saveButton() const { return m_saveButton; }
    QLabel* reasonLabel() const { return m_reason; }
    // The settings the boxes show.
    PrivacySettings chosen() const;
    void save();
    bool isSaving() const { return m_saving; }
    void reject() override;

Q_SIGNALS:
    // After the settings were written, before the window closes.
    void saved(const PrivacySettings& settings);

private:
    void finishSave(bool written, const PrivacySettings& settings);

    ValueListSource& m_source;
    Prompts& m_prompts;
    QCheckBox* m_daySheet = nullptr;
    QCheckBox* m_list = nullptr;
    QCheckBox* m_exports = nullptr;
    QLabel* m_reason = nullptr;
    QPushButton* m_saveButton = nullptr;
    bool m_saving = false;
    bool m_closeAfterSave = false;
    QThreadPool m_writer;
};
