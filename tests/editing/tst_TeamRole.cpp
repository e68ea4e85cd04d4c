#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "HistoryFieldRows.h"
#include "PgTestServer.h"
#include "RecordRows.h"
#include "TeamSql.h"
#include "app/TeamMoveIn.h"
#include "editing/PrivacySettings.h"
#include "editing/RecordSave.h"
#include "editing/ValueListTable.h"
#include "finding/PersonRecords.h"
#include "records/RecordHistory.h"
#include "records/RecycleBin.h"
#include "store/AccessRecord.h"
#include "store/DatabaseFile.h"
#include "store/RecordStatements.h"
#include "records/ExpiredRecords.h"
#include "store/TeamDatabase.h"

// The administrator's SQL the README shows, run as it stands: it makes what the
// program makes for itself, and the recruiters' role it grants can run every
// statement of the program and nothing beyond.
class TestTeamRole : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void readmeShowsTheSql();
    void scriptRunsAgainForSecondDatabase();
    void sameTablesAsTheProgramMakes();
    void recruiterRunsTheProgram();
    void recruiterCannotDoMore_data();
    void recruiterCannotDoMore();
    void recruiterCannotMoveIn();
    void olderNoticesReplacedByTheOwner_data();
    void olderNoticesReplacedByTheOwner();
    void binAddedByTheOwnersStart_data();
    void binAddedByTheOwnersStart();
    void fieldRowsMovedByTheOwnersStart_data();
    void fieldRowsMovedByTheOwnersStart();
    void viewerGivenTheHistoryByTheOwnersStart_data();
    void viewerGivenTheHistoryByTheOwnersStart();
    void viewerReadsEverything();
    void viewerWritesNothing_data();
    void viewerWritesNothing();
    void settingsChangedOnlyByAdministrators_data();
    void settingsChangedOnlyByAdministrators();
    void settingsGuardMadeByTheOwnersStart();
    void eachRoleKnowsItsRights_data();
    void eachRoleKnowsItsRights();
    void accessRecordRights_data();
    void accessRecordRights();
    void accessRecordMadeByTheOwnersStart();
    void cleaningRights_data();
    void cleaningRights();
    void cleaningMadeByTheOwnersStart();
    void personErasedOnlyByAdministrators_data();
    void personErasedOnlyByAdministrators();
    void personErasureMadeByTheOwnersStart();

private:
    // A database named name set up by the README's SQL without the statements
    // that name leftOut, as an older program's SQL did; owner is connected to it.
    void setUpOlderDatabase(const QString& name, const QString& leftOut, RecordStore& owner);
    static QString sourceFile(const QString& name) { return TeamSql::sourceFile(name); }
    QString recruiter() const { return m_server->connectionString("team") + " user=zhang"; }
    QString asRole(const QString& login) const
    {
        return m_server->connectionString("team") + (login.isEmpty() ? QString() : " user=" + login);
    }

    // A new database of the server, admin connected to it as its owner.
    bool openNewDatabase(const QString& name, RecordStore& admin) const
    {
        RecordStore cluster;
        return cluster.openServer(m_server->connectionString()) && cluster.execute("create database " + name) &&
               admin.openServer(m_server->connectionString(name));
    }

    std::unique_ptr<PgTestServer> m_server;
    RecordStore m_admin;
};

namespace {

using TeamSql::readText;
using TeamSql::statements;

QStringList answers(RecordStore& db, const QString& sql)
{
    QStringList rows;
    StoreRows set = db.query(sql);
    if (!set.start())
        return {"<query failed>"};
    while (set.moveNext()) {
        QStringList row;
        for (int i = 0; i < set.columnNames().size(); ++i)
            row.append(set.textAt(i));
        rows.append(row.join('|'));
    }
    return rows;
}

// Record id's history as the program reads it, a line a field.
QStringList historyOf(RecordStore& db, qint64 id)
{
    const RecordHistory::Read read = RecordHistory::read(db, id);
    if (!read.ok)
        return {"<unreadable>"};
    QStringList lines;
    for (const RecordHistory::Line& line : read.lines)
        lines << QStringList{QString::number(line.change),
                             line.at,
                             line.who,
                             line.how,
                             QString::fromLatin1(RecordTable::column(line.field)),
                             line.old,
                             line.now}
                     .join('|');
    return lines;
}

const QString columnsSql =
    "select table_name, column_name, data_type, collation_name, is_nullable, is_identity, identity_generation "
    "from information_schema.columns where table_schema = 'public' order by table_name, ordinal_position";
const QString indexesSql = "select indexname, indexdef from pg_indexes where schemaname = 'public' order by indexname";
const QString functionsSql =
    "select proname, pg_get_function_identity_arguments(oid), prosecdef from pg_proc "
    "where pronamespace = 'public'::regnamespace order by 1, 2";
const QString triggersSql =
    "select tgname, tgrelid::regclass::text, tgtype from pg_trigger where not tgisinternal order by tgname";

}  // namespace

void TestTeamRole::initTestCase()
{
    m_server = std::make_unique<PgTestServer>();
    QVERIFY2(m_server->isValid(), qPrintable(m_server->errorText()));
    RecordStore cluster;
    QVERIFY(cluster.openServer(m_server->connectionString()));
    QVERIFY(cluster.execute("create database team"));
    QVERIFY(cluster.execute("create database made_by_program"));

    QVERIFY(m_admin.openServer(m_server->connectionString("team")));
    const QStringList script = statements(readText(sourceFile("docs/team-database.sql")));
    QCOMPARE(script.size(), 54);
    for (const QString& statement : script)
        QVERIFY2(m_admin.execute(statement), qPrintable(statement + "\n" + m_admin.lastError()));
    // Each recruiter logs in with a role of their own in the team's role.
    QVERIFY(m_admin.execute("create role zhang login in role tarsin_team"));
    QVERIFY(m_admin.execute("create role zhao login in role tarsin_viewer"));
    QVERIFY(m_admin.execute("create role wang login in role tarsin_admin"));
}

void TestTeamRole::readmeShowsTheSql()
{
    const QString readme = readText(sourceFile("README.md"));
    const QString script = readText(sourceFile("docs/team-database.sql"));
    QVERIFY(!script.isEmpty());
    QCOMPARE(readme.count("```sql\n" + script + "```"), 2);  // the Chinese and the English part
}

