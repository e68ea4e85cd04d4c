#include "store/TeamDatabase.h"

#include <libpq-fe.h>

#include <QDir>
#include <QRandomGenerator>
#include <QFile>
#include <QScopeGuard>
#include <optional>

#include "store/DatabaseFile.h"
#include "store/RecordStore.h"
#include "store/TeamSchema.h"

namespace TeamDatabase {

QString configPath(const QString& programDir)
{
    return QDir(DatabaseFile::dataDirectory(programDir)).filePath(QStringLiteral("server.conf"));
}

std::optional<QString> connectionString(const QString& programDir, QString* problem)
{
    QFile file(configPath(programDir));
    if (!file.exists())
        return std::nullopt;
    // Read no more than a connection string can take, whatever the file is.
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.read(configLimit + 1) : QByteArray();
    if (!file.isOpen() || file.error() != QFileDevice::NoError || bytes.size() > configLimit) {
        if (problem)
            *problem = QStringLiteral("无法读取团队数据库配置文件 %1：文件不可读，或大于 64 KiB。")
                           .arg(QDir::toNativeSeparators(file.fileName()));
        return QString();
    }
    if (problem)
        problem->clear();
    QStringList parts;
    const QString text = QString::fromUtf8(bytes);
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char('#')))
            parts.append(trimmed);
    }
    return parts.join(QLatin1Char(' '));
}

