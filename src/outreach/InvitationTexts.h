#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The invitation texts ("复制邀约短信"): per entity (主体) a template with
// fields, and the interview's address and the number the applicant may call.
// Kept as one text beside the value lists, under the list name "邀约短信": a
// file of its own in the data folder, a row of the team's lists on the server.
namespace InvitationTexts {

// The list name under which the settings are kept.
QString listName();

struct EntitySettings {
    QString address;
    QString phone;
    QString templateText;  // empty: the default template
};
using Settings = QMap<QString, EntitySettings>;  // by entity

// One applicant's interview as the fields take it: stored texts.
struct Interview {
    qint64 id = 0;
    QString addtime;  // as stored; a time of day after the date fills {时间}
    QString entity, inviter, applicant, telephone, interviewer;
};

// The fields a template may hold, in the order the window lists them.
QStringList fields();
QString defaultTemplate();

Settings parse(const QString& text);
QString serialize(const Settings& settings);

// The entity's template filled for the interview; the default template where
// the entity has none.
QString fill(const Settings& settings, const Interview& interview);

// What one text costs as SMS: 70 characters fit one message, a longer one goes
// in parts of 67 (UCS-2 units, as phones count them).
int smsSegments(const QString& text);

// "已复制3条邀约短信，分别占1、1、2条短信".
QString copiedText(const QList<int>& segments);

}  // namespace InvitationTexts