// The role belongs to the whole server, and it exists once the first database
// is set up: the same script makes a second team database without failing on it.
void TestTeamRole::scriptRunsAgainForSecondDatabase()
{
    RecordStore cluster;
    QVERIFY(cluster.openServer(m_server->connectionString()));
    QVERIFY(cluster.execute("create database second_team"));
    RecordStore second;
    QVERIFY(second.openServer(m_server->connectionString("second_team")));
    for (const QString& statement : statements(readText(sourceFile("docs/team-database.sql"))))
        QVERIFY2(second.execute(statement), qPrintable(statement + "\n" + second.lastError()));
    QCOMPARE(answers(second, "select count(*) from pg_roles where rolname = 'tarsin_team'"), QStringList{"1"});
    QCOMPARE(answers(second, "select count(*) from pg_roles where rolname in ('tarsin_viewer', 'tarsin_admin')"),
             QStringList{"2"});
    QCOMPARE(answers(second, "select has_table_privilege('tarsin_viewer', 'main_qvzt_com', 'SELECT')"),
             QStringList{"t"});
    QCOMPARE(answers(second, "select has_table_privilege('tarsin_team', 'main_qvzt_com', 'INSERT')"),
             QStringList{"t"});
    for (const QString& sql : {columnsSql, indexesSql, triggersSql})
        QCOMPARE(answers(second, sql), answers(m_admin, sql));
}

void TestTeamRole::sameTablesAsTheProgramMakes()
{
    RecordStore program;
    QVERIFY(program.openServer(m_server->connectionString("made_by_program")));
    QCOMPARE(TeamDatabase::prepare(program), TeamDatabase::Prepared::Ready);
    for (const QString& sql : {columnsSql, indexesSql, triggersSql, functionsSql}) {
        const QStringList made = answers(program, sql);
        QVERIFY(!made.isEmpty());
        QCOMPARE(answers(m_admin, sql), made);
    }
}

void TestTeamRole::recruiterRunsTheProgram()
{
    RecordStore db;
    QVERIFY2(db.openServer(recruiter()), qPrintable(db.lastError()));
    // The tables are there: the start creates nothing and goes on.
    QCOMPARE(TeamDatabase::prepare(db), TeamDatabase::Prepared::Ready);

    Record values{0, "2024-03-05", "主体", "邀约", "张三", "138", "面试", "否", "", "否"};
    // New ids come from the identity sequence without any right on it.
    QCOMPARE(RecordSave::save(db, EditorMode::Add, 0, values), RecordSave::Outcome::Saved);
    QCOMPARE(RecordSave::save(db, EditorMode::Add, 0, values), RecordSave::Outcome::Duplicate);
    QCOMPARE(RecordStatements::countApplicant(db, "张三", "138"), 1);
    const qint64 id = recordRows(db).first().first().toLongLong();
    values.yndg = "是";
    QCOMPARE(RecordSave::save(db, EditorMode::Change, id, values), RecordSave::Outcome::Saved);
    QCOMPARE(recordRows(db).first().at(7), QStringLiteral("是"));

    ValueListTable lists(db);
    QVERIFY(lists.write("主体", u"甲\r\n乙"));
    QVERIFY(lists.write("主体", u"甲\r\n乙\r\n丙"));
    QCOMPARE(lists.read("主体"), QStringLiteral("甲\r\n乙\r\n丙"));

    QTemporaryDir folder;
    QVERIFY2(db.backupTo(folder.filePath("b.qvzt")), qPrintable(db.lastError()));

    QVERIFY(db.execute("delete from main_qvzt_com where id = ?", {id}));
    QCOMPARE(recordRows(db), QList<QStringList>());
    // The recruiter reads the record's history, written under the login role.
    QCOMPARE(
        answers(db, QStringLiteral("select who, how, kind from tarsin_history where record = %1 order by id").arg(id)),
        (QStringList{"zhang|其他|added", "zhang|其他|changed", "zhang|其他|deleted"}));
    // The deleted record waits in the bin; the recruiter restores it through
    // the owner's function, purges, and may not erase.
    const QList<RecycleBin::Entry> bin = RecycleBin::entries(db);
    QCOMPARE(bin.size(), 1);
    QCOMPARE(bin.first().deletedBy, QStringLiteral("zhang"));
    QCOMPARE(bin.first().record.id, id);
    QCOMPARE(RecycleBin::restore(db, bin.first()), RecycleBin::Restored::Restored);
    QCOMPARE(recordRows(db).first().first().toLongLong(), id);
    QCOMPARE(recordRows(db).first().at(7), QStringLiteral("是"));
    QVERIFY(db.execute("delete from main_qvzt_com where id = ?", {id}));
    QCOMPARE(RecycleBin::purgeExpired(db), 0);
    const qint64 change = RecycleBin::entries(db).first().change;
    QVERIFY(!RecycleBin::erase(db, change));
    QCOMPARE(RecycleBin::entries(db).size(), 1);
    RecordStore admin;
    QVERIFY(admin.openServer(m_server->connectionString("team") + " user=wang"));
    QVERIFY2(RecycleBin::erase(admin, change), qPrintable(admin.lastError()));
    QCOMPARE(RecycleBin::entries(db), QList<RecycleBin::Entry>());
    QVERIFY(db.execute("delete from tarsin_value_lists"));
}

