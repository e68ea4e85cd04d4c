#include "editing/PrivacySettings.h"

namespace {

struct Entry {
    QStringView name;
    bool PrivacySettings::*flag;
};

constexpr Entry entries[] = {
    {u"day_sheet", &PrivacySettings::daySheet},
    {u"list_and_editor", &PrivacySettings::listAndEditor},
    {u"exports", &PrivacySettings::exports},
};

constexpr QStringView retentionName = u"retention_months";

}  // namespace

QString PrivacySettings::toText() const
{
    QStringList lines;
    for (const Entry& entry : entries)
        lines.append(entry.name.toString() + QLatin1Char('=') + QLatin1Char(this->*entry.flag ? '1' : '0'));
    // Left out while off, so the text saved before periods existed stays as it was.
    if (retentionMonths > 0)
        lines.append(retentionName.toString() + QLatin1Char('=') + QString::number(retentionMonths));
    return lines.join(QStringLiteral("\r\n"));
}

PrivacySettings PrivacySettings::fromText(QStringView text)
{
    PrivacySettings settings;
    for (QStringView line : text.tokenize(u"\r\n", Qt::SkipEmptyParts)) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QStringView name = line.first(equals).trimmed();
        const QStringView value = line.sliced(equals + 1).trimmed();
        if (name == retentionName) {
            bool ok = false;
            const int months = value.toInt(&ok);
            if (ok && months >= 0 && months <= maxRetentionMonths)
                settings.retentionMonths = months;
        }
        for (const Entry& entry : entries) {
            if (name == entry.name && (value == u"0" || value == u"1"))
                settings.*entry.flag = value == u"1";
        }
    }
    return settings;
}

PrivacySettings PrivacySettings::read(ValueListSource& source, bool* readable)
{
    ValueListSource::ReadState state = ValueListSource::ReadState::Read;
    const QString text = source.read(storedName(), &state);
    if (readable)
        *readable = state == ValueListSource::ReadState::Read;
    return state == ValueListSource::ReadState::Read ? fromText(text) : PrivacySettings();
}

bool PrivacySettings::write(ValueListSource& source) const
{
    return source.write(storedName(), toText());
}
