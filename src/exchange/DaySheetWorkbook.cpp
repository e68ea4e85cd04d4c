/*
 * Lays out a day's interviews as an xlsx file with libxlsxwriter, working on a ReplacementFile
 * until the end. Column widths are measured over the interviews first, then titles and rows are
 * written in the column order of columnTitles. One ok flag links the steps: after a failed cell
 * write no further cells are written, the book is still closed, and the target is replaced only if
 * both the flag and the close are good.
 */
#include "exchange/DaySheetWorkbook.h"

#include <xlsxwriter.h>
#include <QFile>

#include "common/RecordText.h"
#include "store/ReplacementFile.h"

namespace DaySheetWorkbook {

namespace {

// Widths of a digit a text takes: East Asian characters two.
double widthOf(const QString& text)
{
    double width = 0;
    // Counts UTF-16 units, so 日期 gives 4 and a character stored as a surrogate pair also gives 4.
    for (const QChar c : text)
        width += c.unicode() >= 0x1100 ? 2 : 1;
    return width;
}

}  // namespace

QStringList columnTitles()
{
    return {QStringLiteral("日期"),   QStringLiteral("应聘者"), QStringLiteral("联系电话"), QStringLiteral("主体"),
            QStringLiteral("邀约者"), QStringLiteral("面试人"), QStringLiteral("是否到岗")};
}

bool write(const QString& path, const QDate& day, const QList<DayInterview>& interviews)
{
    if (path.isEmpty())
        return false;
    ReplacementFile file(path);
    if (!file.isValid())
        return false;
    lxw_workbook* book = workbook_new(QFile::encodeName(file.path()).constData());
    if (!book)
        return false;
    const QByteArray sheetName = RecordText::storageDateText(day).toUtf8();
    lxw_worksheet* sheet = workbook_add_worksheet(book, sheetName.constData());
    lxw_format* dayFormat = workbook_add_format(book);
    format_set_num_format(dayFormat, "yyyy-mm-dd");
    lxw_format* timeFormat = workbook_add_format(book);
    format_set_num_format(timeFormat, "yyyy-mm-dd hh:mm");
    lxw_format* titleFormat = workbook_add_format(book);
    format_set_bold(titleFormat);
    bool ok = sheet != nullptr;

    const auto text = [&](lxw_row_t row, int column, const QString& value, lxw_format* format = nullptr) {
        if (value.isEmpty() || !ok)
            return;
        // Excel holds at most 32767 characters in a cell; longer text is cut, because the library
        // would reject it and fail the whole export.
        const QByteArray utf8 = value.left(32767).toUtf8();
        ok = worksheet_write_string(sheet, row, lxw_col_t(column), utf8.constData(), format) == LXW_NO_ERROR;
    };

    const QStringList titles = columnTitles();
    QList<double> widths;
    for (const QString& title : titles)
        widths.append(widthOf(title));
    // A date with its time, as in "2024-03-05 14:30", takes 16 characters, while the title alone
    // would give 4.
    widths[0] = qMax(widths[0], 16.0);
    for (qsizetype i = 0; i < interviews.size(); ++i) {
        const DayInterview& interview = interviews[i];
        const QStringList cells{interview.addtime, interview.yps, interview.tel, interview.zt,
                                interview.yys,     interview.msr, interview.yndg};
        // Starts at 1 because the date column keeps its fixed width. A text 200 wide counts as 60,
        // so its column becomes 62 with the margin added below.
        for (qsizetype column = 1; column < cells.size(); ++column)
            widths[column] = qMax(widths[column], qMin(widthOf(cells[column]), 60.0));
    }
    for (qsizetype column = 0; ok && column < titles.size(); ++column)
        worksheet_set_column(sheet, lxw_col_t(column), lxw_col_t(column), widths[column] + 2, nullptr);
    for (qsizetype column = 0; column < titles.size(); ++column)
        text(0, int(column), titles[column], titleFormat);
    if (ok)
        worksheet_freeze_panes(sheet, 1, 0);

    for (qsizetype i = 0; i < interviews.size() && ok; ++i) {
        const DayInterview& interview = interviews[i];
        const lxw_row_t row = lxw_row_t(i + 1);
        QString addtime = interview.addtime;
        // Turns "2024-03-05T14:30" into "2024-03-05 14:30" before it is parsed; the text fallback
        // below still writes the original.
        if (addtime.size() > 10 && addtime[10] == u'T')
            addtime[10] = u' ';
        const QDateTime moment = RecordText::readDate(addtime);
        // A date alone reads as midnight and is shown as a date alone.
        const bool timed = moment.time() != QTime(0, 0);
        // Excel's default date system starts in 1900, so an earlier date is kept as text.
        if (moment.date() != RecordText::invalidDate() && moment.date().year() >= 1900) {
            lxw_datetime when = {moment.date().year(),
                                 moment.date().month(),
                                 moment.date().day(),
                                 timed ? moment.time().hour() : 0,
                                 timed ? moment.time().minute() : 0,
                                 0};
            ok = worksheet_write_datetime(sheet, row, 0, &when, timed ? timeFormat : dayFormat) == LXW_NO_ERROR;
        } else {
            text(row, 0, interview.addtime);
        }
        text(row, 1, interview.yps);
        text(row, 2, interview.tel);
        text(row, 3, interview.zt);
        text(row, 4, interview.yys);
        text(row, 5, interview.msr);
        text(row, 6, interview.yndg);
    }
    // The close comes first in the condition so that it runs even after a failure: it writes the
    // file and frees the book, and must precede the replacement.
    ok = workbook_close(book) == LXW_NO_ERROR && ok;
    return ok && file.replaceTarget();
}

}  // namespace DaySheetWorkbook