void TestTeamRole::recruiterCannotDoMore_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("create a table") << "create table other (a int)";
    QTest::newRow("drop the records") << "drop table main_qvzt_com";
    QTest::newRow("empty the records at once") << "truncate main_qvzt_com";
    QTest::newRow("change the table") << "alter table main_qvzt_com add column x int";
    QTest::newRow("create an index") << "create index other on main_qvzt_com (bs)";
    QTest::newRow("drop the value lists") << "drop table tarsin_value_lists";
    QTest::newRow("move the numbering") << "select setval(pg_get_serial_sequence('main_qvzt_com', 'id'), 100)";
    QTest::newRow("drop the notice") << "drop trigger tarsin_records_changed on main_qvzt_com";
    QTest::newRow("create a function") << "create function f() returns int language sql as 'select 1'";
    // The history: read only, and no way around its trigger.
    QTest::newRow("change a history row") << "update tarsin_history set who = 'x'";
    QTest::newRow("change a field's history") << "update tarsin_history_fields set old = 'x'";
    QTest::newRow("delete the history") << "delete from tarsin_history";
    QTest::newRow("delete a field's history") << "delete from tarsin_history_fields";
    QTest::newRow("empty the history") << "truncate tarsin_history";
    QTest::newRow("empty the fields' history") << "truncate tarsin_history_fields";
    QTest::newRow("drop the history") << "drop table tarsin_history";
    QTest::newRow("change the history's table") << "alter table tarsin_history add column x int";
    QTest::newRow("give the history away") << "alter table tarsin_history owner to zhang";
    QTest::newRow("turn the history's own checks off") << "alter table tarsin_history_fields disable trigger all";
    QTest::newRow("write history by hand")
        << "insert into tarsin_history (record, at, who, how, kind) values (1, now(), 'x', 'x', 'added')";
    QTest::newRow("turn the history off") << "alter table main_qvzt_com disable trigger tarsin_records_history";
    QTest::newRow("turn every trigger off") << "set session_replication_role = replica";
    QTest::newRow("turn the records' triggers off") << "alter table main_qvzt_com disable trigger all";
    QTest::newRow("turn the records' own triggers off") << "alter table main_qvzt_com disable trigger user";
    QTest::newRow("rename the history's trigger")
        << "alter trigger tarsin_records_history on main_qvzt_com rename to other";
    QTest::newRow("drop the history's function") << "drop function tarsin_records_history() cascade";
    QTest::newRow("add a trigger of one's own") << "create trigger other before delete on main_qvzt_com "
                                                   "for each row execute function tarsin_records_history()";
    QTest::newRow("act as the owner") << "set role " + PgTestServer::superuserName();
    QTest::newRow("act as someone else") << "set session authorization wang";
    QTest::newRow("drop the history's trigger") << "drop trigger tarsin_records_history on main_qvzt_com";
    QTest::newRow("replace the history's function")
        << "create or replace function tarsin_records_history() returns trigger language plpgsql as "
           "$$begin return null; end$$";
    // The recycle bin: read only, changed through the owner's functions alone.
    QTest::newRow("take an entry out of the bin") << "delete from tarsin_history_bin";
    QTest::newRow("empty the bin") << "truncate tarsin_history_bin";
    QTest::newRow("put an entry in the bin by hand") << "insert into tarsin_history_bin values (1, 1)";
    QTest::newRow("point an entry elsewhere") << "update tarsin_history_bin set record = 2";
    QTest::newRow("change the bin's days") << "update tarsin_history_bin_days set days = 1";
    QTest::newRow("delete the bin's days") << "delete from tarsin_history_bin_days";
    QTest::newRow("empty the bin's days") << "truncate tarsin_history_bin_days";
    QTest::newRow("drop the bin") << "drop table tarsin_history_bin";
    QTest::newRow("turn the bin's own checks off") << "alter table tarsin_history_bin disable trigger all";
    QTest::newRow("erase from the bin, not being owner") << "select tarsin_bin_erase(1)";
    QTest::newRow("erase a person, not being administrator") << "select tarsin_person_erase('{1}', '{1}')";
    QTest::newRow("replace the erasure")
        << "create or replace function tarsin_person_erase(records bigint[], entries bigint[]) returns bigint "
           "language sql as 'select 0::bigint'";
    QTest::newRow("replace the purge")
        << "create or replace function tarsin_bin_purge() returns bigint language sql as 'select 0::bigint'";
    // 清理过期信息: the administrators' alone.
    QTest::newRow("clean expired records") << "select tarsin_clean_expired('2100-01-01', 1, 1000000)";
    QTest::newRow("clean deleted records' history") << "select tarsin_clean_expired_deleted('2100-01-01')";
    QTest::newRow("replace the cleaning")
        << "create or replace function tarsin_clean_expired(before text, from_id bigint, to_id bigint) "
           "returns bigint language sql as 'select 0::bigint'";
    QTest::newRow("turn the settings' guard off")
        << "alter table tarsin_value_lists disable trigger tarsin_settings_guarded";
    QTest::newRow("drop the settings' guard") << "drop trigger tarsin_settings_guarded on tarsin_value_lists";
    QTest::newRow("replace the guard's function")
        << "create or replace function tarsin_settings_guarded() returns trigger language plpgsql as "
           "$$begin return new; end$$";
}

void TestTeamRole::recruiterCannotDoMore()
{
    QFETCH(QString, sql);
    const QStringList added =
        answers(m_admin, "insert into main_qvzt_com (yps, tel) values ('张三', '138') returning id");
    QCOMPARE(added.size(), 1);
    const qint64 id = added.first().toLongLong();
    QVERIFY(m_admin.execute("delete from main_qvzt_com where id = ?", {id}));
    QVERIFY(m_admin.execute("insert into main_qvzt_com (id, yps, tel) values (?, '张三', '138')", {id}));
    const QStringList history = historyOf(m_admin, id);
    QCOMPARE(history.size(), 6);  // added, deleted, added again: two fields each
    const QList<RecycleBin::Entry> bin = RecycleBin::entries(m_admin);
    QCOMPARE(bin.size(), 1);

    RecordStore db;
    QVERIFY(db.openServer(recruiter()));
    QVERIFY(!db.execute(sql));
    QVERIFY2(db.lastError().contains("permission denied") || db.lastError().contains("must be owner"),
             qPrintable(db.lastError()));
    // The history and the bin as they were, and the same session's next change
    // recorded under the recruiter's name.
    QCOMPARE(historyOf(m_admin, id), history);
    QCOMPARE(RecycleBin::entries(m_admin), bin);
    QVERIFY2(db.execute("update main_qvzt_com set bs = '备注' where id = ?", {id}), qPrintable(db.lastError()));
    const QStringList after = historyOf(m_admin, id);
    QCOMPARE(after.size(), history.size() + 1);
    const QStringList newest = after.first().split('|');
    QCOMPARE(newest.mid(2, 5), (QStringList{"zhang", "其他", "bs", "", "备注"}));
    QVERIFY(m_admin.execute("delete from main_qvzt_com where id = ?", {id}));
    for (const RecycleBin::Entry& entry : RecycleBin::entries(m_admin))
        QVERIFY(RecycleBin::erase(m_admin, entry.change));
}

void TestTeamRole::recruiterCannotMoveIn()
{
    // Moving a file in sets the numbering, which only the administrator may.
    QTemporaryDir folder;
    RecordStore source;
    QVERIFY(source.open(folder.filePath("hrdate.qvzt"), true));
    QVERIFY(source.execute(DatabaseFile::createTableStatement));
    QVERIFY(source.execute("insert into main_qvzt_com (id, yps) values (7, '张三')"));
    source.close();

    RecordStore db;
    QVERIFY(db.openServer(recruiter()));
    TeamMoveIn moveIn(db);
    QCOMPARE(moveIn.run(folder.filePath("hrdate.qvzt")), TeamMoveIn::Outcome::Failed);
    QVERIFY2(moveIn.lastError().contains("permission denied"), qPrintable(moveIn.lastError()));
    QCOMPARE(recordRows(db), QList<QStringList>());
}

