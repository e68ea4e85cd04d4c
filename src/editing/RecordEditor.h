#pragma once

#include <QDialog>
#include <QThreadPool>
#include <array>
#include <functional>

#include "editing/EditorInput.h"
#include "editing/RecordSave.h"
#include "editing/ValueListReads.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class Prompts;
class RecordStore;
class ValueListSource;

// "新建招聘信息" / "修改招聘信息": one record's date, entity, inviter, applicant,
// telephone, interviewer, remark and the two flags. A successful save writes the
// record, runs afterSave (the list refresh) with the record's id and closes; closing any other way
// writes nothing. The save's statements run on a worker of the editor's own:
// meanwhile 保存 is disabled and the window stays responsive, and a close asked
// for then follows once the save has ended (and said what became of it).
class RecordEditor final : public QDialog {
    Q_OBJECT
public:
    // The combo boxes, in the order of their value lists.
    enum ListBox { ZtBox = 0, YysBox, MsrBox, ListBoxCount };

    // lists: where the combo boxes' value lists are read and edited.
    RecordEditor(RecordStore& db, Prompts& prompts, ValueListSource& lists, const EditorInput& input,
                 std::function<void(qint64 savedId)> afterSave, QWidget* parent = nullptr);
    // The same with the three lists read already (on a worker): nothing is read
    // while the window is built.
    RecordEditor(RecordStore& db, Prompts& prompts, ValueListSource& lists, const EditorInput& input,
                 const ValueListReads& readLists, std::function<void(qint64 savedId)> afterSave, QWidget* parent = nullptr);
    ~RecordEditor() override;

    EditorMode mode() const { return m_input.mode; }
    QComboBox* comboBox(int box) const { return m_boxes[size_t(box)]; }

    // Fills one combo box from its value list and selects the captured value.
    void loadComboBox(int box);
    // The "+" buttons: the value-list window, modal over this one, once its list
    // was read on the worker; until then a second press does nothing.
    void editValueList(int box);
    bool isReadingList() const { return m_readingList; }
    // Starts the save; its message and the closing follow when it has ended.
    void save();
    bool isSaving() const { return m_saving; }
    // An account that may only read: the record is shown, nothing is saved and
    // no value list is edited.
    void setReadOnly();
    bool isReadOnly() const { return m_readOnly; }
    void reject() override;

Q_SIGNALS:
    // After a save's message was shown (none for an empty applicant).
    void saveEnded(RecordSave::Outcome outcome);

private:
    void build(const ValueListReads& readLists);
    void showList(int box, const ValueListRead& read);
    void finishSave(RecordSave::Outcome outcome, qint64 savedId);
    void openValueList(int box, const ValueListRead& read);
    void markBusy(bool busy);
    void buildControls();
    void fillFromCapturedRow();
    void showWeekday();
    QString capturedValue(int box) const;
    QString remarkText() const;

    RecordStore& m_db;
    Prompts& m_prompts;
    ValueListSource& m_lists;
    EditorInput m_input;
    std::function<void(qint64 savedId)> m_afterSave;

    QDateEdit* m_datePicker = nullptr;
    QLabel* m_weekdayLabel = nullptr;
    std::array<QComboBox*, ListBoxCount> m_boxes{};
    std::array<QPushButton*, ListBoxCount> m_listButtons{};
    QLineEdit* m_applicant = nullptr;
    QLineEdit* m_tel = nullptr;
    QPlainTextEdit* m_remark = nullptr;
    QCheckBox* m_arrived = nullptr;
    QCheckBox* m_tracked = nullptr;
    QPushButton* m_saveButton = nullptr;

    bool m_readOnly = false;
    bool m_saving = false;
    bool m_closeAfterSave = false;
    bool m_readingList = false;
    int m_busy = 0;
    QThreadPool m_worker;  // the save and the lists' reads, one thread; waited for before the window goes
};
