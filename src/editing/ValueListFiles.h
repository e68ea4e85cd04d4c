#pragma once

#include "editing/ValueListSource.h"

// The lists as GBK files in the data directory, <programDir>/date/<listName>.txt.
// A file that cannot be opened reads as an empty list, as a missing one does.
class ValueListFiles final : public ValueListSource {
public:
    explicit ValueListFiles(const QString& programDir) : m_programDir(programDir) {}

    QString read(const QString& listName, ReadState* state = nullptr) override;
    bool write(const QString& listName, QStringView text) override;

private:
    QString m_programDir;
};
