#pragma once

#include <QDate>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

class QSystemTrayIcon;
class RecordStore;

// Tells through the tray icon how many interviews today holds: once at start and
// again whenever the date changes while the program runs. The day is read on a
// worker; nothing is shown on a day without interviews.
class TodayNotifier final : public QObject {
    Q_OBJECT
public:
    TodayNotifier(RecordStore& db, QSystemTrayIcon* tray, QObject* parent = nullptr);
    ~TodayNotifier() override;

    // Reads today when it is not the day told last.
    void check();
    QDate toldDay() const { return m_day; }

Q_SIGNALS:
    // After the day has been read, with what was shown (an empty title: nothing).
    void told(const QString& title, const QString& message);

private:
    void show(int generation, const QString& title, const QString& message);

    RecordStore& m_db;
    QSystemTrayIcon* m_tray;
    QTimer m_timer;
    QThreadPool m_worker;
    QDate m_day;
    int m_generation = 0;
};
