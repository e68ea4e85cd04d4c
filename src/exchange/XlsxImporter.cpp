#include "exchange/XlsxImporter.h"

#include <QLocale>

#include "common/RecordText.h"
#include "records/RecordColumns.h"
#include "store/StoreCommand.h"

namespace {

// The value of a number as the sheet writes it. Most are whole (days, telephones),
// and reading those as integers costs a fraction of reading a double, with the
// same value below 2^53.
double sheetNumber(const QString& written, bool* isNumber = nullptr)
{
    bool whole = false;
    const qint64 integer = written.toLongLong(&whole);
    constexpr qint64 exact = qint64(1) << 53;
    if (whole && integer > -exact && integer < exact) {
        if (isNumber)
            *isNumber = true;
        return double(integer);
    }
    return written.toDouble(isNumber);
}

// A number as text: whole numbers (telephones typed as numbers) without a
// fraction or an exponent, others as the sheet writes them.
QString numberText(const QString& written)
{
    bool isNumber = false;
    const double value = sheetNumber(written, &isNumber);
    if (isNumber && value == double(qint64(value)) && qAbs(value) < 1e15)
        return QString::number(qint64(value));
    return written;
}

// Records hold a line break as CR LF; a sheet holds LF.
QString recordText(const QString& text)
{
    if (!text.contains(u'\n'))
        return text;
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(u'\n', QStringLiteral("\r\n"));
    return lines;
}

struct HeldLine {
    std::optional<CsvImporter::Line> line;
    qsizetype size = 0;
};

// What a row weighs, in characters: in a group's bound, as its line would in a
// file, and in the bound of lines held between the check and the writes.
qsizetype lineSize(const CsvImporter::Line& line)
{
    return line.addtime.size() + line.zt.size() + line.yys.size() + line.yps.size() + line.tel.size() +
           line.msr.size() + line.yndg.size() + line.bs.size() + line.yngs.size();
}

// The memory a held line takes: its characters and what each of its texts costs besides.
qsizetype heldWeight(qsizetype characters)
{
    constexpr qsizetype perText = sizeof(QString) + 32;  // the text's header and the allocator's share
    return qsizetype(sizeof(HeldLine)) + 9 * perText + characters * qsizetype(sizeof(QChar));
}

}  // namespace

std::optional<XlsxImporter::Columns> XlsxImporter::findColumns(const WorkbookReader::Row& titles)
{
    Columns columns;
    for (size_t field = 0; field < columns.size(); ++field) {
        const QString title = RecordColumns::title(RecordColumns::columnOf(RecordTable::Field(field)));
        columns[field] = -1;
        for (size_t column = 0; column < titles.size(); ++column) {
            if (RecordText::trimSpaces(titles[column].text) == title) {
                columns[field] = int(column);
                break;
            }
        }
        if (columns[field] < 0)
            return std::nullopt;
    }
    return columns;
}

std::optional<CsvImporter::Line> XlsxImporter::lineOf(const WorkbookReader::Row& cells, const Columns& columns,
                                                      bool date1904, bool* empty)
{
    std::array<QString, RecordTable::FieldCount> texts;
    bool cut = false;
    *empty = true;
    for (size_t field = 0; field < columns.size(); ++field) {
        if (size_t(columns[field]) >= cells.size())
            continue;
        const WorkbookReader::Cell& cell = cells[size_t(columns[field])];
        cut = cut || cell.cut;
        if (!cell.number) {
            texts[field] = recordText(cell.text);
        } else if (field == RecordTable::Addtime) {
            // A day as Excel counts it; a number that names none is kept as written.
            const QDate day = WorkbookReader::serialDate(sheetNumber(cell.text), date1904);
            texts[field] = day.isValid() ? RecordText::storageDateText(day) : cell.text;
        } else {
            texts[field] = numberText(cell.text);
        }
        *empty = *empty && texts[field].isEmpty();
    }
    if (cut)
        return std::nullopt;
    CsvImporter::Line line;
    for (size_t field = 0; field < texts.size(); ++field)
        line[RecordTable::Field(field)] = texts[field];
    line.yndg = RecordText::yesNoText(RecordText::isYes(line.yndg));
    line.yngs = RecordText::yesNoText(RecordText::isYes(line.yngs));
    return line;
}

QString XlsxImporter::refusalText(Result result)
{
    switch (result) {
        case Result::NotWorkbook:
            return QStringLiteral("请打开Excel工作簿（.xlsx）文件！");
        case Result::Encrypted:
            return QStringLiteral("该工作簿设有密码，请在Excel中取消密码后再导入！");
        case Result::Damaged:
            return QStringLiteral("该工作簿已损坏，无法读取！");
        case Result::TooLarge:
            return QStringLiteral("该工作簿解压后过大，无法导入！");
        case Result::TooManyStrings:
            return QStringLiteral("该工作簿的共享字符串表过大，无法导入！");
        case Result::NoTitleRow:
            return QStringLiteral("工作表的第一行不是本软件导出的表头，请打开从本软件导出的信息表！");
        case Result::Applied:
        case Result::Stopped:
        case Result::ConnectionLost:
            break;
    }
    return {};
}

