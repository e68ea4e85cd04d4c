#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include "records/StoredRecord.h"

class QIODevice;

// The export file of a stream of records, written while the records arrive: each
// line is made from the texts as the database holds them (UTF-8) straight into
// GBK, and the bytes go to the device a chunk at a time, so the export of a
// large view needs neither a string per value nor the whole file in memory. The
// bytes are those of one CsvExporter fed the same records.
class CsvExportStream {
public:
    // Writes the header line; a null device fails at end().
    void begin(QIODevice* device);
    void add(const StoredRecord& record);
    // Writes what is still held. False when any write failed or begin() had no device.
    bool end();
    int recordCount() const { return m_recordCount; }

    // Bytes held before they go to the device.
    static constexpr qsizetype chunkBytes = qsizetype(1) << 20;

private:
    void updateDateFields(QByteArrayView addtime);
    // The field's bytes at out (room for twice the value's bytes), or nullptr
    // when the value needs CsvExporter's own road, appendField().
    static char* writeField(char* out, QByteArrayView value);
    void appendField(QByteArrayView value);
    void flush();

    QIODevice* m_device = nullptr;
    QByteArray m_pending;
    bool m_failed = false;
    int m_recordCount = 0;
    // Neighbouring records often share a day: the date fields of the last one are kept.
    QByteArray m_lastAddtime;
    QByteArray m_lastDateFields;
};