namespace {

// What databases set up by older programs hold: one trigger for every kind of
// write, whose notices name nothing.
const char* const olderNotices[] = {
    "create function tarsin_records_changed() returns trigger language plpgsql as "
    "$$begin perform pg_notify('tarsin_records_changed', ''); return null; end$$",
    "create trigger tarsin_records_changed after insert or update or delete or truncate "
    "on main_qvzt_com for each statement execute function tarsin_records_changed()",
};

// The history's function of the older SQL: a row of tarsin_history_fields per
// field, no fields column.
const char olderHistoryFunction[] =
    "CREATE OR REPLACE FUNCTION tarsin_records_history() RETURNS trigger LANGUAGE plpgsql "
    "SECURITY DEFINER SET search_path FROM CURRENT AS $$ "
    "DECLARE change_id bigint; BEGIN "
    "IF tg_op = 'UPDATE' AND old IS NOT DISTINCT FROM new THEN RETURN NULL; END IF; "
    "INSERT INTO tarsin_history (record, at, who, how, kind) VALUES ("
    "CASE WHEN tg_op = 'DELETE' THEN old.id ELSE new.id END, now(), session_user, "
    "coalesce(nullif(current_setting('tarsin.command', true), ''), '其他'), "
    "CASE tg_op WHEN 'INSERT' THEN 'added' WHEN 'UPDATE' THEN 'changed' ELSE 'deleted' END) "
    "RETURNING id INTO change_id; "
    "INSERT INTO tarsin_history_fields (change, field, old, new) "
    "SELECT change_id, coalesce(n.key, o.key), o.value, n.value "
    "FROM jsonb_each_text(CASE WHEN tg_op = 'DELETE' THEN NULL ELSE to_jsonb(new) END) n "
    "FULL JOIN jsonb_each_text(CASE WHEN tg_op = 'INSERT' THEN NULL ELSE to_jsonb(old) END) o ON o.key = n.key "
    "WHERE coalesce(n.key, o.key) <> 'id' AND o.value IS DISTINCT FROM n.value; "
    "IF tg_op = 'DELETE' THEN INSERT INTO tarsin_history_bin (change, record) VALUES (change_id, old.id); END IF; "
    "RETURN NULL; END$$";

// One record's history as 修改历史 reads it: "kind-less" lines of change, field, old>new.
QStringList historyLines(RecordStore& db, qint64 id)
{
    const RecordHistory::Read read = RecordHistory::read(db, id);
    if (!read.ok)
        return {"<not read>"};
    QStringList lines;
    for (const RecordHistory::Line& line : read.lines)
        lines << QString("%1 %2 %3>%4")
                     .arg(line.how, QLatin1StringView(RecordTable::column(line.field)), line.old, line.now);
    return lines;
}

}  // namespace

void TestTeamRole::olderNoticesReplacedByTheOwner_data()
{
    QTest::addColumn<bool>("owner");
    QTest::newRow("started by the owner") << true;
    QTest::newRow("started by a recruiter") << false;
}

void TestTeamRole::olderNoticesReplacedByTheOwner()
{
    QFETCH(bool, owner);
    const QString database = owner ? "older_owner" : "older_recruiter";
    RecordStore admin;
    QVERIFY(openNewDatabase(database, admin));
    const QStringList script = statements(readText(sourceFile("docs/team-database.sql")));
    for (const QString& statement : script) {
        // The older setup: the same tables and role, the older notices, no date
        // index and no indexes of the sorted orders.
        if (statement.contains("tarsin_records_") || statement.startsWith("CREATE ROLE") ||
            statement.contains("main_qvzt_com_addtime") || statement.contains("main_qvzt_com_month") ||
            statement.contains("main_qvzt_com_weekday") || statement.contains("main_qvzt_com_date_order"))
            continue;
        QVERIFY2(admin.execute(statement), qPrintable(statement + "\n" + admin.lastError()));
    }
    for (const char* statement : olderNotices)
        QVERIFY2(admin.execute(statement), qPrintable(admin.lastError()));
    const QStringList older = answers(admin, triggersSql);
    const QStringList olderIndexes = answers(admin, indexesSql);

    RecordStore program;
    const QString connection = m_server->connectionString(database) + (owner ? "" : " user=zhang");
    QVERIFY2(program.openServer(connection), qPrintable(program.lastError()));
    QCOMPARE(TeamDatabase::prepare(program), TeamDatabase::Prepared::Ready);
    // The owner's start leaves the notices the administrator's SQL makes today;
    // a recruiter's leaves the older ones, whose notices read as "everything".
    QCOMPARE(answers(admin, triggersSql), owner ? answers(m_admin, triggersSql) : older);
    // Likewise the date index and the sort indexes: the owner's start adds them, a recruiter's cannot.
    QCOMPARE(answers(admin, indexesSql), owner ? answers(m_admin, indexesSql) : olderIndexes);
    QVERIFY2(program.execute("insert into main_qvzt_com (yps) values ('张三')"), qPrintable(program.lastError()));
    QVERIFY(program.execute("update main_qvzt_com set bs = '备注'"));
    QVERIFY(program.execute("delete from main_qvzt_com"));
}

void TestTeamRole::fieldRowsMovedByTheOwnersStart_data()
{
    olderNoticesReplacedByTheOwner_data();
}

// A database whose history the older SQL keeps, a row per field: the program
// reads it as it is; the owner's start moves the rows into their changes (and
// the trigger writes the new form from then on), a recruiter's leaves it.
void TestTeamRole::fieldRowsMovedByTheOwnersStart()
{
    QFETCH(bool, owner);
    const QString database = owner ? "field_rows_owner" : "field_rows_recruiter";
    RecordStore admin;
    QVERIFY(openNewDatabase(database, admin));
    for (const QString& statement : statements(readText(sourceFile("docs/team-database.sql")))) {
        if (statement.contains("ADD COLUMN IF NOT EXISTS fields") ||
            statement.startsWith("DELETE FROM tarsin_history_fields") ||
            statement.startsWith("UPDATE tarsin_history h"))
            continue;
        const QString older = statement.startsWith("CREATE OR REPLACE FUNCTION tarsin_records_history")
                                  ? olderHistoryFunction
                                  : statement;
        QVERIFY2(admin.execute(older), qPrintable(older + "\n" + admin.lastError()));
    }
    QVERIFY(admin.execute("select set_config('tarsin.command', '保存', false)"));
    QVERIFY(admin.execute("insert into main_qvzt_com (addtime, yps, tel) values ('2024-03-05', '张三', '138')"));
    QVERIFY(admin.execute("update main_qvzt_com set addtime = '2024-03-08', bs = '改期'"));
    QVERIFY(admin.execute("insert into main_qvzt_com (yps, tel) values ('李四', '139')"));
    QVERIFY(admin.execute("delete from main_qvzt_com where yps = '李四'"));
    const qint64 id = answers(admin, "select id from main_qvzt_com").value(0).toLongLong();
    const QStringList history = {"保存 addtime 2024-03-05>2024-03-08", "保存 bs >改期", "保存 addtime >2024-03-05",
                                 "保存 yps >张三", "保存 tel >138"};
    QCOMPARE(answers(admin, "select count(*) > 0 from tarsin_history_fields"), QStringList{"t"});

    RecordStore program;
    const QString connection = m_server->connectionString(database) + (owner ? "" : " user=zhang");
    QVERIFY2(program.openServer(connection), qPrintable(program.lastError()));
    // Read before any start has moved a row.
    QCOMPARE(historyLines(program, id), history);
    QCOMPARE(TeamDatabase::prepare(program), TeamDatabase::Prepared::Ready);
    QCOMPARE(historyLines(program, id), history);
    const QList<RecycleBin::Entry> bin = RecycleBin::entries(program);
    QCOMPARE(bin.size(), 1);
    QCOMPARE(bin.at(0).record.yps, QString("李四"));
    QCOMPARE(answers(admin, "select count(*) from tarsin_history_fields"), QStringList{owner ? "0" : "9"});
    QCOMPARE(answers(admin,
                     "select count(*) from information_schema.columns where table_name = 'tarsin_history' "
                     "and column_name = 'fields'"),
             QStringList{owner ? "1" : "0"});
    // The next change is recorded in the form the start left.
    QVERIFY(program.execute("update main_qvzt_com set bs = '到岗'"));
    QCOMPARE(historyLines(program, id).first(), QString("其他 bs 改期>到岗"));
    QCOMPARE(answers(admin, "select count(*) from tarsin_history_fields"), QStringList{owner ? "0" : "10"});
    // The owner's restore function reads the moved values (the older one stays until then).
    if (owner) {
        QCOMPARE(RecycleBin::restore(program, bin.at(0)), RecycleBin::Restored::Restored);
        QCOMPARE(answers(admin, "select tel from main_qvzt_com where yps = '李四'"), QStringList{"139"});
    }
}

