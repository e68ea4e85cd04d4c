/*
 * Shows a fixed-size welcome window, and 100 ms after its first show calls the loader it was
 * given, then deletes itself.
 */
#include "app/SplashWindow.h"

#include <QLabel>

SplashWindow::SplashWindow(std::function<void()> loadMainWindow, QWidget* parent)
    : QWidget(parent), m_loadMainWindow(std::move(loadMainWindow))
{
    setWindowTitle(QStringLiteral("载入中"));
    setFixedSize(550, 259);
    auto* label = new QLabel(QStringLiteral("欢迎使用《Velmo Tarsin招聘系统》"), this);
    label->setObjectName(QStringLiteral("splashLabel"));
    label->setGeometry(68, 83, 408, 64);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TranslucentBackground);
    QFont font = label->font();
    font.setPixelSize(20);
    label->setFont(font);

    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SplashWindow::onTimer);
}

void SplashWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A repeated show neither restarts a running wait nor starts one once the loader is gone.
    if (!m_timer.isActive() && m_loadMainWindow)
        m_timer.start(100);
}

void SplashWindow::onTimer()
{
    // Fires once: the loader is dropped so a second show cannot start another main window.
    auto load = std::move(m_loadMainWindow);
    // A moved-from std::function has no specified value, so it is emptied explicitly for the test
    // in showEvent.
    m_loadMainWindow = nullptr;
    if (load)
        load();
    deleteLater();
}
