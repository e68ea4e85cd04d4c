#include "app/RecordCellDelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <algorithm>

void RecordCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QString text = shownLine(std::exchange(cell.text, QString()));
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // Background, selection and focus frame as the style draws them; all but the
    // one cell with the focus need only the panel, which spares the style three
    // layouts of the cell.
    if (cell.state & QStyle::State_HasFocus)
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    else
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, widget);
    if (text.isEmpty())
        return;

    // Where the style puts an item's text: inside a margin on either side.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = cell.rect.adjusted(margin, 0, -margin, 0);
    if (cell.font != m_font) {
        m_texts.clear();
        m_font = cell.font;
    }
    const std::pair<QString, int> key(text, textRect.width());
    auto laid = m_texts.constFind(key);
    if (laid == m_texts.constEnd()) {
        if (m_texts.size() >= cachedTexts)
            m_texts.clear();
        QStaticText shown(text);
        shown.setTextFormat(Qt::PlainText);
        shown.prepare(painter->transform(), cell.font);
        // Most texts fit; only the others are laid out a second time, elided.
        if (shown.size().width() > textRect.width()) {
            shown.setText(QFontMetrics(cell.font).elidedText(text, cell.textElideMode, textRect.width()));
            shown.prepare(painter->transform(), cell.font);
        }
        laid = m_texts.insert(key, shown);
    }

    const QSize size = laid->size().toSize();
    const QPoint at = QStyle::alignedRect(cell.direction, cell.displayAlignment, size, textRect).topLeft();
    const QPalette::ColorGroup group = !(cell.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (cell.state & QStyle::State_Active) ? QPalette::Normal
                                                                             : QPalette::Inactive;
    painter->save();
    painter->setFont(cell.font);
    painter->setPen(
        cell.palette.color(group, (cell.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
    painter->drawStaticText(at, *laid);
    painter->restore();
}

QString RecordCellDelegate::shownLine(QString text)
{
    // Qt hands the text over with each LF already turned into a line separator.
    const auto isBreak = [](QChar c) {
        return c == u'\r' || c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    };
    if (std::none_of(text.cbegin(), text.cend(), isBreak))
        return text;
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isBreak(text[i])) {
            line += text[i];
            continue;
        }
        line += QChar(0x23CE);
        // CR LF is one break.
        if (text[i] == u'\r' && i + 1 < text.size() && (text[i + 1] == u'\n' || text[i + 1] == QChar::LineSeparator))
            ++i;
    }
    return line;
}
