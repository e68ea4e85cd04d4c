#include "editing/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect room = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
    style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

ElidedLabel* ElidedLabel::editorHint(QWidget* editor, const QString& name, const QRect& place)
{
    auto* hint = new ElidedLabel(editor);
    hint->setObjectName(name);
    hint->setGeometry(place);
    QFont font = hint->font();
    font.setPixelSize(10);
    hint->setFont(font);
    QPalette palette = hint->palette();
    palette.setColor(QPalette::WindowText, QColor(170, 60, 0));
    hint->setPalette(palette);
    hint->setAttribute(Qt::WA_TranslucentBackground);
    hint->hide();
    return hint;
}
