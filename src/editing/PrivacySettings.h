#pragma once

#include <QString>
#include <QStringList>

#include "editing/ValueListSource.h"

// Where telephone numbers are shown masked (MaskedNumber). Kept as one named
// text in the value lists' home: beside the lists in the data folder
// (date/个人信息保护.txt) on the embedded file, one row of the team's value
// lists on the server, where only the administrators may change it.
struct PrivacySettings {
    bool daySheet = true;        // 今日面试: its list, its print, its workbook
    bool listAndEditor = false;  // the record list and the editor
    bool exports = false;        // the CSV and Excel exports, of the view and of a selection
    // 保留期限: a record is kept this many months after its interview date and
    // then cleaned (清理过期信息); 0, the default, keeps records for good.
    int retentionMonths = 0;
    static constexpr int maxRetentionMonths = 1200;

    static QString storedName() { return QStringLiteral("个人信息保护"); }

    // One "name=0|1" line each, CR LF between, and "retention_months=N" when a
    // period is set; names not known are left out, missing ones (and a period
    // out of range) keep their default.
    QString toText() const;
    static PrivacySettings fromText(QStringView text);

    // The defaults when nothing is stored; *readable false (and the defaults)
    // when the text is there but out of reach or too large.
    static PrivacySettings read(ValueListSource& source, bool* readable = nullptr);
    bool write(ValueListSource& source) const;

    bool operator==(const PrivacySettings&) const = default;
};
