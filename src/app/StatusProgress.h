#pragma once

#include <QTimer>
#include <QWidget>

class QProgressBar;
class QPushButton;

// The status bar's progress: an import's lines done of lines in the file with a
// cancel button, and a busy indicator for a list refresh (and so an export) that
// lasts longer than about half a second; quicker ones show nothing. Hidden while
// neither runs.
class StatusProgress final : public QWidget {
    Q_OBJECT
public:
    explicit StatusProgress(QWidget* parent = nullptr);

    static constexpr int busyDelayMs = 500;

    void showImport(qint64 linesDone, qint64 linesTotal);
    void endImport();
    void busyStarted();
    void busyEnded();

    QProgressBar* importBar() const { return m_importBar; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QProgressBar* busyBar() const { return m_busyBar; }
    // True between busyStarted and the moment the indicator appears.
    bool isBusyPending() const { return m_busyDelay.isActive(); }

Q_SIGNALS:
    void cancelRequested();

private:
    void updateVisibility();

    QProgressBar* m_importBar = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QProgressBar* m_busyBar = nullptr;
    QTimer m_busyDelay;
};
