#pragma once

#include <QLabel>

// A one-line label that keeps its whole text, so a screen reader reads all of it,
// and paints what fits, cut with "…" at the right.
class ElidedLabel final : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
};