void TestTeamRole::binAddedByTheOwnersStart_data()
{
    olderNoticesReplacedByTheOwner_data();
}

// A database set up with the history but before the recycle bin gets the bin
// at its owner's start; a recruiter's start leaves it as it was and goes on.
void TestTeamRole::binAddedByTheOwnersStart()
{
    QFETCH(bool, owner);
    const QString database = owner ? "before_bin_owner" : "before_bin_recruiter";
    RecordStore admin;
    QVERIFY(openNewDatabase(database, admin));
    for (const QString& statement : statements(readText(sourceFile("docs/team-database.sql")))) {
        if (statement.contains("tarsin_history_bin") && !statement.contains("tarsin_records_history") &&
            !statement.startsWith("GRANT"))
            continue;
        QString older = statement;
        // The history's trigger as it was before the bin.
        older.remove(QRegularExpression("\\n    IF tg_op = 'DELETE' THEN INSERT INTO tarsin_history_bin[^\\n]*"));
        if (older.startsWith("GRANT"))
            older = older.remove(QRegularExpression(",\\s*tarsin_history_bin,\\s*tarsin_history_bin_days"));
        // What takes values out of the history and the bin came after the bin.
        if (older.contains("tarsin_bin_") || older.contains("tarsin_person_erase"))
            continue;
        QVERIFY2(admin.execute(older), qPrintable(older + "\n" + admin.lastError()));
    }
    QCOMPARE(answers(admin, "select to_regclass('tarsin_history_bin') is null"), QStringList{"t"});

    RecordStore program;
    const QString connection = m_server->connectionString(database) + (owner ? "" : " user=zhang");
    QVERIFY2(program.openServer(connection), qPrintable(program.lastError()));
    QCOMPARE(TeamDatabase::prepare(program), TeamDatabase::Prepared::Ready);
    QCOMPARE(RecycleBin::purgeExpired(program), 0);
    QVERIFY2(program.execute("insert into main_qvzt_com (yps) values ('张三')"), qPrintable(program.lastError()));
    QVERIFY(program.execute("delete from main_qvzt_com"));
    bool ok = false;
    QCOMPARE(RecycleBin::entries(program, &ok).size(), owner ? 1 : 0);
    QCOMPARE(ok, owner);
}

void TestTeamRole::viewerGivenTheHistoryByTheOwnersStart_data()
{
    olderNoticesReplacedByTheOwner_data();
}

// A database set up when the read-only role read the records and the value
// lists alone: the owner's start lets it read the history and the bin too; a
// recruiter's start leaves it as it was.
void TestTeamRole::viewerGivenTheHistoryByTheOwnersStart()
{
    QFETCH(bool, owner);
    const QString database = owner ? "older_viewer_owner" : "older_viewer_recruiter";
    RecordStore admin;
    setUpOlderDatabase(database, "TO tarsin_viewer", admin);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(admin.execute("GRANT SELECT ON main_qvzt_com, tarsin_value_lists TO tarsin_viewer"));
    const QStringList added =
        answers(admin, "insert into main_qvzt_com (yps, tel) values ('张三', '138') returning id");
    QCOMPARE(added.size(), 1);
    QVERIFY(admin.execute("delete from main_qvzt_com"));

    RecordStore program;
    QVERIFY(program.openServer(m_server->connectionString(database) + (owner ? "" : " user=zhang")));
    QCOMPARE(TeamDatabase::prepare(program), TeamDatabase::Prepared::Ready);
    RecordStore viewer;
    QVERIFY(viewer.openServer(m_server->connectionString(database) + " user=zhao"));
    QCOMPARE(RecordHistory::read(viewer, added.first().toLongLong()).ok, owner);
    bool readable = false;
    QCOMPARE(RecycleBin::entries(viewer, &readable).size(), owner ? 1 : 0);
    QCOMPARE(readable, owner);
}

void TestTeamRole::viewerReadsEverything()
{
    QVERIFY(m_admin.execute("insert into main_qvzt_com (addtime, yps, tel) values ('2024-03-05', '张三', '138')"));
    QVERIFY(ValueListTable(m_admin).write("主体", u"甲"));
    PrivacySettings settings;
    settings.exports = true;
    ValueListTable adminLists(m_admin);
    QVERIFY(settings.write(adminLists));

    RecordStore viewer;
    QVERIFY2(viewer.openServer(asRole("zhao")), qPrintable(viewer.lastError()));
    // The start finds what the administrator made and goes on.
    QCOMPARE(TeamDatabase::prepare(viewer), TeamDatabase::Prepared::Ready);
    QCOMPARE(recordRows(viewer).size(), 1);
    ValueListTable lists(viewer);
    QCOMPARE(lists.read("主体"), QStringLiteral("甲"));
    bool readable = false;
    QCOMPARE(PrivacySettings::read(lists, &readable), settings);
    QVERIFY(readable);
    QTemporaryDir folder;
    QVERIFY2(viewer.backupTo(folder.filePath("b.qvzt")), qPrintable(viewer.lastError()));

    QVERIFY(m_admin.execute("delete from main_qvzt_com"));
    QVERIFY(m_admin.execute("delete from tarsin_value_lists"));
}

void TestTeamRole::viewerWritesNothing_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("add a record") << "insert into main_qvzt_com (yps) values ('张三')";
    QTest::newRow("change the records") << "update main_qvzt_com set bs = 'x'";
    QTest::newRow("delete the records") << "delete from main_qvzt_com";
    QTest::newRow("empty the records") << "truncate main_qvzt_com";
    QTest::newRow("add a value list") << "insert into tarsin_value_lists values ('主体', '甲')";
    QTest::newRow("change the value lists") << "update tarsin_value_lists set body = ''";
    QTest::newRow("delete the value lists") << "delete from tarsin_value_lists";
    QTest::newRow("save the settings") << "insert into tarsin_value_lists values ('个人信息保护', 'day_sheet=0')";
    QTest::newRow("turn the guard off") << "alter table tarsin_value_lists disable trigger tarsin_settings_guarded";
    QTest::newRow("create a table") << "create table other (a int)";
    QTest::newRow("change the history") << "update tarsin_history set who = 'x'";
    QTest::newRow("delete the history") << "delete from tarsin_history_fields";
    QTest::newRow("empty the history") << "truncate tarsin_history";
    QTest::newRow("turn the history off") << "alter table main_qvzt_com disable trigger tarsin_records_history";
    QTest::newRow("take an entry out of the bin") << "delete from tarsin_history_bin";
    QTest::newRow("restore from the bin") << "select tarsin_bin_restore(1)";
    QTest::newRow("purge the bin") << "select tarsin_bin_purge()";
    QTest::newRow("clean expired records") << "select tarsin_clean_expired('2100-01-01', 1, 1000000)";
    QTest::newRow("erase from the bin") << "select tarsin_bin_erase(1)";
    QTest::newRow("erase a person") << "select tarsin_person_erase('{1}', '{}')";
}

