#include "store/TeamDatabase.h"

#include <libpq-fe.h>

#include <QDir>
#include <QRandomGenerator>
#include <QFile>
#include <QScopeGuard>

#include "store/DatabaseFile.h"
#include "store/PgEngine.h"
#include "store/RecordStore.h"
#include "store/TeamSchema.h"

namespace TeamDatabase {

QString configPath(const QString& programDir)
{
    return QDir(DatabaseFile::dataDirectory(programDir)).filePath(QStringLiteral("server.conf"));
}

std::optional<QString> connectionString(const QString& programDir)
{
    QFile file(configPath(programDir));
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QStringList parts;
    const QString text = QString::fromUtf8(file.readAll());
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char('#')))
            parts.append(trimmed);
    }
    return parts.join(QLatin1Char(' '));
}

namespace {

bool answersYes(RecordStore& db, const QString& sql, const QVariantList& params)
{
    StoreRows rows = db.query(sql, params);
    return rows.start() && rows.moveNext() && rows.readText(u"yes") == QLatin1String("t");
}

}  // namespace

Prepared prepare(RecordStore& db)
{
    const QString table = QString::fromLatin1(TeamSchema::recordsTable);
    const bool present = answersYes(db, QStringLiteral("select to_regclass(?) is not null as yes"), {table});
    // Notices that name their ids: the trigger older programs made announces
    // every write without them, and is replaced where this user may.
    const bool notices =
        present && answersYes(db,
                              QStringLiteral("select exists (select 1 from pg_trigger where tgname = ? and "
                                             "tgrelid = to_regclass(?) and tgnewtable is not null) as yes"),
                              {QString::fromLatin1(TeamSchema::idNoticeTrigger), table});
    const bool lists = answersYes(db, QStringLiteral("select to_regclass(?) is not null as yes"),
                                  {QString::fromLatin1(TeamSchema::valueListsTable)});
    // Only what is missing is made, so a start takes no lock on a table in use.
    // Each step may be refused to a user with only the rights to read and write
    // records: what the administrator set up is then used as it is.
    bool created = true;
    for (const char* statement : TeamSchema::createStatements) {
        const QString sql = QString::fromUtf8(statement);
        const bool forTable = sql.contains(QLatin1String("main_qvzt_com ("));
        const bool forNotices = sql.contains(QLatin1String("tarsin_records_touched"));
        const bool forLists = sql.contains(QLatin1String(TeamSchema::valueListsTable));
        if ((present && forTable) || (notices && forNotices) || (lists && forLists))
            continue;
        created = db.execute(sql) && created;
    }
    if (present)
        return Prepared::Ready;
    return created ? Prepared::Ready : Prepared::NoTable;
}

bool hearsNotices(RecordStore& db, const QString& connection)
{
    const auto* engine = dynamic_cast<const PgEngine*>(db.engine());
    if (!engine || !engine->behindPooler())
        return true;
    // A second client listens on a channel of its own; this one notifies it. In
    // session mode the listener's own server session hears it; in transaction
    // mode the session it listened on has gone back to the pool.
    PGconn* listener = PQconnectdb(connection.toUtf8().constData());
    const auto finish = qScopeGuard([listener] { PQfinish(listener); });
    if (PQstatus(listener) != CONNECTION_OK)
        return false;
    // Made of digits only: never user text.
    const QByteArray channel = "tarsin_probe_" + QByteArray::number(QRandomGenerator::global()->generate64());
    PQclear(PQexec(listener, "listen " + channel));
    if (!db.execute(QStringLiteral("select pg_notify(?, '')"), {QString::fromLatin1(channel)}))
        return false;
    PQclear(PQexec(listener, "select 1"));
    bool heard = false;
    while (PGnotify* notice = PQnotifies(listener)) {
        heard = heard || channel == notice->relname;
        PQfreemem(notice);
    }
    return heard;
}

QString noNoticesText()
{
    return QStringLiteral("团队数据库经由事务模式的连接池连接，无法接收同事修改的通知：实时刷新需要会话连接。"
                          "列表不会自动显示同事的修改，请刷新列表查看。");
}

QString unreachableText(const RecordStore& db)
{
    QString text = QStringLiteral("无法连接团队数据库服务器：%1").arg(db.where());
    // libpq breaks its message with tabs and line ends of its own.
    const QString reason = db.lastError().simplified();
    if (!reason.isEmpty())
        text += QLatin1Char('\n') + reason;
    return text;
}

QString noTableText(const RecordStore& db)
{
    return QStringLiteral("团队数据库（%1）中没有招聘记录表，当前用户也无权创建。请管理员先建表。").arg(db.where());
}

}  // namespace TeamDatabase
