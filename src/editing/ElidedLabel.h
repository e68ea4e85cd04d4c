#pragma once

#include <QLabel>

// A one-line label that keeps its whole text, so a screen reader reads all of it,
// and paints what fits, cut with "…" at the right.
class ElidedLabel final : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // A hint line laid on the editor's free strip at place, small and in the
    // hints' colour, hidden until it has something to say.
    static ElidedLabel* editorHint(QWidget* editor, const QString& name, const QRect& place);

protected:
    void paintEvent(QPaintEvent* event) override;
};
