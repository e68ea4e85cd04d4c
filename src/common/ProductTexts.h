#pragma once

#include <QString>

namespace ProductTexts {

inline QString title()
{
    return QStringLiteral("Velmo Tarsin招聘系统 V3.0 正式版");
}

// Title of notices and refusals.
inline QString noticeTitle()
{
    return QStringLiteral("Zelkor提醒您：");
}

// Error text of a command whose statement failed.
inline QString operationFailed()
{
    return QStringLiteral("操作失败！");
}

}  // namespace ProductTexts