void TestTeamRole::viewerWritesNothing()
{
    QFETCH(QString, sql);
    QVERIFY(m_admin.execute("insert into main_qvzt_com (yps) values ('李四')"));
    QVERIFY(ValueListTable(m_admin).write("邀约者", u"乙"));
    const QList<QStringList> records = recordRows(m_admin);
    RecordStore viewer;
    QVERIFY(viewer.openServer(asRole("zhao")));
    // Sent by hand, not through the program: the server refuses it all the same.
    QVERIFY(!viewer.execute(sql));
    QVERIFY2(viewer.lastError().contains("permission denied") || viewer.lastError().contains("must be owner"),
             qPrintable(viewer.lastError()));
    QVERIFY(viewer.writeRefused() || viewer.lastError().contains("must be owner"));
    QCOMPARE(recordRows(m_admin), records);
    QCOMPARE(ValueListTable(m_admin).read("邀约者"), QStringLiteral("乙"));
    QCOMPARE(answers(m_admin, "select count(*) from tarsin_value_lists"), QStringList{"1"});
    QVERIFY(m_admin.execute("delete from main_qvzt_com"));
    QVERIFY(m_admin.execute("delete from tarsin_value_lists"));
}

void TestTeamRole::settingsChangedOnlyByAdministrators_data()
{
    QTest::addColumn<QString>("login");  // empty: the tables' owner
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("present");  // the settings' row is there before
    QTest::addColumn<bool>("allowed");
    const struct {
        const char* name;
        const char* login;
        bool allowed;
    } roles[] = {
        {"owner", "", true}, {"administrator", "wang", true}, {"recruiter", "zhang", false}, {"viewer", "zhao", false}};
    const struct {
        const char* name;
        const char* sql;
        bool present;
    } writes[] = {
        {"saves them",
         "insert into tarsin_value_lists values ('个人信息保护', 'day_sheet=0') "
         "on conflict (name) do update set body = excluded.body",
         true},
        {"saves them first", "insert into tarsin_value_lists values ('个人信息保护', 'day_sheet=0')", false},
        {"changes them", "update tarsin_value_lists set body = 'day_sheet=0' where name = '个人信息保护'", true},
        {"deletes them", "delete from tarsin_value_lists where name = '个人信息保护'", true},
        {"renames them away", "update tarsin_value_lists set name = '旧设置' where name = '个人信息保护'", true},
        {"renames a list onto them", "update tarsin_value_lists set name = '个人信息保护' where name = '主体'", false},
    };
    for (const auto& role : roles) {
        for (const auto& write : writes)
            QTest::newRow(qPrintable(QString::fromUtf8(role.name) + " " + write.name))
                << QString::fromUtf8(role.login) << QString::fromUtf8(write.sql) << write.present << role.allowed;
    }
}

void TestTeamRole::settingsChangedOnlyByAdministrators()
{
    QFETCH(QString, login);
    QFETCH(QString, sql);
    QFETCH(bool, present);
    QFETCH(bool, allowed);
    QVERIFY(m_admin.execute("delete from tarsin_value_lists"));
    // Made by the owner; the guard lets the owner through.
    QVERIFY(m_admin.execute("insert into tarsin_value_lists values ('主体', '甲')"));
    if (present)
        QVERIFY(m_admin.execute("insert into tarsin_value_lists values ('个人信息保护', 'day_sheet=1')"));
    const QString before = "select name || '=' || body from tarsin_value_lists order by name";
    const QStringList stored = answers(m_admin, before);

    RecordStore db;
    QVERIFY2(db.openServer(asRole(login)), qPrintable(db.lastError()));
    QCOMPARE(db.execute(sql), allowed);
    if (allowed) {
        QVERIFY(answers(m_admin, before) != stored);
    } else {
        QVERIFY2(db.lastError().contains("permission denied"), qPrintable(db.lastError()));
        QVERIFY(db.writeRefused());
        QCOMPARE(answers(m_admin, before), stored);
    }
    // The other lists stay every writer's.
    if (login != "zhao")
        QVERIFY2(db.execute("update tarsin_value_lists set body = '乙' where name = '邀约者'"),
                 qPrintable(db.lastError()));
    QVERIFY(m_admin.execute("delete from tarsin_value_lists"));
}

void TestTeamRole::setUpOlderDatabase(const QString& name, const QString& leftOut, RecordStore& owner)
{
    RecordStore cluster;
    QVERIFY(cluster.openServer(m_server->connectionString()));
    QVERIFY(cluster.execute("create database " + name));
    QVERIFY(owner.openServer(m_server->connectionString(name)));
    for (const QString& statement : statements(readText(sourceFile("docs/team-database.sql")))) {
        if (statement.contains(leftOut))
            continue;
        QVERIFY2(owner.execute(statement), qPrintable(statement + "\n" + owner.lastError()));
    }
}

// A database set up by the older SQL, without the guard: the owner's start adds
// it, as it adds the newer notices.
void TestTeamRole::settingsGuardMadeByTheOwnersStart()
{
    RecordStore owner;
    setUpOlderDatabase("older_lists", "tarsin_settings_guarded", owner);
    if (QTest::currentTestFailed())
        return;
    const QString recruiterThere = m_server->connectionString("older_lists") + " user=zhang";
    {
        RecordStore recruiter;
        QVERIFY(recruiter.openServer(recruiterThere));
        QCOMPARE(TeamDatabase::prepare(recruiter), TeamDatabase::Prepared::Ready);
        // Nobody guards the row yet; the recruiter's start cannot add the guard.
        QVERIFY(recruiter.execute("insert into tarsin_value_lists values ('个人信息保护', 'day_sheet=0')"));
        QVERIFY(owner.execute("delete from tarsin_value_lists"));
    }
    QCOMPARE(TeamDatabase::prepare(owner), TeamDatabase::Prepared::Ready);
    QCOMPARE(answers(owner, triggersSql), answers(m_admin, triggersSql));
    RecordStore recruiter;
    QVERIFY(recruiter.openServer(recruiterThere));
    QVERIFY(!recruiter.execute("insert into tarsin_value_lists values ('个人信息保护', 'day_sheet=0')"));
    QVERIFY2(recruiter.lastError().contains("permission denied"), qPrintable(recruiter.lastError()));
}

