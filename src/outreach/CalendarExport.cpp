#include "outreach/CalendarExport.h"

#include "browser/DayInterviews.h"

namespace CalendarExport {

Read read(RecordStore& db, const Choice& choice)
{
    Read result;
    if (!choice.from.isValid() || !choice.to.isValid() || choice.to < choice.from ||
        choice.from.daysTo(choice.to) >= longestRangeDays)
        return result;
    for (QDate day = choice.from; day <= choice.to; day = day.addDays(1)) {
        const DayInterviews::Day read = DayInterviews::read(db, day);
        if (!read.ok)
            return result;
        for (const DayInterview& interview : read.interviews) {
            if (!choice.interviewer.isEmpty() && interview.msr != choice.interviewer)
                continue;
            CalendarInterview entry;
            entry.id = interview.id;
            entry.addtime = interview.addtime;
            entry.entity = interview.zt;
            entry.inviter = interview.yys;
            entry.applicant = interview.yps;
            entry.telephone = interview.tel;
            entry.interviewer = interview.msr;
            result.interviews.append(entry);
        }
    }
    result.ok = true;
    return result;
}

}  // namespace CalendarExport
