#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>

// The first window: shown while the program starts, replaced after 100 ms by the
// main window, which the caller's loader makes.
class SplashWindow final : public QWidget {
    Q_OBJECT
public:
    explicit SplashWindow(std::function<void()> loadMainWindow, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onTimer();

    std::function<void()> m_loadMainWindow;
    QTimer m_timer;
};
