#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

class QXmlStreamReader;
struct zip;

// Reads the first sheet of an Excel workbook (.xlsx) row by row: the archive
// through libzip, each part through an XML stream, so the sheet is never held
// whole; only its shared strings are, packed, up to a bound. Every part read is
// bounded in unpacked bytes, so a small archive that unpacks to gigabytes is
// refused part-way, and what is held of it is bounded too: text is read in
// pieces, a cell keeps at most maxCellChars and a row maxRowChars, and the rest
// is dropped with the cell marked cut. Touches no widget; runs on any thread.
class WorkbookReader {
public:
    enum class Status {
        Read,
        NotWorkbook,     // not an archive, or an archive without a workbook
        Encrypted,       // a workbook saved with a password (a compound file)
        Damaged,         // a part is missing, cut short, fails its check sum or is no XML
        TooLarge,        // a part unpacks to more than its bound, or the parts, a tag or nesting pass theirs
        TooManyStrings,  // the shared strings take more than their bound
        Stopped,         // the stop flag was set, or the row handler asked to stop
    };

    // A cell's content as the sheet holds it: text (shared, inline or the text
    // result of a formula), or a number as the sheet writes it.
    struct Cell {
        QString text;
        bool number = false;
        bool cut = false;  // longer than the reader keeps: the text holds the start only, if anything
    };
    using Row = std::vector<Cell>;  // by column, A first; missing cells are empty
    using RowHandler = std::function<bool(int rowNumber, const Row& cells)>;

    explicit WorkbookReader(QString path);
    ~WorkbookReader();
    WorkbookReader(const WorkbookReader&) = delete;
    WorkbookReader& operator=(const WorkbookReader&) = delete;

    // Opens the archive and reads the workbook part, its relations and the shared
    // strings.
    Status open();
    // Whether the workbook counts its dates from 1904 rather than 1900.
    bool uses1904Dates() const { return m_date1904; }
    // Hands over the first sheet's rows in order, with their row numbers (1 for
    // the first). Rows the sheet leaves out are not handed over. A row numbered
    // outside 1 to maxRows, or following row maxRows without a number, makes the
    // sheet Damaged. May be called again to read the sheet once more.
    Status readRows(const RowHandler& handler, const std::atomic_bool* stop = nullptr);
    // The columns whose cells are kept from now on (A = 0), the others handed
    // over empty; all of them when the list is empty. A row handler may call it.
    void keepColumns(std::vector<int> columns) { m_keptColumns = std::move(columns); }

    // The day an Excel serial number names: 1 is 1900-01-01 (or 1904-01-02), and
    // Excel's day for 29 February 1900, which never was, is 1 March 1900. A
    // fraction is the time of day and is left out; no date for a number out of
    // range.
    static QDate serialDate(double serial, bool date1904);

    // Bounds of unpacked bytes: the sheet, read as a stream, and any other part;
    // and of the memory the shared strings take, packed (two bytes a character
    // and four a string).
    struct Bounds {
        qint64 sheetBytes = qint64(4) << 30;
        qint64 partBytes = qint64(256) << 20;
        qint64 sharedStringBytes = qint64(64) << 20;
    };
    void setBounds(const Bounds& bounds) { m_bounds = bounds; }
    static constexpr qsizetype maxCellChars = 4 * 1024 * 1024;
    static constexpr qsizetype maxRowChars = 2 * maxCellChars;
    static constexpr int maxColumns = 16384;
    static constexpr int maxRows = 1048576;      // the most a sheet holds
    static constexpr qint64 maxParts = 1 << 17;  // in the archive

private:
    using TokenHandler = std::function<void(QXmlStreamReader& xml)>;
    // Streams one part through handler, token by token; maxBytes bounds its
    // unpacked size.
    Status readPart(const QString& name, qint64 maxBytes, const TokenHandler& handler,
                    const std::atomic_bool* stop = nullptr);
    struct Relation {
        QStringView id;
        QStringView type;
        QString target;  // the part's name in the archive
    };
    // Hands the relations of a part (in folder/_rels/name.rels) to take, one at
    // a time; none when it has none.
    Status readRelations(const QString& part, const std::function<void(const Relation&)>& take);
    bool isEncrypted() const;
    Status readSharedStrings(const QString& part);
    // The shared string at index into cell; an index out of range gives an empty cell.
    void takeSharedString(QStringView index, Cell* cell) const;

    QString m_path;
    Bounds m_bounds;
    zip* m_archive = nullptr;
    bool m_date1904 = false;
    QString m_sheetPart;
    // The shared strings one after another, and where each ends; the top bit
    // marks one that was cut, held empty.
    QString m_sharedText;
    QList<quint32> m_sharedEnds;
    static constexpr quint32 cutString = 0x80000000u;
    std::vector<int> m_keptColumns;
    Status m_handlerStatus = Status::Read;  // set by a token handler to end the part
};