void TestTeamRole::eachRoleKnowsItsRights_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("writes");
    QTest::addColumn<bool>("administers");
    QTest::newRow("owner") << "" << true << true;
    QTest::newRow("administrator") << "wang" << true << true;
    QTest::newRow("recruiter") << "zhang" << true << false;
    QTest::newRow("viewer") << "zhao" << false << false;
}

void TestTeamRole::eachRoleKnowsItsRights()
{
    QFETCH(QString, login);
    QFETCH(bool, writes);
    QFETCH(bool, administers);
    RecordStore db;
    QVERIFY(db.openServer(asRole(login)));
    const AccountRights rights = db.accountRights();
    QCOMPARE(rights.writesRecords, writes);
    QCOMPARE(rights.administers, administers);
    // Asked once: the answer stays while the connection comes and goes.
    QCOMPARE(db.accountRights(), rights);
    // The embedded file may do everything.
    QTemporaryDir folder;
    RecordStore file;
    QVERIFY(file.open(folder.filePath("hrdate.qvzt"), true));
    QCOMPARE(file.accountRights(), AccountRights());
}

// Every role adds to the access record through its function, and only the
// administrators read it; nobody writes the table by hand.
void TestTeamRole::accessRecordRights_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("reads");
    QTest::newRow("viewer") << "zhao" << false;
    QTest::newRow("recruiter") << "zhang" << false;
    QTest::newRow("administrator") << "wang" << true;
}

void TestTeamRole::accessRecordRights()
{
    QFETCH(QString, login);
    QFETCH(bool, reads);
    QVERIFY(m_admin.execute("truncate tarsin_access"));
    RecordStore db;
    QVERIFY(db.openServer(asRole(login)));
    QVERIFY2(db.addAccessEntry("导出当前的信息", 7), qPrintable(db.lastError()));
    db.access().add("备份数据库", 3);
    db.access().waitForDone();
    QCOMPARE(db.access().failedCount(), 0);
    // Who is the login role and when the server's clock, whatever the caller says.
    QCOMPARE(answers(m_admin, "select who, command, records, now() - at < interval '1 minute' from tarsin_access "
                              "order by id"),
             (QStringList{login + "|导出当前的信息|7|t", login + "|备份数据库|3|t"}));

    bool readable = false;
    const QList<AccessRecord::Entry> entries = AccessRecord::read(db, &readable);
    QCOMPARE(readable, reads);
    if (reads) {
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.first().command, QString("备份数据库"));  // newest first
        QCOMPARE(entries.first().who, login);
    } else {
        QVERIFY(entries.isEmpty());
    }
    for (const QString& sql : {QString("insert into tarsin_access (at, who, command, records) "
                                       "values (now(), 'someone', '导出当前的信息', 1)"),
                               QString("update tarsin_access set who = 'someone'"),
                               QString("delete from tarsin_access"), QString("truncate tarsin_access"),
                               QString("alter function tarsin_access_add(text, bigint) security invoker")}) {
        QVERIFY2(!db.execute(sql), qPrintable(sql));
        QVERIFY2(db.lastError().contains("permission denied") || db.lastError().contains("must be owner"),
                 qPrintable(db.lastError()));
    }
    QCOMPARE(answers(m_admin, "select count(*) from tarsin_access"), QStringList{"2"});
}

// A database set up before the access record gets it at its owner's start,
// not at a recruiter's.
void TestTeamRole::accessRecordMadeByTheOwnersStart()
{
    RecordStore owner;
    setUpOlderDatabase("older_access", "tarsin_access", owner);
    if (QTest::currentTestFailed())
        return;
    const QString recruiterThere = m_server->connectionString("older_access") + " user=zhang";
    {
        RecordStore recruiter;
        QVERIFY(recruiter.openServer(recruiterThere));
        QCOMPARE(TeamDatabase::prepare(recruiter), TeamDatabase::Prepared::Ready);
        QCOMPARE(answers(owner, "select to_regclass('tarsin_access') is null"), QStringList{"t"});
        QVERIFY(!recruiter.addAccessEntry("备份数据库", 1));
    }
    QCOMPARE(TeamDatabase::prepare(owner), TeamDatabase::Prepared::Ready);
    QCOMPARE(answers(owner, columnsSql), answers(m_admin, columnsSql));
    RecordStore recruiter;
    QVERIFY(recruiter.openServer(recruiterThere));
    QVERIFY2(recruiter.addAccessEntry("备份数据库", 1), qPrintable(recruiter.lastError()));
    QVERIFY(!recruiter.query("select * from tarsin_access").start());
    QCOMPARE(answers(owner, "select who from tarsin_access"), QStringList{"zhang"});
}

// A person's data is erased through the owner's function by the owner and the
// administrators alone; a recruiter's and a viewer's erasure changes nothing.
void TestTeamRole::personErasedOnlyByAdministrators_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("erases");
    QTest::newRow("owner") << "" << true;
    QTest::newRow("administrator") << "wang" << true;
    QTest::newRow("recruiter") << "zhang" << false;
    QTest::newRow("viewer") << "zhao" << false;
}

void TestTeamRole::personErasedOnlyByAdministrators()
{
    QFETCH(QString, login);
    QFETCH(bool, erases);
    // The shared database holds other cases' history: this case's begins here.
    const QString firstChange = answers(m_admin, "select coalesce(max(id), 0) from tarsin_history").value(0);
    QVERIFY(
        m_admin.execute("insert into main_qvzt_com (addtime, yps, tel) values ('2024-03-05', '张三', '138 0013 8000'), "
                        "('2024-03-06', '张三', '13800138000'), ('2024-03-07', '李四', '13900000000')"));
    QVERIFY(m_admin.execute("delete from main_qvzt_com where yps = '张三' and addtime = '2024-03-06'"));
    const QString binCount = "select count(*) from tarsin_history_bin";
    const QString fieldRows = historyFieldRows(m_admin.dialect());
    const QString fieldsCount = "select count(*) from " + fieldRows + " f";
    const QStringList binBefore = answers(m_admin, binCount);
    const QStringList fieldsBefore = answers(m_admin, fieldsCount);
    const QStringList changesBefore = answers(m_admin, "select coalesce(max(id), 0) from tarsin_history");
    RecordStore db;
    QVERIFY(db.openServer(asRole(login)));
    QCOMPARE(db.accountRights().administers, erases);
    const PersonRecords::Found person = PersonRecords::find(db, {"张三", "13800138000"});
    QVERIFY(person.ok);
    QVERIFY(person.binRead);
    QCOMPARE(person.count(), 2);
    QCOMPARE(PersonRecords::erase(db, person), erases ? 2 : -1);
    if (erases) {
        QCOMPARE(answers(m_admin, "select count(*) from main_qvzt_com where yps = '张三'"), QStringList{"0"});
        QCOMPARE(answers(m_admin, binCount).value(0).toInt(), binBefore.value(0).toInt() - 1);
        QCOMPARE(answers(m_admin, "select count(*) from " + fieldRows +
                                      " f where (old like '张三%' or new like "
                                      "'张三%' or old like '138%' or new like '138%') and change > " +
                                      firstChange),
                 QStringList{"0"});
        QCOMPARE(
            answers(m_admin, "select count(*) from " + fieldRows + " f where new = '李四' and change > " + firstChange),
            QStringList{"1"});
        const QString who = login.isEmpty() ? answers(m_admin, "select current_user").value(0) : login;
        QCOMPARE(answers(m_admin, "select h.who, h.kind, count(f.change) from tarsin_history h left join " + fieldRows +
                                      " f on f.change = h.id where h.how = '删除个人信息' and h.id > " +
                                      changesBefore.value(0) + " group by h.id order by h.id"),
                 (QStringList{who + "|erased|0", who + "|deleted|0"}));
    } else {
        QVERIFY2(db.lastError().contains("permission denied"), qPrintable(db.lastError()));
        QCOMPARE(answers(m_admin, "select count(*) from main_qvzt_com where yps = '张三'"), QStringList{"1"});
        QCOMPARE(answers(m_admin, binCount), binBefore);
        QCOMPARE(answers(m_admin, fieldsCount), fieldsBefore);
    }
    // Taken out for good, so that the bin holds nothing of this case for the next.
    for (const QString& name : {"张三", "李四"})
        QVERIFY(PersonRecords::erase(m_admin, PersonRecords::find(m_admin, {name, ""})) >= 0);
    QCOMPARE(answers(m_admin, "select count(*) from main_qvzt_com"), QStringList{"0"});
}

