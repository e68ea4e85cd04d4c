// The CSV import of a whole file into a real database: any bytes are refused or
// applied without a fault, each counted line is one record added or updated,
// and the file just imported, exported again, updates every record and adds none.
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

#include "exchange/CsvExporter.h"
#include "exchange/CsvImporter.h"
#include "store/DatabaseFile.h"
#include "store/DatabaseTuning.h"
#include "common/RecordText.h"
#include "store/RecordStore.h"
#include "store/StoreRows.h"

namespace {

RecordStore& database()
{
    static QTemporaryDir dir;
    static RecordStore db;
    if (!db.isOpen()) {
        DatabaseFile::ensure(dir.path());
        db.open(DatabaseFile::databasePath(dir.path()), false);
        DatabaseTuning::apply(db);
    }
    return db;
}

int recordCount(RecordStore& db)
{
    StoreRows rows = db.query(QStringLiteral("select id from main_qvzt_com"));
    rows.rewind();
    return rows.recordCount();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RecordStore& db = database();
    db.execute(QStringLiteral("delete from main_qvzt_com"));

    CsvImporter importer(db);
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const CsvImporter::Result result = importer.run(bytes);
    const CsvImporter::Counts counts = importer.counts();
    if (result == CsvImporter::Result::NotExported && recordCount(db) != 0)
        std::abort();
    if (counts.addFailed != 0 && counts.added + counts.updated == 0 && recordCount(db) != 0)
        std::abort();
    if (recordCount(db) != counts.added)
        std::abort();

    // What was stored, exported and imported again, finds itself.
    StoreRows rows = db.query(QStringLiteral("select * from main_qvzt_com order by id"));
    if (!rows.rewind())
        return 0;
    CsvExporter exporter;
    while (rows.moveNext()) {
        Record row;
        row.id = rows.readInteger(u"id");
        row.addtime = rows.readText(u"addtime");
        row.zt = rows.readText(u"zt");
        row.yys = rows.readText(u"yys");
        row.yps = rows.readText(u"yps");
        row.tel = rows.readText(u"tel");
        row.msr = rows.readText(u"msr");
        row.yndg = rows.readText(u"yndg");
        row.bs = rows.readText(u"bs");
        row.yngs = rows.readText(u"yngs");
        // Values with a comma or CR LF are written changed on purpose; they
        // would find another applicant, or none.
        for (const QString* v : {&row.yps, &row.tel}) {
            if (v->contains(u',') || v->contains(u"\r\n"))
                return 0;
        }
        exporter.addRecord(row);
    }
    const int stored = recordCount(db);
    CsvImporter again(db);
    if (again.run(exporter.fileBytes()) != CsvImporter::Result::Applied)
        std::abort();
    if (again.counts().added != 0 || again.counts().updated != stored || recordCount(db) != stored)
        std::abort();
    return 0;
}