XlsxImporter::Result XlsxImporter::run(const QString& path,
                                       const std::function<void(const CsvImporter::Counts&)>& afterRow,
                                       const std::atomic_bool* stop)
{
    m_rowsTotal = 0;
    // Another program's write lock is waited out by one row at most.
    const StoreCommand command;
    WorkbookReader reader(path);
    reader.setBounds(m_bounds);
    const auto refusal = [](WorkbookReader::Status status) {
        switch (status) {
            case WorkbookReader::Status::NotWorkbook:
                return Result::NotWorkbook;
            case WorkbookReader::Status::Encrypted:
                return Result::Encrypted;
            case WorkbookReader::Status::TooLarge:
                return Result::TooLarge;
            case WorkbookReader::Status::TooManyStrings:
                return Result::TooManyStrings;
            case WorkbookReader::Status::Stopped:
                return Result::Stopped;
            case WorkbookReader::Status::Damaged:
            case WorkbookReader::Status::Read:
                break;
        }
        return Result::Damaged;
    };
    WorkbookReader::Status status = reader.open();
    if (status != WorkbookReader::Status::Read)
        return refusal(status);

    // The check: the whole sheet is read before anything is written. The lines it
    // finds are kept while they fit in heldBytes, so a sheet of an ordinary size
    // is read once; a larger one is read a second time to apply it. A dry run
    // writes nothing, so it predicts its rows in the same read and holds none.
    std::optional<Columns> columns;
    bool titleRowSeen = false;
    qint64 rows = 0;
    std::vector<HeldLine> held;
    qsizetype heldSize = 0;
    bool holding = true;
    status = reader.readRows(
        [&](int number, const WorkbookReader::Row& cells) {
            if (!titleRowSeen) {
                titleRowSeen = true;
                if (number == 1)
                    columns = findColumns(cells);
                // The other columns are not held from here on.
                if (columns)
                    reader.keepColumns(std::vector<int>(columns->begin(), columns->end()));
                return columns.has_value();  // without titles there is nothing to read
            }
            bool empty = false;
            std::optional<CsvImporter::Line> line = lineOf(cells, *columns, reader.uses1904Dates(), &empty);
            if (empty)
                return true;
            ++rows;
            if (m_rehearsing) {
                m_rowsTotal = rows;
                m_lines.apply(line, number, CsvImporter::FailReason::CellTooLong);
                if (afterRow)
                    afterRow(m_lines.counts());
                return true;
            }
            if (holding) {
                const qsizetype size = line ? lineSize(*line) : 0;
                heldSize += heldWeight(size);
                holding = heldSize <= m_heldBytes;
                if (holding)
                    held.push_back({std::move(line), size});
                else
                    held = {};
            }
            return true;
        },
        stop);
    if (!columns && (status == WorkbookReader::Status::Read || (status == WorkbookReader::Status::Stopped &&
                                                                 !(stop && stop->load()))))
        return Result::NoTitleRow;
    if (status != WorkbookReader::Status::Read)
        return refusal(status);
    if (m_rehearsing)
        return Result::Applied;
    m_rowsTotal = rows;

    // Applied as the CSV import applies its lines, committed in groups.
    bool reached = true;
    qint64 rowsDone = 0;
    if (holding) {
        for (HeldLine& line : held) {
            if (stop && stop->load(std::memory_order_relaxed)) {
                status = WorkbookReader::Status::Stopped;
                break;
            }
            reached = m_lines.applyNext(std::move(line.line), line.size, ++rowsDone, afterRow);
            if (!reached)
                break;
        }
        held = {};
    } else {
        titleRowSeen = false;
        status = reader.readRows(
            [&](int, const WorkbookReader::Row& cells) {
                if (!titleRowSeen) {
                    titleRowSeen = true;
                    return true;
                }
                bool empty = false;
                std::optional<CsvImporter::Line> line = lineOf(cells, *columns, reader.uses1904Dates(), &empty);
                if (empty)
                    return true;
                const qsizetype size = line ? lineSize(*line) : 0;
                reached = m_lines.applyNext(std::move(line), size, ++rowsDone, afterRow);
                return reached;
            },
            stop);
    }
    // A stop or a damaged part further on keeps the rows applied before it.
    reached = m_lines.endLines(afterRow) && reached;
    if (!reached)
        return Result::ConnectionLost;
    if (status == WorkbookReader::Status::Read)
        return Result::Applied;
    return refusal(status);
}
