#include "app/MoveInCommand.h"

#include <QDir>
#include <optional>

#include "app/TeamMoveIn.h"
#include "editing/ValueListFile.h"
#include "records/RecordTable.h"
#include "store/RecordStore.h"
#include "store/StoreOpening.h"
#include "store/TeamDatabase.h"

namespace {

const QLatin1String moveInOption("--move-in");
const QLatin1String serverOption("--server");

QString usageText()
{
    return QStringLiteral("用法：tarsin --move-in <hrdate.qvzt 的路径> [--server <连接字符串>]");
}

// Refusals share the code 1; only the Moved outcome returns 0.
MoveInCommand::Result failure(const QString& text)
{
    return {1, text};
}

}  // namespace

namespace MoveInCommand {

// Skips the program's own name. --server alone counts too, so run can answer it with the usage
// text.
bool requested(const QStringList& arguments)
{
    return arguments.mid(1).contains(moveInOption) || arguments.mid(1).contains(serverOption);
}

Result run(const QStringList& arguments, const QString& dataFolder)
{
    QString source;
    std::optional<QString> connection;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& option = arguments.at(i);
        if (i + 1 >= arguments.size() || (option != moveInOption && option != serverOption))
            return failure(usageText());
        (option == moveInOption ? source : connection.emplace()) = arguments.at(++i);
    }
    if (source.isEmpty())
        return failure(usageText());
    QString configProblem;
    if (!connection)
        connection = TeamDatabase::connectionString(dataFolder, &configProblem);
    if (!configProblem.isEmpty())
        return failure(configProblem);
    if (!connection)
        return failure(QStringLiteral("没有配置团队数据库：请在 %1 中写入连接字符串，或用 --server 指定。")
                           .arg(QDir::toNativeSeparators(TeamDatabase::configPath(dataFolder))));

    RecordStore team;
    const StoreOpening::Opened opened = StoreOpening::openTeam(team, *connection);
    if (!opened.ok)
        return failure(opened.failure);

    TeamMoveIn moveIn(team);
    const QString where = team.where();
    const QString nothingMoved = QStringLiteral("未迁入任何数据。");
    switch (moveIn.run(source)) {
        case TeamMoveIn::Outcome::Moved:
            return {0, QStringLiteral("已将 %1 条招聘记录和 %2 个值列表迁入团队数据库（%3）。")
                           .arg(moveIn.records())
                           .arg(moveIn.lists())
                           .arg(where)};
        case TeamMoveIn::Outcome::SourceUnreadable: {
            QString text = QStringLiteral("无法读取数据库文件：%1").arg(QDir::toNativeSeparators(source));
            if (!moveIn.lastError().isEmpty())
                text += QLatin1Char('\n') + moveIn.lastError();
            return failure(text);
        }
        case TeamMoveIn::Outcome::ListTooLarge:
            return failure(ValueListFile::tooLargeText(moveIn.listName()) + nothingMoved);
        case TeamMoveIn::Outcome::NotTeam:
            return failure(TeamDatabase::unreachableText(team));
        case TeamMoveIn::Outcome::TargetHoldsRecords:
            return failure(QStringLiteral("团队数据库（%1）中已有 %2 条招聘记录，只能迁入空的团队数据库。")
                               .arg(where)
                               .arg(moveIn.records()) +
                           nothingMoved);
        case TeamMoveIn::Outcome::TargetHoldsList:
            return failure(QStringLiteral("团队数据库（%1）中的%2列表已有内容。").arg(where, moveIn.listName()) +
                           nothingMoved);
        case TeamMoveIn::Outcome::ZeroInRecord: {
            const TeamMoveIn::ZeroPlace zero = moveIn.zeroRecord();
            return failure(QStringLiteral("记录 %1（应聘者“%2”）的 %3 列含有空字符（NUL），团队数据库无法保存。"
                                          "请先在原数据库文件中去掉该字符，例如用 sqlite3 执行："
                                          "update %4 set %3 = replace(%3, char(0), '') where id = %1;"
                                          "然后重新迁入。")
                               .arg(zero.id)
                               .arg(zero.applicant, zero.column, RecordTable::table()) +
                           nothingMoved);
        }
        case TeamMoveIn::Outcome::Failed:
            break;
    }
    QString text = QStringLiteral("迁入失败，团队数据库没有任何改动。");
    if (!moveIn.lastError().isEmpty())
        text += QLatin1Char('\n') + moveIn.lastError();
    return failure(text);
}

}  // namespace MoveInCommand
