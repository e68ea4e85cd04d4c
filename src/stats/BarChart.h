#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class QPainter;

// Horizontal bars of a rate per name, 0 to 100 percent. One drawing function for
// the screen (window background) and for paper (no background).
class BarChart : public QWidget {
    Q_OBJECT
public:
    struct Bar {
        QString name;
        double percent = 0;
    };

    explicit BarChart(QWidget* parent = nullptr);

    const QList<Bar>& bars() const { return m_bars; }
    void setBars(const QString& title, const QList<Bar>& bars);
    const QString& title() const { return m_title; }

    static void draw(QPainter& painter, const QRectF& canvas, const QString& title, const QList<Bar>& bars,
                     const std::optional<QColor>& background);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QList<Bar> m_bars;
};
