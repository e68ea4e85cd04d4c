#pragma once

#include <QDialog>
#include <QList>
#include <QThreadPool>

#include "store/AccessRecord.h"

class DatePicker;
class QCheckBox;
class QComboBox;
class QLabel;
class QTableWidget;
class RecordStore;

// "访问记录": who took data out, when, by which command and how many
// records, newest first, filtered by person (操作者) and by date. The entries
// are read on a worker of the window's own; an account that may not read them
// (in team mode everyone but the administrators) sees why instead.
class AccessLogWindow final : public QDialog {
    Q_OBJECT
public:
    AccessLogWindow(RecordStore& store, bool mayRead, QWidget* parent = nullptr);
    ~AccessLogWindow() override;

    QComboBox* personBox() const { return m_person; }
    QCheckBox* dateBox() const { return m_byDate; }
    DatePicker* fromPicker() const { return m_from; }
    DatePicker* toPicker() const { return m_to; }
    QTableWidget* table() const { return m_table; }
    QLabel* reasonLabel() const { return m_reason; }
    // Once the entries were read (or failed to be, or may not be).
    bool isReady() const { return m_ready; }

    static QString notAdministratorText();

Q_SIGNALS:
    void loaded();

private:
    void arrived(const QList<AccessRecord::Entry>& entries, bool readable);
    void showEntries();

    QComboBox* m_person = nullptr;
    QCheckBox* m_byDate = nullptr;
    DatePicker* m_from = nullptr;
    DatePicker* m_to = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_reason = nullptr;
    QList<AccessRecord::Entry> m_entries;
    bool m_ready = false;
    QThreadPool m_reader;
};
