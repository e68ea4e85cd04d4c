#include "app/TeamMoveIn.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <utility>

#include "editing/ValueListFile.h"
#include "editing/ValueListTable.h"
#include "store/ChangeCommand.h"
#include "store/PgFileCopy.h"
#include "store/RecordStore.h"

TeamMoveIn::Outcome TeamMoveIn::run(const QString& sourcePath)
{
    m_records = 0;
    m_lists = 0;
    m_listName.clear();
    m_lastError.clear();
    m_zeroRecord = {};

    if (!PgFileCopy::canCopyInto(m_team))
        return Outcome::NotTeam;

    // The lists beside the file, read before anything is sent.
    const QDir sourceDir = QFileInfo(sourcePath).absoluteDir();
    QList<std::pair<QString, QString>> lists;
    for (const QString& name : ValueListFile::listNames()) {
        bool tooLarge = false;
        const QString text = ValueListFile::read(sourceDir.filePath(name + QStringLiteral(".txt")), &tooLarge);
        if (tooLarge) {
            m_listName = name;
            return Outcome::ListTooLarge;
        }
        if (!text.isEmpty())
            lists.append({name, text});
    }

    ValueListTable teamLists(m_team);
    bool listHeld = false;
    PgFileCopy copy(m_team);
    copy.setBatchRows(m_batchRows);
    const ChangeCommand::Scope command(ChangeCommand::moveIn);
    const PgFileCopy::Outcome copied = copy.run(
        sourcePath,
        [&] {
            for (const auto& [name, text] : std::as_const(lists)) {
                ValueListTable::ReadState state = ValueListTable::ReadState::Read;
                if (!teamLists.read(name, &state).isEmpty() || state == ValueListTable::ReadState::TooLarge) {
                    m_listName = name;
                    listHeld = true;
                    return false;
                }
                if (state != ValueListTable::ReadState::Read)
                    return false;
            }
            return true;
        },
        [&] {
            for (const auto& [name, text] : std::as_const(lists)) {
                if (!teamLists.write(name, text))
                    return false;
            }
            return true;
        });
    m_records = copy.records();
    switch (copied) {
        case PgFileCopy::Outcome::Copied:
            m_lists = int(lists.size());
            return Outcome::Moved;
        case PgFileCopy::Outcome::SourceUnreadable:
            m_lastError = copy.lastError();
            return Outcome::SourceUnreadable;
        case PgFileCopy::Outcome::TargetHoldsRecords:
            return Outcome::TargetHoldsRecords;
        case PgFileCopy::Outcome::ZeroInRecord:
            m_zeroRecord = copy.zeroRecord();
            return Outcome::ZeroInRecord;
        case PgFileCopy::Outcome::Failed:
            break;
    }
    if (listHeld)
        return Outcome::TargetHoldsList;
    m_lastError = copy.lastError();
    return Outcome::Failed;
}
