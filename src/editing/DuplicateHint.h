#pragma once

#include <QString>

#include "editing/TelephoneIndex.h"

// The line under the telephone field that names the records already holding the
// typed number: "已有：张三 2024-03-05 已到岗", at most three, then "等N条".
namespace DuplicateHint {

constexpr int shownAtMost = 3;

QString text(const TelephoneIndex::Result& found);

}  // namespace DuplicateHint
