#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <utility>

// Paints the record list's cells as the style does, the text elided to its cell,
// but keeps the laid-out texts it painted: the list repaints the same screenful
// again and again while a refresh fills it (every batch of ids moves the scroll
// bar), and laying out every cell's text anew each time held the window for
// longer than a frame.
class RecordCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The one line a cell paints for text: a row is one line high, so every line
    // break (CR LF, CR, LF or a Unicode line or paragraph separator) shows as "⏎"
    // and the lines after it stay in sight.
    static QString shownLine(QString text);

    // A few screenfuls of cells.
    static constexpr int cachedTexts = 1024;

private:
    // By the cell's text and the width it is elided to.
    mutable QHash<std::pair<QString, int>, QStaticText> m_texts;
    mutable QFont m_font;
};
