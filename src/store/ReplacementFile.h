#pragma once

#include <QFileInfo>
#include <QString>
#include <QTemporaryFile>

// A fresh file beside a target, given the target's name only when complete, so a
// failure at any point leaves the target as it was. The file gets the target's
// permissions, or owner-only ones for a new file. An abandoned file is removed
// with this object.
class ReplacementFile {
public:
    explicit ReplacementFile(const QString& target);

    // False when no file could be made beside the target.
    bool isValid() const { return m_made; }
    // Where to write; the file exists, empty and closed.
    QString path() const { return m_temp.fileName(); }
    QString errorString() const { return m_error; }
    // Moves the written file over the target, replacing it.
    bool replaceTarget();

private:
    QFileInfo m_target;
    QTemporaryFile m_temp;
    QString m_error;
    bool m_made = false;
};
