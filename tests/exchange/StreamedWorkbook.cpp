#include "StreamedWorkbook.h"

#include <zip.h>
#include <QFile>
#include <cstring>
#include <memory>

#include "browser/RecordColumns.h"

namespace {

struct PartSource {
    StreamedWorkbook::Pieces pieces;
    QByteArray piece;
    qsizetype at = 0;
    bool ended = false;
};

zip_int64_t readPart(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* source = static_cast<PartSource*>(state);
    switch (command) {
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_READ: {
            while (source->at == source->piece.size() && !source->ended) {
                source->piece.clear();
                source->at = 0;
                source->ended = !source->pieces(&source->piece);
            }
            const qsizetype n = qMin(qsizetype(length), source->piece.size() - source->at);
            std::memcpy(data, source->piece.constData() + source->at, size_t(n));
            source->at += n;
            return n;
        }
        case ZIP_SOURCE_STAT: {
            auto* stat = static_cast<zip_stat_t*>(data);
            zip_stat_init(stat);  // size not known beforehand
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: {
            const int codes[2] = {0, 0};
            std::memcpy(data, codes, sizeof codes);
            return sizeof codes;
        }
        case ZIP_SOURCE_FREE:
            delete source;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            return -1;
    }
}

}  // namespace

StreamedWorkbook::Pieces StreamedWorkbook::segments(std::vector<Segment> segments)
{
    constexpr qsizetype pieceBytes = 1 << 20;
    size_t next = 0;
    qint64 left = segments.empty() ? 0 : segments[0].count;
    return [segments = std::move(segments), next, left](QByteArray* piece) mutable {
        while (next < segments.size() && left == 0) {
            if (++next < segments.size())
                left = segments[next].count;
        }
        if (next >= segments.size())
            return false;
        const QByteArray& bytes = segments[next].bytes;
        const qint64 times = qBound<qint64>(1, pieceBytes / qMax<qsizetype>(1, bytes.size()), left);
        *piece = bytes.repeated(times);
        left -= times;
        return true;
    };
}

void StreamedWorkbook::addWorkbookParts(bool sharedStrings)
{
    const QByteArray relationship = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    addPart(QStringLiteral("[Content_Types].xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
    addPart(QStringLiteral("_rels/.rels"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"" +
                relationship +
                "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                "</Relationships>");
    addPart(QStringLiteral("xl/workbook.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
                relationship + "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    QByteArray relations =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" +
        relationship + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
    if (sharedStrings)
        relations +=
            "<Relationship Id=\"rId2\" Type=\"" + relationship + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    addPart(QStringLiteral("xl/_rels/workbook.xml.rels"), relations + "</Relationships>");
}

bool StreamedWorkbook::write(const QString& path)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (auto& [name, pieces] : m_parts) {
        zip_source_t* source = zip_source_function(archive, readPart, new PartSource{std::move(pieces), {}, 0, false});
        const zip_int64_t index =
            source ? zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
    }
    m_parts.clear();
    return zip_close(archive) == 0 || (zip_discard(archive), false);
}

const QByteArray StreamedWorkbook::sheetHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
const QByteArray StreamedWorkbook::sheetTail = "</sheetData></worksheet>";

QByteArray StreamedWorkbook::inlineCell(const QByteArray& text)
{
    return "<c t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

QByteArray StreamedWorkbook::titleCells()
{
    QByteArray cells;
    for (const int column :
         {RecordColumns::Date, RecordColumns::Zt, RecordColumns::Yys, RecordColumns::Yps, RecordColumns::Tel,
          RecordColumns::Msr, RecordColumns::Yndg, RecordColumns::Bs, RecordColumns::Yngs})
        cells += inlineCell(RecordColumns::title(column).toUtf8());
    return cells;
}

bool StreamedWorkbook::writeSheet(const QString& path, const QByteArray& rows, const QByteArray& sharedStrings,
                                  const QByteArray& leadingTitles)
{
    StreamedWorkbook workbook;
    workbook.addWorkbookParts(!sharedStrings.isNull());
    if (!sharedStrings.isNull())
        workbook.addPart(
            QStringLiteral("xl/sharedStrings.xml"),
            "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + sharedStrings + "</sst>");
    workbook.addPart(QStringLiteral("xl/worksheets/sheet1.xml"),
                     sheetHead + "<row r=\"1\">" + leadingTitles + titleCells() + "</row>" + rows + sheetTail);
    return workbook.write(path);
}
