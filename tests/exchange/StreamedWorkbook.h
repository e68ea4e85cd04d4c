#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

// A workbook archive whose parts are made while the archive is written, piece
// by piece, so that a test can make a part of gigabytes without holding it:
// libzip pulls each part from its piece maker through a source function and
// deflates it (at the fastest level: the parts are repetitive).
class StreamedWorkbook {
public:
    // Puts the next piece of a part into piece; false at the part's end.
    using Pieces = std::function<bool(QByteArray* piece)>;
    // A run of bytes, repeated count times.
    struct Segment {
        QByteArray bytes;
        qint64 count = 1;
    };

    // The segments one after another, each repeated in pieces of about a mebibyte.
    static Pieces segments(std::vector<Segment> segments);

    void addPart(const QString& name, Pieces pieces) { m_parts.emplace_back(name, std::move(pieces)); }
    void addPart(const QString& name, const QByteArray& bytes) { addPart(name, segments({{bytes, 1}})); }
    // The package and workbook parts of a workbook of one sheet, xl/worksheets/sheet1.xml,
    // with xl/sharedStrings.xml when sharedStrings is set.
    void addWorkbookParts(bool sharedStrings);

    // Writes the archive; false when it could not be written.
    bool write(const QString& path);

    // Pieces of a sheet's XML.
    static const QByteArray sheetHead;  // up to <sheetData>
    static const QByteArray sheetTail;
    static QByteArray inlineCell(const QByteArray& text);
    // The cells of the titles the import reads, in the columns A to I.
    static QByteArray titleCells();
    // A workbook of one sheet: the title row (after the cells of
    // leadingTitles), then rows (XML of <row> elements); a table of shared
    // strings when sharedStrings (XML of <si> elements) is not null.
    static bool writeSheet(const QString& path, const QByteArray& rows, const QByteArray& sharedStrings = {},
                           const QByteArray& leadingTitles = {});

private:
    std::vector<std::pair<QString, Pieces>> m_parts;
};
