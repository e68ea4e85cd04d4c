#pragma once

#include <QObject>

class BookingIndex;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QWidget;

// Shows under the editor's date which bookings clash with the one being made:
// the interviewer's other interviews that day and the same applicant booked
// within a week. Only a hint: saving is never held up.
class BookingWatcher final : public QObject {
    Q_OBJECT
public:
    // excludeId is the record being changed, 0 for a new one.
    BookingWatcher(QWidget* editor, BookingIndex& index, qint64 excludeId);

    QLabel* hintLabel() const { return m_hint; }
    void refresh();

private:
    BookingIndex& m_index;
    qint64 m_excludeId;
    QDateEdit* m_date = nullptr;
    QComboBox* m_interviewer = nullptr;
    QLineEdit* m_applicant = nullptr;
    QLineEdit* m_tel = nullptr;
    QLabel* m_hint = nullptr;
};
