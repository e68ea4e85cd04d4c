#include "browser/ListStatement.h"

#include <cmath>

#include "store/RecordStatements.h"

namespace {

// How addtime or another column becomes the sort key: as stored, or through the dialect's month or
// weekday expression.
enum class SortKind { Column, Month, Weekday };

struct SortKey {
    const char* column;
    SortKind kind;
    const char* title;
};

using RecordTable::column;

// Indexed by sort column; entry 0 is unused (default order).
constexpr SortKey sortKeys[RecordColumns::Count] = {
    {"", SortKind::Column, ""},
    {column(RecordTable::Addtime), SortKind::Month, "月份"},
    {column(RecordTable::Addtime), SortKind::Column, "日期"},
    {column(RecordTable::Addtime), SortKind::Weekday, "星期"},
    {column(RecordTable::Zt), SortKind::Column, "主体"},
    {column(RecordTable::Yys), SortKind::Column, "邀约者"},
    {column(RecordTable::Yps), SortKind::Column, "应聘者"},
    {column(RecordTable::Tel), SortKind::Column, "电话号码"},
    {column(RecordTable::Msr), SortKind::Column, "面试人"},
    {column(RecordTable::Yndg), SortKind::Column, "到岗"},
    {column(RecordTable::Bs), SortKind::Column, "备注（未到岗原因）"},
    {column(RecordTable::Yngs), SortKind::Column, "录用"},
};

QString sortExpression(const SortKey& key, const SqlDialect& dialect)
{
    const QLatin1StringView column(key.column);
    switch (key.kind) {
        case SortKind::Month:
            return dialect.monthOf(column);
        case SortKind::Weekday:
            return dialect.weekdayOf(column);
        case SortKind::Column:
            break;
    }
    return QString(column);
}

struct SearchField {
    const char* name;
    const char* column;
};

constexpr SearchField searchFields[] = {
    {"主体", column(RecordTable::Zt)},      {"邀约者", column(RecordTable::Yys)}, {"应聘者", column(RecordTable::Yps)},
    {"电话号码", column(RecordTable::Tel)}, {"面试人", column(RecordTable::Msr)}, {"备注", column(RecordTable::Bs)},
};

QString chineseDate(const QDate& date)
{
    return QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
}

}  // namespace

ListStatement ListStatements::build(const ViewState& state, const QDate& from, const QDate& to,
                                    const SqlDialect& dialect)
{
    ListStatement result;
    const bool ascending = state.sortCounter != 0;
    QString order = QStringLiteral(" order by id desc");
    if (state.sortColumn >= 1 && state.sortColumn < RecordColumns::Count) {
        const SortKey& key = sortKeys[state.sortColumn];
        const bool applicant = qstrcmp(key.column, column(RecordTable::Yps)) == 0;
        if (key.kind == SortKind::Column && qstrcmp(key.column, column(RecordTable::Addtime)) == 0) {
            order = dialect.orderByStoredDate(QLatin1StringView(key.column), ascending);
            result.ranking = dialect.rankedByStoredDate(QLatin1StringView(key.column), ascending);
        } else {
            order = dialect.orderBy(sortExpression(key, dialect), ascending, applicant);
            result.ranking = dialect.rankedBy(sortExpression(key, dialect), ascending, applicant);
        }
        std::array<QString, RecordColumns::Count> titles;
        for (int c = 0; c < RecordColumns::Count; ++c)
            titles[size_t(c)] = RecordColumns::title(c);
        titles[size_t(state.sortColumn)] =
            QString::fromUtf8(key.title) + (ascending ? QStringLiteral(" ↑") : QStringLiteral(" ↓"));
        result.headerTitles = titles;
    }

    const QString& mode = state.viewMode;
    QString condition;
    if (mode == ViewModes::statusFilterText(ViewModes::Tracked)) {
        condition = QStringLiteral(" where ") + RecordTable::isYes(RecordTable::Yngs);
    } else if (mode == ViewModes::statusFilterText(ViewModes::NotTracked)) {
        condition = QStringLiteral(" where ") + RecordTable::isNotYes(RecordTable::Yngs);
    } else if (mode == ViewModes::statusFilterText(ViewModes::Arrived)) {
        condition = QStringLiteral(" where ") + RecordTable::isYes(RecordTable::Yndg);
    } else if (mode == ViewModes::statusFilterText(ViewModes::NotArrived)) {
        condition = QStringLiteral(" where ") + RecordTable::isNotYes(RecordTable::Yndg);
    } else if (mode.isEmpty()) {
        // all records
    } else if (mode == ViewModes::dateRange()) {
        condition = QStringLiteral(" where ") + RecordStatements::dateRangeCondition(dialect);
        result.params = RecordStatements::dateRangeParams(from, to);
        result.clearMarks = true;
        result.leftStatus = QStringLiteral("从") + chineseDate(from) + QStringLiteral("到") + chineseDate(to) +
                            QStringLiteral("的信息");
        result.clearRightStatus = true;
    } else {
        result.clearMarks = true;
        for (const SearchField& field : searchFields) {
            if (mode == QString::fromUtf8(field.name)) {
                // The whole pattern is one bound value, so % and _ keep their LIKE meaning
                // and nothing the user types can change the statement.
                condition = QStringLiteral(" where ") + dialect.caseBlindLike(QLatin1StringView(field.column));
                result.params = {QStringLiteral("%") + state.searchText + QStringLiteral("%")};
                result.leftStatus = QStringLiteral("根据") + mode + QStringLiteral("，搜索：") + state.searchText +
                                    QStringLiteral(" 的结果");
                result.clearRightStatus = true;
                break;
            }
        }
    }
    result.condition = condition;
    result.tail = condition + order;
    result.sql = selectAll() + result.tail;
    return result;
}

QString ListStatements::selectAll()
{
    return QStringLiteral("select * from ") + RecordTable::table();
}

QString ListStatements::listedSql(const ListStatement& statement)
{
    using namespace RecordTable;
    return QStringLiteral("select id, ") + joined({Yndg, Yngs}) + QStringLiteral(" from ") + table() + statement.tail;
}

QStringList ListStatements::searchFieldNames()
{
    QStringList names;
    for (const SearchField& field : searchFields)
        names.append(QString::fromUtf8(field.name));
    return names;
}

int ListStatements::roundedPercent(int count, int total)
{
    // Keeps the division below from meeting a zero total.
    if (total <= 0)
        return 0;
    const double exact = 100.0 * count / total;
    const double whole = std::floor(exact);
    // 1 of 8 is 12.5 and gives 13; 1 of 3 is 33.33 and gives 33.
    return int(exact - whole >= 0.5 - 1e-12 ? whole + 1 : whole);
}

QString ListStatements::statisticsLine(int total, int arrived, int tracked)
{
    if (total == 0)
        return QStringLiteral("欢迎使用《Tarsin招聘系统》");
    // Each arg() fills the lowest placeholder left, so the calls must keep the order of %1 to %5.
    // The % signs after %3 and %5 have no digit behind them and stay as text.
    return QStringLiteral("当前共：%1人，到岗的有：%2人（占总人数的%3%），录用跟踪的有：%4人（占总人数的%5%）")
        .arg(total)
        .arg(arrived)
        .arg(roundedPercent(arrived, total))
        .arg(tracked)
        .arg(roundedPercent(tracked, total));
}
