#include "outreach/CalendarSequences.h"

#include <QFile>
#include <QSaveFile>

#include "common/PrivateFiles.h"

CalendarSequences::CalendarSequences(QString path) : m_path(std::move(path)) {}

bool CalendarSequences::load()
{
    m_told.clear();
    QFile file(m_path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() != 3)
            continue;
        bool idOk = false, sequenceOk = false;
        const qint64 id = parts[0].toLongLong(&idOk);
        const int sequence = parts[1].toInt(&sequenceOk);
        if (idOk && sequenceOk && sequence >= 0)
            m_told.insert(id, {sequence, QString::fromUtf8(parts[2])});
    }
    return true;
}

bool CalendarSequences::save() const
{
    QSaveFile file(m_path);
    if (!PrivateFiles::openForWriting(file))
        return false;
    for (auto it = m_told.cbegin(); it != m_told.cend(); ++it) {
        // A date text holds no tab or line break the file would split on.
        QString date = it->addtime;
        date.replace(u'\t', u' ').replace(u'\n', u' ').replace(u'\r', u' ');
        file.write(QByteArray::number(it.key()) + '\t' + QByteArray::number(it->sequence) + '\t' + date.toUtf8() +
                   '\n');
    }
    return file.commit();
}

int CalendarSequences::sequenceFor(qint64 id, const QString& addtime)
{
    auto it = m_told.find(id);
    if (it == m_told.end()) {
        m_told.insert(id, {0, addtime});
        return 0;
    }
    if (it->addtime != addtime) {
        ++it->sequence;
        it->addtime = addtime;
    }
    return it->sequence;
}
