#include "outreach/InvitationTexts.h"

#include "browser/DayInterviews.h"
#include "common/RecordText.h"

namespace InvitationTexts {

namespace {

// Lines "键=值"; a block starts at each 主体 line. Line breaks and backslashes
// inside a value are written \n and \\ so every setting stays on its line.
const QString entityKey = QStringLiteral("主体");
const QString addressKey = QStringLiteral("地址");
const QString phoneKey = QStringLiteral("联系电话");
const QString templateKey = QStringLiteral("模板");

QString escaped(const QString& value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\r' && i + 1 < value.size() && value.at(i + 1) == u'\n') {
            out += QStringLiteral("\\n");
            ++i;
        } else if (c == u'\n' || c == u'\r')
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

QString unescaped(QStringView value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            ++i;
            out += value[i] == u'n' ? QChar(u'\n') : value[i];
        } else {
            out += value[i];
        }
    }
    return out;
}

}  // namespace

QString listName()
{
    return QStringLiteral("邀约短信");
}

QStringList fields()
{
    return {QStringLiteral("{应聘者}"), QStringLiteral("{日期}"),     QStringLiteral("{星期}"),
            QStringLiteral("{时间}"),   QStringLiteral("{主体}"),     QStringLiteral("{地址}"),
            QStringLiteral("{面试人}"), QStringLiteral("{邀约者}"),   QStringLiteral("{联系电话}")};
}

QString defaultTemplate()
{
    return QStringLiteral("{应聘者}您好，诚邀您于{日期}（{星期}）{时间}到{主体}参加面试，地址：{地址}，"
                          "面试官：{面试人}。如有疑问请致电{联系电话}。{邀约者}");
}

Settings parse(const QString& text)
{
    Settings settings;
    QString entity;
    bool inBlock = false;
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString key = line.left(equals);
        const QString value = unescaped(QStringView(line).mid(equals + 1));
        if (key == entityKey) {
            entity = value;
            inBlock = true;
            settings[entity];
        } else if (inBlock) {
            EntitySettings& s = settings[entity];
            if (key == addressKey)
                s.address = value;
            else if (key == phoneKey)
                s.phone = value;
            else if (key == templateKey)
                s.templateText = value;
        }
    }
    return settings;
}

QString serialize(const Settings& settings)
{
    QStringList lines;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        lines << entityKey + u'=' + escaped(it.key()) << addressKey + u'=' + escaped(it->address)
              << phoneKey + u'=' + escaped(it->phone) << templateKey + u'=' + escaped(it->templateText);
    }
    return lines.join(QStringLiteral("\r\n"));
}

QString fill(const Settings& settings, const Interview& interview)
{
    const EntitySettings entity = settings.value(interview.entity);
    QString text = entity.templateText.trimmed().isEmpty() ? defaultTemplate() : entity.templateText;
    const QDate day = RecordText::readDay(interview.addtime);
    const bool known = day != RecordText::invalidDate();
    const int minute = DayInterviews::minuteOfDay(interview.addtime);
    const QString time =
        minute > 0 ? QStringLiteral("%1:%2").arg(minute / 60).arg(minute % 60, 2, 10, QChar(u'0')) : QString();
    const std::pair<QString, QString> values[] = {
        {QStringLiteral("{应聘者}"), interview.applicant},
        {QStringLiteral("{日期}"), known ? QStringLiteral("%1年%2月%3日").arg(day.year()).arg(day.month()).arg(day.day())
                                         : QString()},
        {QStringLiteral("{星期}"), known ? RecordText::weekdayName(day) : QString()},
        {QStringLiteral("{时间}"), time},
        {QStringLiteral("{主体}"), interview.entity},
        {QStringLiteral("{地址}"), entity.address},
        {QStringLiteral("{面试人}"), interview.interviewer},
        {QStringLiteral("{邀约者}"), interview.inviter},
        {QStringLiteral("{联系电话}"), entity.phone},
    };
    // One pass from left to right, so a value that looks like a field stays as written.
    QString filled;
    for (qsizetype i = 0; i < text.size();) {
        bool replaced = false;
        if (text.at(i) == u'{') {
            for (const auto& [field, value] : values) {
                if (QStringView(text).mid(i).startsWith(field)) {
                    filled += value;
                    i += field.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            filled += text.at(i++);
    }
    return filled;
}

int smsSegments(const QString& text)
{
    const qsizetype units = text.size();
    if (units <= 70)
        return 1;
    return int((units + 66) / 67);
}

QString copiedText(const QList<int>& segments)
{
    QStringList each;
    for (int i = 0; i < segments.size() && i < 10; ++i)
        each.append(QString::number(segments.at(i)));
    if (segments.size() > 10)
        each.append(QStringLiteral("…"));
    return QStringLiteral("已复制%1条邀约短信，分别占%2条短信").arg(segments.size()).arg(each.join(QStringLiteral("、")));
}

}  // namespace InvitationTexts
