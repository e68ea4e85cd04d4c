#include "common/DatePicker.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <array>
#include <utility>

namespace {

constexpr int maxSections = 3;

bool isSeparator(QChar character)
{
    return character == u'/' || character == u'-' || character == u'.';
}

// Where each run of digits (a section of a shown date) begins, and how long it is.
QList<std::pair<int, int>> digitRuns(const QString& text)
{
    QList<std::pair<int, int>> runs;
    for (int at = 0; at < text.size(); ++at) {
        if (!text.at(at).isDigit())
            continue;
        if (runs.isEmpty() || runs.last().first + runs.last().second != at)
            runs.append({at, 0});
        ++runs.last().second;
    }
    return runs;
}

int number(const QString& digits)
{
    return digits.isEmpty() ? 0 : digits.toInt();
}

}  // namespace

DatePicker::DatePicker(const QDate& date, QWidget* parent) : QDateEdit(date, parent)
{
    lineEdit()->installEventFilter(this);
    installEventFilter(this);
    // A date chosen otherwise (the calendar, the program) ends what was typed.
    connect(this, &QDateEdit::dateChanged, this, [this] {
        if (!m_taking) {
            m_typing = false;
            m_typed.clear();
        }
    });
}

QList<DatePicker::Field> DatePicker::fields() const
{
    QList<Field> found;
    const QString format = displayFormat();
    for (qsizetype at = 0; at < format.size(); ++at) {
        const QChar letter = format.at(at);
        if (at > 0 && format.at(at - 1) == letter)
            continue;
        if (letter == u'y')
            found.append(Field::Year);
        else if (letter == u'M')
            found.append(Field::Month);
        else if (letter == u'd')
            found.append(Field::Day);
    }
    return found;
}

QStringList DatePicker::separators() const
{
    // What stands before each section, and last what follows the last one.
    QStringList found{QString()};
    const QString format = displayFormat();
    for (qsizetype at = 0; at < format.size(); ++at) {
        const QChar letter = format.at(at);
        if (letter == u'y' || letter == u'M' || letter == u'd') {
            if (at == 0 || format.at(at - 1) != letter)
                found.append(QString());
        } else {
            found.last().append(letter);
        }
    }
    return found;
}

int DatePicker::sectionAtCursor() const
{
    const int cursor = lineEdit()->hasSelectedText() ? lineEdit()->selectionStart() : lineEdit()->cursorPosition();
    const QList<std::pair<int, int>> runs = digitRuns(lineEdit()->text());
    for (int section = 0; section < runs.size(); ++section) {
        if (cursor <= runs[section].first + runs[section].second)
            return section;
    }
    return qMax(0, int(runs.size()) - 1);
}

