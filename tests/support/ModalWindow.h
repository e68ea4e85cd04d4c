#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <functional>

// Commands open their windows with exec(), which blocks. Called before the
// command, this waits for the modal window of type T to show, hands it to act,
// and closes it afterwards if act left it open, so a test never hangs. A window
// that never shows is given up on after a while; tests check what act saw. A test
// that expects no window deletes the returned watch, so that it cannot act on a
// window of a later test.
template <typename T>
QPointer<QTimer> whenModal(std::function<void(T*)> act)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act, ticks] {
        QPointer<T> window = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!window) {
            if (++*ticks > 4000)
                timer->deleteLater();
            return;
        }
        timer->stop();
        timer->deleteLater();
        act(window);
        if (window && window->isVisible())
            window->reject();
    });
    timer->start();
    return timer;
}
