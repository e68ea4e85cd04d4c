#pragma once

#include "editing/ValueListSource.h"

class RecordStore;

// The team's lists, one row of tarsin_value_lists per list: its name and its
// whole text (body) exactly as a list file would hold it, entries separated by
// CR LF. A list without a row is empty. The table is made with the team's schema;
// the same statements run on either engine.
class ValueListTable final : public ValueListSource {
public:
    explicit ValueListTable(RecordStore& db) : m_db(db) {}

    QString read(const QString& listName, ReadState* state = nullptr) override;
    bool write(const QString& listName, QStringView text) override;

private:
    RecordStore& m_db;
};