namespace {

bool answersYes(RecordStore& db, const QString& sql, const QVariantList& params, bool* failed = nullptr)
{
    StoreRows rows = db.query(sql, params);
    const bool answered = rows.start() && rows.moveNext();
    if (failed)
        *failed = !answered;
    return answered && rows.readText(u"yes") == QLatin1String("t");
}

bool functionMade(RecordStore& db, const char* name, const char* arguments)
{
    return answersYes(db, QStringLiteral("select to_regprocedure(?) is not null as yes"),
                      {QString::fromLatin1(name) + QLatin1String(arguments)});
}

// Each statement after the one before went through; the first refused ends it.
template <typename Statements>
void runInOrder(RecordStore& db, const Statements& statements)
{
    for (const auto& statement : statements) {
        if (!db.execute(QString(statement)))
            break;
    }
}

// The schemas holding a records table the connection's search_path does not
// reach, joined for the user's eyes; empty when there is none.
QString schemasOffPath(RecordStore& db)
{
    StoreRows rows = db.query(QStringLiteral("select string_agg(n.nspname, ', ' order by n.nspname) as schemas "
                                             "from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                                             "where c.relname = ? and c.relkind in ('r', 'p')"),
                              {QString::fromLatin1(TeamSchema::recordsTable)});
    return rows.start() && rows.moveNext() ? rows.readText(u"schemas") : QString();
}

// Why the table is neither there nor made, once its creation failed.
Prepared whyNoTable(RecordStore& db, bool creationRefused, const QString& reason, QString* why)
{
    const QString offPath = schemasOffPath(db);
    bool failed = false;
    const bool noSchema =
        answersYes(db, QStringLiteral("select current_schema() is null as yes"), {}, &failed);
    QString text;
    Prepared prepared = Prepared::NoTable;
    if (failed) {
        prepared = Prepared::CheckFailed;
    } else if (!offPath.isEmpty() || noSchema) {
        prepared = Prepared::NotOnPath;
        text = offPath.isEmpty()
                   ? QStringLiteral("团队数据库（%1）的 search_path 中没有可用的模式，无法建立招聘记录表。"
                                    "请检查连接设置或服务器上的 search_path。")
                         .arg(db.where())
                   : QStringLiteral("团队数据库（%1）的招聘记录表在模式 %2 中，不在当前连接的 search_path 里。"
                                    "请检查连接设置或服务器上的 search_path。")
                         .arg(db.where(), offPath);
    } else if (!creationRefused) {
        prepared = Prepared::CheckFailed;
    }
    if (prepared == Prepared::CheckFailed) {
        // A time limit, a lock held elsewhere, a server shutting down: nothing
        // says the table is missing, so the server's own reason is given.
        text = QStringLiteral("团队数据库（%1）未能检查或建立招聘记录表，请稍后重试或请管理员检查服务器设置"
                              "（例如 statement_timeout）。")
                   .arg(db.where());
        if (!reason.isEmpty())
            text += QLatin1Char('\n') + reason;
    }
    if (why)
        *why = prepared == Prepared::NoTable ? noTableText(db) : text;
    return prepared;
}

}  // namespace

Prepared prepare(RecordStore& db, QString* why)
{
    const QString table = QString::fromLatin1(TeamSchema::recordsTable);
    // Notices that name their ids: the trigger older programs made announces
    // every write without them, and is replaced where this user may.
    bool checkFailed = false;
    const bool present =
        answersYes(db, QStringLiteral("select to_regclass(?) is not null as yes"), {table}, &checkFailed);
    // A check that failed says nothing of the table: its reason is the one to tell.
    QString reason = checkFailed ? db.lastError() : QString();
    const bool notices =
        present && answersYes(db,
                              QStringLiteral("select exists (select 1 from pg_trigger where tgname = ? and "
                                             "tgrelid = to_regclass(?) and tgnewtable is not null) as yes"),
                              {QString::fromLatin1(TeamSchema::idNoticeTrigger), table});
    const bool lists = answersYes(db, QStringLiteral("select to_regclass(?) is not null as yes"),
                                  {QString::fromLatin1(TeamSchema::valueListsTable)});
    const bool guarded =
        lists && answersYes(db,
                            QStringLiteral("select exists (select 1 from pg_trigger where tgname = ? and "
                                           "tgrelid = to_regclass(?)) as yes"),
                            {QString::fromLatin1(TeamSchema::settingsGuardTrigger),
                             QString::fromLatin1(TeamSchema::valueListsTable)});
    const bool dated = answersYes(db, QStringLiteral("select to_regclass(?) is not null as yes"),
                                  {QString::fromLatin1(TeamSchema::dateIndex)});
    // Only what is missing is made, so a start takes no lock on a table in use.
    // Each step may be refused to a user with only the rights to read and write
    // records: what the administrator set up is then used as it is.
    bool created = true;
    bool tableFailed = false;
    bool tableRefused = false;
    for (const char* statement : TeamSchema::createStatements) {
        const QString sql = QString::fromUtf8(statement);
        const bool forTable = sql.contains(QLatin1String("main_qvzt_com ("));
        const bool forNotices = sql.contains(QLatin1String("tarsin_records_touched"));
        // The settings' guard is made by the owner on lists set up before it.
        const bool forGuard = sql.contains(QLatin1String(TeamSchema::settingsGuardTrigger));
        const bool forLists = !forGuard && sql.contains(QLatin1String(TeamSchema::valueListsTable));
        if ((present && forTable) || (notices && forNotices) || (lists && forLists) || (guarded && forGuard))
            continue;
        const bool ran = db.execute(sql);
        if (!ran && forTable && !tableFailed) {
            tableFailed = true;
            tableRefused = db.writeRefused();
            if (reason.isEmpty())
                reason = db.lastError();
        }
        created = ran && created;
    }
    // A table set up before the date index had it: made by its owner; refused
    // to anyone else, whose reads of a day then walk the table.
    if (present && !dated)
        db.execute(QString::fromLatin1(TeamSchema::dateIndexStatement));
    // The history and its recycle bin, made where missing by the records table's owner
    // alone: a recruiter who may create tables would own what records them. A
    // history that older SQL made, a row per field, is brought into the form
    // of a change's fields in its own row, and a read-only role that cannot
    // read them yet (set up before it could) is given the right, the same way.
    const QString history = QString::fromLatin1(TeamSchema::historyTable);
    const QString bin = QString::fromLatin1(TeamSchema::binTable);
    const bool recorded = answersYes(
        db,
        QStringLiteral("select exists (select 1 from pg_trigger where tgname = ? and tgrelid = to_regclass(?)) "
                       "and to_regclass(?) is not null and to_regclass(?) is not null and "
                       "exists (select 1 from pg_attribute where attrelid = to_regclass(?) and attname = 'fields' "
                       "and not attisdropped) and "
                       "case when not exists (select 1 from pg_roles where rolname = 'tarsin_viewer') then true "
                       "else coalesce(has_table_privilege('tarsin_viewer', to_regclass(?), 'SELECT') and "
                       "has_table_privilege('tarsin_viewer', to_regclass(?), 'SELECT'), false) end as yes"),
        {QString::fromLatin1(TeamSchema::historyTrigger), table, history, bin, history, history, bin});
    // Whether this login owns the records table, asked once and only when
    // something is missing.
    std::optional<bool> owns;
    const auto ownsRecords = [&db, &table, &owns] {
        if (!owns)
            owns = answersYes(db,
                              QStringLiteral("select pg_has_role(current_user, c.relowner, 'USAGE') as yes "
                                             "from pg_class c where c.oid = to_regclass(?)"),
                              {table});
        return *owns;
    };
    // The sorted lists' indexes likewise, by the owner alone.
    QStringList checks;
    QVariantList sortIndexNames;
    for (const char* name : TeamSchema::sortIndexes) {
        checks.append(QStringLiteral("to_regclass(?) is not null"));
        sortIndexNames.append(QString::fromLatin1(name));
    }
    const bool sortIndexed = answersYes(
        db, QStringLiteral("select ") + checks.join(QStringLiteral(" and ")) + QStringLiteral(" as yes"),
        sortIndexNames);
    if (!sortIndexed && ownsRecords())
        runInOrder(db, TeamSchema::sortIndexStatements());
    if (!recorded && ownsRecords())
        runInOrder(db, TeamSchema::historyStatements);
    // The access record, the erasure of a person's data and 清理过期信息's
    // functions likewise, by the owner alone: each function writes as the one
    // who made it (the erasure and the cleaning after the history they change).
    if (!functionMade(db, TeamSchema::accessFunction, "(text, bigint)") && ownsRecords())
        runInOrder(db, TeamSchema::accessStatements);
    if (!functionMade(db, TeamSchema::erasureFunction, "(bigint[], bigint[])") && ownsRecords())
        runInOrder(db, TeamSchema::erasureStatements);
    if (!functionMade(db, TeamSchema::cleanFunction, "(text, bigint, bigint)") && ownsRecords())
        runInOrder(db, TeamSchema::cleanStatements);
    if (present)
        return Prepared::Ready;
    if (created)
        return Prepared::Ready;
    return whyNoTable(db, tableRefused && !checkFailed, reason.simplified(), why);
}

bool hearsNotices(RecordStore& db, const QString& connection)
{
    if (!db.behindPooler())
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
    // A connection string that does not parse names no server.
    const QString where = db.where();
    QString text = where.isEmpty() ? QStringLiteral("无法连接团队数据库服务器。")
                                   : QStringLiteral("无法连接团队数据库服务器：%1").arg(where);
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
