#pragma once

#include <libpq-fe.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "store/RecordStore.h"
#include "store/TeamDatabase.h"

// For a private server with few connection slots: what a program does when
// none is free.
namespace FullServer {

// The team's tables made by admin (the superuser, who always finds a slot),
// and role a recruiter who may read and write them. Empty when it went well,
// else what failed.
inline QString prepare(RecordStore& admin, const QString& role)
{
    if (TeamDatabase::prepare(admin) != TeamDatabase::Prepared::Ready)
        return QStringLiteral("the team's tables were not made: ") + admin.lastError();
    const QStringList statements{
        QStringLiteral("create role ") + role + QStringLiteral(" login"),
        QStringLiteral("grant select, insert, update, delete on all tables in schema public to ") + role,
        QStringLiteral("grant usage on all sequences in schema public to ") + role,
    };
    for (const QString& statement : statements) {
        if (!admin.execute(statement))
            return statement + u'\n' + admin.lastError();
    }
    return {};
}

// Takes every slot that connection may still get, into blockers (the caller
// finishes them); the last try must be refused because the server is full.
// Empty when it went well, else what failed.
inline QString takeEverySlot(const QString& connection, int maxConnections, std::vector<PGconn*>& blockers)
{
    for (;;) {
        PGconn* blocker = PQconnectdb(connection.toUtf8().constData());
        if (PQstatus(blocker) != CONNECTION_OK) {
            const QByteArray why(PQerrorMessage(blocker));
            PQfinish(blocker);
            if (why.contains("too many clients") || why.contains("slots are reserved"))
                return {};
            return QString::fromUtf8(why);
        }
        blockers.push_back(blocker);
        if (blockers.size() >= size_t(maxConnections))
            return QStringLiteral("more connections than the server has slots");
    }
}

}  // namespace FullServer