// A database set up before the erasure gets its function at the owner's
// start, not at a recruiter's; the administrators may erase there from then on.
void TestTeamRole::personErasureMadeByTheOwnersStart()
{
    RecordStore owner;
    setUpOlderDatabase("older_erasure", "tarsin_person_erase", owner);
    if (QTest::currentTestFailed())
        return;
    const QString there = m_server->connectionString("older_erasure");
    {
        RecordStore recruiter;
        QVERIFY(recruiter.openServer(there + " user=zhang"));
        QCOMPARE(TeamDatabase::prepare(recruiter), TeamDatabase::Prepared::Ready);
        QCOMPARE(answers(owner, "select to_regprocedure('tarsin_person_erase(bigint[], bigint[])') is null"),
                 QStringList{"t"});
    }
    QCOMPARE(TeamDatabase::prepare(owner), TeamDatabase::Prepared::Ready);
    QCOMPARE(answers(owner, functionsSql), answers(m_admin, functionsSql));
    QVERIFY(owner.execute("insert into main_qvzt_com (yps, tel) values ('张三', '138')"));
    RecordStore administrator;
    QVERIFY(administrator.openServer(there + " user=wang"));
    QCOMPARE(PersonRecords::erase(administrator, PersonRecords::find(administrator, {"张三", ""})), 1);
    QCOMPARE(answers(owner, "select count(*) from main_qvzt_com"), QStringList{"0"});
}

void TestTeamRole::cleaningRights_data()
{
    QTest::addColumn<QString>("login");  // empty: the tables' owner
    QTest::addColumn<bool>("cleans");
    QTest::newRow("owner") << QString() << true;
    QTest::newRow("administrator") << "wang" << true;
    QTest::newRow("recruiter") << "zhang" << false;
    QTest::newRow("viewer") << "zhao" << false;
}

// Only the owner and the administrators clean, through the owner's function;
// the history then names who cleaned, as 清理, without the old values.
void TestTeamRole::cleaningRights()
{
    QFETCH(QString, login);
    QFETCH(bool, cleans);
    QVERIFY(m_admin.execute("insert into main_qvzt_com (addtime, zt, yps, tel, bs) "
                            "values ('2001-02-03', '甲', '张过期', '13800000001', '旧备注'), "
                            "('2024-02-03', '甲', '李新', '13800000002', '新备注')"));
    auto cleanup = qScopeGuard([this] {
        m_admin.execute("delete from main_qvzt_com");
    });
    RecordStore db;
    QVERIFY(db.openServer(asRole(login)));
    const qint64 cleaned = ExpiredRecords::cleanRange(db, QDate(2020, 1, 1), 1, 1000000);
    QCOMPARE(cleaned, cleans ? 1 : -1);
    QCOMPARE(answers(m_admin, "select yps || '/' || tel || '/' || bs from main_qvzt_com order by addtime"),
             QStringList({cleans ? "（已清理）//" : "张过期/13800000001/旧备注", "李新/13800000002/新备注"}));
    const QString who = login.isEmpty() ? answers(m_admin, "select current_user").value(0) : login;
    QCOMPARE(answers(m_admin, "select h.who || ':' || count(f.old) from tarsin_history h left join " +
                                  historyFieldRows(m_admin.dialect()) +
                                  " f on f.change = h.id where h.how = '清理' "
                              "and h.record in (select id from main_qvzt_com) group by h.who"),
             cleans ? QStringList{who + ":0"} : QStringList());
    // No value of the cleaned record is left in its history.
    QCOMPARE(answers(m_admin, "select count(*) from " + historyFieldRows(m_admin.dialect()) +
                                  " f join tarsin_history h on h.id = f.change where h.record in (select id from main_qvzt_com) and (old in ('张过期', "
                              "'13800000001', '旧备注') or new in ('张过期', '13800000001', '旧备注'))"),
             QStringList{cleans ? "0" : "3"});
}

// A database set up before the cleaning gets its functions at its owner's
// start; a recruiter's start leaves it as it was.
void TestTeamRole::cleaningMadeByTheOwnersStart()
{
    RecordStore owner;
    setUpOlderDatabase("older_clean", "tarsin_clean_expired", owner);
    if (QTest::currentTestFailed())
        return;
    const QString sql = "select to_regprocedure('tarsin_clean_expired(text, bigint, bigint)') is not null";
    {
        RecordStore recruiter;
        QVERIFY(recruiter.openServer(m_server->connectionString("older_clean") + " user=zhang"));
        QCOMPARE(TeamDatabase::prepare(recruiter), TeamDatabase::Prepared::Ready);
        QCOMPARE(answers(owner, sql), QStringList{"f"});
    }
    QCOMPARE(TeamDatabase::prepare(owner), TeamDatabase::Prepared::Ready);
    QCOMPARE(answers(owner, sql), QStringList{"t"});
    QVERIFY(owner.execute("insert into main_qvzt_com (addtime, yps) values ('2001-02-03', '张过期')"));
    RecordStore administrator;
    QVERIFY(administrator.openServer(m_server->connectionString("older_clean") + " user=wang"));
    QCOMPARE(ExpiredRecords::cleanRange(administrator, QDate(2020, 1, 1), 1, 1000), 1);
    RecordStore recruiter;
    QVERIFY(recruiter.openServer(m_server->connectionString("older_clean") + " user=zhang"));
    QCOMPARE(ExpiredRecords::cleanRange(recruiter, QDate(2020, 1, 1), 1, 1000), -1);
}

QTEST_GUILESS_MAIN(TestTeamRole)
#include "tst_TeamRole.moc"