bool DatePicker::apply(int start, const QString& typed)
{
    const QList<Field> order = fields();
    const int count = int(qMin<qsizetype>(order.size(), maxSections));
    if (start >= count)
        return false;
    std::array<QString, maxSections> groups;
    std::array<bool, maxSections> touched{};

    auto full = [&](int section) {
        const QString& group = groups[size_t(section)];
        switch (order[section]) {
            case Field::Year:
                return group.size() >= 4;
            case Field::Month:
                return group.size() >= 2 || (group.size() == 1 && group.at(0) >= u'2');
            case Field::Day:
                return group.size() >= 2 || (group.size() == 1 && group.at(0) >= u'4');
        }
        return true;
    };
    // Whether more digits can still make the group a real field.
    auto possible = [&](int section) {
        const QString& group = groups[size_t(section)];
        switch (order[section]) {
            case Field::Year:
                return group.size() < 4 ||
                       (number(group) >= minimumDate().year() && number(group) <= maximumDate().year());
            case Field::Month:
                return number(group) <= 12 && !(group.size() == 2 && number(group) == 0);
            case Field::Day:
                return number(group) <= 31 && !(group.size() == 2 && number(group) == 0);
        }
        return false;
    };
    // Whether the group is a whole field as it stands.
    auto whole = [&](int section) {
        const QString& group = groups[size_t(section)];
        return order[section] == Field::Year ? group.size() == 4 : number(group) >= 1;
    };

    int section = start;
    for (const QChar character : typed) {
        if (character.isDigit()) {
            if (touched[size_t(section)] && full(section)) {
                if (++section >= count)
                    return false;
            }
            touched[size_t(section)] = true;
            groups[size_t(section)].append(character);
            if (!possible(section))
                return false;
        } else {
            // A separator ends the section typed; one after nothing typed is refused.
            if (!touched[size_t(section)] || !whole(section) || section + 1 >= count)
                return false;
            ++section;
        }
    }

    int year = m_base.year();
    int month = m_base.month();
    int day = 0;
    bool complete = true;
    for (int at = 0; at < count; ++at) {
        if (!touched[size_t(at)])
            continue;
        if (!whole(at)) {
            complete = false;
            continue;
        }
        const int value = number(groups[size_t(at)]);
        if (order[at] == Field::Year)
            year = value;
        else if (order[at] == Field::Month)
            month = value;
        else
            day = value;
    }
    const int days = QDate(year, month, 1).daysInMonth();
    if (day > days)
        return false;
    if (day == 0)
        day = qMin(m_base.day(), days);

    const QDate typedDate(year, month, day);
    if (complete && typedDate.isValid() && typedDate >= minimumDate() && typedDate <= maximumDate() &&
        typedDate != date()) {
        m_taking = true;
        setDate(typedDate);
        m_taking = false;
    }

    // Show what was typed, the untyped sections as they were.
    const QStringList between = separators();
    const QString baseText = textFromDateTime(QDateTime(m_base, time()));
    const QList<std::pair<int, int>> before = digitRuns(baseText);
    QString shown = between.value(0);
    int cursor = 0;
    for (int at = 0; at < count; ++at) {
        if (at == section && !touched[size_t(at)])
            cursor = int(shown.size());
        if (touched[size_t(at)])
            shown += groups[size_t(at)];
        else if (at < before.size())
            shown += baseText.mid(before[at].first, before[at].second);
        if (at == section && touched[size_t(at)])
            cursor = int(shown.size());
        shown += between.value(at + 1);
    }
    QSignalBlocker quiet(lineEdit());
    lineEdit()->setText(shown);
    lineEdit()->setCursorPosition(cursor);
    m_section = qMin(section, count - 1);
    return true;
}

bool DatePicker::typeCharacter(QChar character)
{
    if (!m_typing) {
        m_base = date();
        m_start = sectionAtCursor();
        m_typed.clear();
    }
    const QString typed = m_typed + character;
    // Typed from a later section, a whole date starts again at the first.
    if (!apply(m_start, typed)) {
        if (m_start == 0 || !apply(0, typed))
            return false;
        m_start = 0;
    }
    m_typed = typed;
    m_typing = true;
    return true;
}

bool DatePicker::eraseCharacter()
{
    m_typed.chop(1);
    const bool applied = apply(m_start, m_typed);
    if (m_typed.isEmpty())
        endTyping();
    return applied;
}

void DatePicker::endTyping()
{
    if (!m_typing)
        return;
    m_typing = false;
    m_typed.clear();
    {
        QSignalBlocker quiet(lineEdit());
        lineEdit()->setText(textFromDateTime(dateTime()));
    }
    // Arrows and Tab go on from the section typed last.
    setCurrentSectionIndex(m_section);
}

void DatePicker::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    const bool plain = !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    if (plain && text.size() == 1 && (text.at(0).isDigit() || (m_typing && isSeparator(text.at(0))))) {
        typeCharacter(text.at(0));
        event->accept();
        return;
    }
    if (plain && m_typing && event->key() == Qt::Key_Backspace) {
        eraseCharacter();
        event->accept();
        return;
    }
    endTyping();
    QDateEdit::keyPressEvent(event);
}

bool DatePicker::focusNextPrevChild(bool next)
{
    // Tab reaches here before the key itself: the section typed last is where it goes on from.
    endTyping();
    return QDateEdit::focusNextPrevChild(next);
}

void DatePicker::focusOutEvent(QFocusEvent* event)
{
    endTyping();
    QDateEdit::focusOutEvent(event);
}

bool DatePicker::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == lineEdit() || watched == this) &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Wheel))
        endTyping();
    return QDateEdit::eventFilter(watched, event);
}
