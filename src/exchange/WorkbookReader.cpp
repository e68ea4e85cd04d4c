/*
 * Reads the first sheet of an .xlsx workbook, a zip archive of XML parts, and hands it on row by
 * row. open must succeed first: it follows the package's relations to the workbook part, takes the
 * first sheet and the date system from it, and loads the shared strings. readRows then streams the
 * sheet and resolves each cell's text. Both go through readPart, which unpacks a part in pieces,
 * limits its size and passes each XML token to a handler. A handler ends the reading early through
 * m_stoppedByHandler.
 */
#include "exchange/WorkbookReader.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>
#include <cmath>
#include <zip.h>

namespace {

// The amount held at a time, both when searching the raw file and when unpacking a part.
constexpr qint64 chunkBytes = 64 * 1024;

// A compound file, the container of a workbook saved with a password (and of the
// older binary workbooks).
const QByteArray compoundFileSignature = QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// A sheet's text carries characters XML cannot hold as _xHHHH_ (an underscore
// that would start such a text as _x005F_).
QString decodeEscapes(const QString& text)
{
    // Most texts hold no escape and are returned without being copied character by character.
    if (!text.contains(QStringLiteral("_x")))
        return text;
    QString decoded;
    decoded.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The bound on i + 6 ensures that the closing underscore exists before any of the
        // characters in between is looked at.
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && isHexDigit(text[i + 2]) &&
            isHexDigit(text[i + 3]) && isHexDigit(text[i + 4]) && isHexDigit(text[i + 5]) && text[i + 6] == u'_') {
            decoded += QChar(char16_t(text.mid(i + 2, 4).toUShort(nullptr, 16)));
            // With the loop's own step this passes all seven characters, so what was decoded is
            // not read again: _x005F_x000A_ becomes the plain text _x000A_ and not a line break.
            i += 6;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// Column index (A = 0) of a cell reference such as "BC12"; -1 when it has no letters.
int columnOf(QStringView reference)
{
    // Letters are digits of base 26 that run from 1 to 26, hence the final minus one: for "BC12",
    // B gives 2, C gives 2 * 26 + 3 = 55, and the index is 54. The first character that is no
    // letter ends the walk.
    int column = 0;
    int letters = 0;
    for (const QChar c : reference) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            break;
        column = column * 26 + (u - u'A' + 1);
        // More than three letters also give -1, which keeps the number small whatever the file
        // holds.
        if (++letters > 3)
            return -1;
    }
    return letters == 0 ? -1 : column - 1;
}

// A part name from a relation's target, relative to the folder of the part that holds the relation.
QString partName(const QString& folder, const QString& target)
{
    // A leading slash means the archive's root, whose entries are named without it. Other targets
    // start at the folder, and cleanPath resolves the dots: "../sharedStrings.xml" from
    // "xl/worksheets" becomes "xl/sharedStrings.xml".
    if (target.startsWith(u'/'))
        return QDir::cleanPath(target.mid(1));
    return QDir::cleanPath(folder.isEmpty() ? target : folder + u'/' + target);
}

QString folderOf(const QString& part)
{
    // "xl/workbook.xml" gives "xl"; a part at the root gives an empty folder.
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash);
}

// Gathers the text of the <t> elements of a string item (<si> or <is>), leaving
// out the phonetic runs (<rPh>), bounded in characters.
struct StringCollector {
    QString text;
    bool inText = false;
    // Depth of open <rPh> elements; a <t> inside one is ignored.
    int phonetic = 0;
    bool cut = false;

    void start(QStringView name)
    {
        if (name == u"rPh")
            ++phonetic;
        else if (name == u"t" && phonetic == 0)
            inText = true;
    }
    void end(QStringView name)
    {
        if (name == u"rPh")
            --phonetic;
        else if (name == u"t")
            inText = false;
    }
    void characters(QStringView piece)
    {
        // Whitespace between the elements also arrives as characters and must not get into the
        // text.
        if (!inText)
            return;
        // A piece that would pass the limit is left out whole and the text marked as cut, so the
        // text never grows beyond maxCellChars.
        if (text.size() + piece.size() > WorkbookReader::maxCellChars) {
            cut = true;
            return;
        }
        text += piece;
    }
    // One collector serves many items in turn, so everything is reset, including the state a
    // malformed item may have left.
    void clear()
    {
        text.clear();
        inText = false;
        phonetic = 0;
        cut = false;
    }
};

}  // namespace

WorkbookReader::WorkbookReader(QString path) : m_path(std::move(path)) {}

WorkbookReader::~WorkbookReader()
{
    // Discarding closes the archive without writing, which is all that one opened for reading
    // needs.
    if (m_archive)
        zip_discard(m_archive);
}

bool WorkbookReader::isEncrypted() const
{
    // Office keeps the encrypted workbook in a compound file with a stream named
    // EncryptionInfo; an older binary workbook lacks that stream. The name is
    // searched in pieces, in UTF-16 as the file's directory writes it.
    QFile file(m_path);
    // A file that cannot be opened counts as not encrypted here; open then reports it when the
    // archive fails to open.
    if (!file.open(QIODevice::ReadOnly) || file.read(compoundFileSignature.size()) != compoundFileSignature)
        return false;
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end: 14 letters of two bytes each make 28.
    const QByteArray name = QByteArray("E\0n\0c\0r\0y\0p\0t\0i\0o\0n\0I\0n\0f\0o\0", 28);
    QByteArray window;
    for (;;) {
        const QByteArray piece = file.read(chunkBytes);
        if (piece.isEmpty())
            return false;
        window += piece;
        if (window.contains(name))
            return true;
        // The last 27 bytes, one less than the name, are kept for the next round. A name split
        // between two pieces is thus still found, while memory stays at about one piece.
        window.remove(0, qMax<qsizetype>(0, window.size() - (name.size() - 1)));
    }
}

WorkbookReader::Status WorkbookReader::open()
{
    // Asked before the archive is opened, because a compound file is no zip and would otherwise be
    // reported as NotWorkbook.
    if (isEncrypted())
        return Status::Encrypted;
    // No consistency check of local and central headers: writers differ there
    // (zip64 fields), while every part read is checked against its check sum.
    int error = 0;
    m_archive = zip_open(QFile::encodeName(m_path).constData(), ZIP_RDONLY, &error);
    if (!m_archive) {
        // A file that begins as an archive but cannot be read as one was cut short
        // or damaged; anything else is no workbook.
        QFile file(m_path);
        const bool archiveStart = file.open(QIODevice::ReadOnly) && file.read(4) == QByteArrayLiteral("PK\x03\x04");
        return archiveStart || error == ZIP_ER_INCONS || error == ZIP_ER_CRC ? Status::Damaged : Status::NotWorkbook;
    }

    // The package's relations name the workbook part.
    std::vector<Relation> relations;
    // The empty part name stands for the package itself.
    Status status = readRelations(QString(), &relations);
    if (status != Status::Read)
        return status;
    QString workbookPart;
    for (const Relation& relation : relations) {
        // Only the end of the type is compared, so the namespace in front of it does not matter.
        if (relation.type.endsWith(QStringLiteral("/officeDocument")))
            workbookPart = relation.target;
    }
    // A readable zip without a workbook part is some other kind of file, not a damaged workbook.
    if (workbookPart.isEmpty() || zip_name_locate(m_archive, workbookPart.toUtf8().constData(), ZIP_FL_NOCASE) < 0)
        return Status::NotWorkbook;

    QString firstSheetId;
    status = readPart(workbookPart, m_bounds.partBytes, [this, &firstSheetId](QXmlStreamReader& xml) {
        if (!xml.isStartElement())
            return;
        if (xml.name() == u"workbookPr") {
            const QStringView flag = xml.attributes().value(QStringLiteral("date1904"));
            // Tells from which year the sheet's date numbers count; serialDate needs it to convert
            // them. Without the attribute the 1900 calendar applies.
            m_date1904 = flag == u"1" || flag == u"true";
        } else if (xml.name() == u"sheet" && firstSheetId.isEmpty()) {
            for (const QXmlStreamAttribute& attribute : xml.attributes()) {
                // name() leaves out the namespace prefix, so this matches r:id, the key into the
                // relations, and not the sheetId attribute. The first sheet with such an id wins,
                // since firstSheetId is then no longer empty.
                if (attribute.name() == u"id")
                    firstSheetId = attribute.value().toString();
            }
        }
    });
    if (status != Status::Read)
        return status;

    // readRelations appends, so the package's relations have to go before the workbook's are read.
    relations.clear();
    status = readRelations(workbookPart, &relations);
    if (status != Status::Read)
        return status;
    QString sharedStringsPart;
    for (const Relation& relation : relations) {
        if (relation.id == firstSheetId && !firstSheetId.isEmpty())
            m_sheetPart = relation.target;
        if (relation.type.endsWith(QStringLiteral("/sharedStrings")))
            sharedStringsPart = relation.target;
    }
    // The workbook was found, but its first sheet leads to no part: it counts as damaged.
    if (m_sheetPart.isEmpty())
        return Status::Damaged;

    // A workbook without shared strings is complete; its cells carry their texts themselves.
    if (sharedStringsPart.isEmpty())
        return Status::Read;
    StringCollector item;
    return readPart(sharedStringsPart, m_bounds.partBytes, [this, &item](QXmlStreamReader& xml) {
        if (xml.isStartElement()) {
            // Rich text spreads an item over several <t> elements, so the collector is emptied
            // only at a new <si>, and their texts join.
            if (xml.name() == u"si")
                item.clear();
            item.start(xml.name());
        } else if (xml.isCharacters()) {
            item.characters(xml.text());
        } else if (xml.isEndElement()) {
            item.end(xml.name());
            if (xml.name() == u"si") {
                // Each item is appended, even an empty one, because cells refer to shared strings
                // by position.
                m_sharedStrings << decodeEscapes(item.text);
            }
        }
    });
}

WorkbookReader::Status WorkbookReader::readRelations(const QString& part, std::vector<Relation>* relations)
{
    // Relations lie in a _rels folder beside their part: "xl/workbook.xml" has
    // "xl/_rels/workbook.xml.rels", and the package, with its empty name, has "_rels/.rels".
    const QString folder = folderOf(part);
    const QString name = part.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    const QString relationsPart =
        (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("_rels/") + name + QStringLiteral(".rels");
    // Any part may lack relations and then simply has none, but a package without them is no
    // workbook.
    if (zip_name_locate(m_archive, relationsPart.toUtf8().constData(), ZIP_FL_NOCASE) < 0)
        return part.isEmpty() ? Status::NotWorkbook : Status::Read;
    return readPart(relationsPart, m_bounds.partBytes, [&](QXmlStreamReader& xml) {
        if (!xml.isStartElement() || xml.name() != u"Relationship")
            return;
        const QXmlStreamAttributes attributes = xml.attributes();
        // An external target is an address outside the archive, so it must not be turned into a
        // part name.
        if (attributes.value(QStringLiteral("TargetMode")) == u"External")
            return;
        relations->push_back({attributes.value(QStringLiteral("Id")).toString(),
                              attributes.value(QStringLiteral("Type")).toString(),
                              partName(folder, attributes.value(QStringLiteral("Target")).toString())});
    });
}

WorkbookReader::Status WorkbookReader::readPart(const QString& name, qint64 maxBytes, const TokenHandler& handler,
                                                const std::atomic_bool* stop)
{
    // Names are matched without regard to case, here as in the other lookups.
    const zip_int64_t index = zip_name_locate(m_archive, name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0)
        return Status::Damaged;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_archive, zip_uint64_t(index), 0, &stat) != 0)
        return Status::Damaged;
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
        return Status::Encrypted;
    // Refuses early by the stated size, where there is one; the loop below applies the same limit
    // to the bytes really unpacked.
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > zip_uint64_t(maxBytes))
        return Status::TooLarge;
    zip_file_t* file = zip_fopen_index(m_archive, zip_uint64_t(index), 0);
    if (!file)
        return Status::Damaged;

    QXmlStreamReader xml;
    QByteArray chunk(chunkBytes, Qt::Uninitialized);
    qint64 total = 0;
    bool ended = false;
    Status status = Status::Read;
    // The flag is a member shared by all parts, so a stop from an earlier reading must not end
    // this one.
    m_stoppedByHandler = false;
    for (;;) {
        if (stop && stop->load(std::memory_order_relaxed)) {
            status = Status::Stopped;
            break;
        }
        // The size the directory states is not trusted: the bytes unpacked are counted.
        const zip_int64_t read = zip_fread(file, chunk.data(), zip_uint64_t(chunk.size()));
        if (read < 0) {
            status = Status::Damaged;  // cut short, or its check sum does not match
            break;
        }
        total += read;
        // Tested before the piece is parsed, so no handler sees data beyond the limit.
        if (total > maxBytes) {
            status = Status::TooLarge;
            break;
        }
        if (read == 0) {
            // At the end of the bytes the document must be complete.
            if (!ended)
                status = Status::Damaged;
            break;
        }
        // The reader gets its own copy of the bytes, since chunk is overwritten by the next read.
        xml.addData(QByteArray(chunk.constData(), qsizetype(read)));
        // Until the bytes run out (an error the next piece clears) or the document ends.
        while (!ended && !m_stoppedByHandler) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::Invalid)
                break;
            handler(xml);
            ended = token == QXmlStreamReader::EndDocument;
        }
        // The handler can only set the flag; this turns it into a status and leaves the outer
        // loop.
        if (m_stoppedByHandler) {
            status = Status::Stopped;
            break;
        }
        // Running out of input in the middle of the document is normal between pieces; any other
        // error means malformed XML. After the document's end the loop still reads on until no
        // bytes are left, so that the check sum is tested.
        if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
            status = Status::Damaged;
            break;
        }
    }
    // Every way out of the loop leads here, so the entry is closed whatever the status.
    zip_fclose(file);
    return status;
}

WorkbookReader::Status WorkbookReader::readRows(const RowHandler& handler, const std::atomic_bool* stop)
{
    // open has to come first: it sets the archive and the sheet's part.
    if (!m_archive || m_sheetPart.isEmpty())
        return Status::NotWorkbook;
    Row row;
    int rowNumber = 0;
    bool inRow = false;
    int column = 0;
    int nextColumn = 0;
    QString type;
    QString value;  // the <v> of a cell
    bool inValue = false;
    bool valueCut = false;
    bool inInline = false;
    StringCollector inlineText;
    const auto endRow = [&] {
        inRow = false;
        // The stop flag is asked after each row as well as before each piece, because one piece
        // can hold many rows. The row that was just finished has already been handed over.
        if (!handler(rowNumber, row) || (stop && stop->load(std::memory_order_relaxed)))
            m_stoppedByHandler = true;
    };
    return readPart(
        m_sheetPart, m_bounds.sheetBytes,
        [&](QXmlStreamReader& xml) {
            if (xml.isStartElement()) {
                const QStringView name = xml.name();
                if (name == u"row") {
                    bool numbered = false;
                    const int number = xml.attributes().value(QStringLiteral("r")).toInt(&numbered);
                    // A row without a number follows the one before it: after row 5 comes 6. Rows
                    // left out of the file are not reported, so the handler sees the numbers jump.
                    rowNumber = numbered ? number : rowNumber + 1;
                    row.clear();
                    nextColumn = 0;
                    inRow = true;
                } else if (name == u"c" && inRow) {
                    const int referenced = columnOf(xml.attributes().value(QStringLiteral("r")));
                    // A cell without a usable reference goes right after the previous one:
                    // following C4 (index 2) it gets index 3.
                    column = referenced >= 0 ? referenced : nextColumn;
                    nextColumn = column + 1;
                    type = xml.attributes().value(QStringLiteral("t")).toString();
                    value.clear();
                    valueCut = false;
                    // Value and inline text are emptied for each cell, so a cell with neither does
                    // not inherit its neighbour's.
                    inlineText.clear();
                } else if (name == u"v") {
                    inValue = true;
                } else if (name == u"is") {
                    inInline = true;
                } else if (inInline) {
                    inlineText.start(name);
                }
            } else if (xml.isCharacters()) {
                if (inValue) {
                    // The reader may deliver one value in several pieces, so the limit is tested
                    // against their sum.
                    if (value.size() + xml.text().size() > maxCellChars)
                        valueCut = true;
                    else
                        value += xml.text();
                } else if (inInline) {
                    inlineText.characters(xml.text());
                }
            } else if (xml.isEndElement()) {
                const QStringView name = xml.name();
                if (name == u"v") {
                    inValue = false;
                } else if (name == u"is") {
                    inInline = false;
                } else if (inInline) {
                    inlineText.end(name);
                } else if (name == u"c" && inRow && column < maxColumns) {
                    Cell cell;
                    if (type == u"s") {
                        bool isIndex = false;
                        const int index = value.toInt(&isIndex);
                        // For an index outside the list, value() returns an empty text instead of
                        // failing.
                        cell.text = isIndex ? m_sharedStrings.value(index) : QString();
                    } else if (type == u"inlineStr") {
                        cell.text = decodeEscapes(inlineText.text);
                        cell.cut = inlineText.cut;
                    } else if (type == u"str" || type == u"e" || type == u"d") {
                        cell.text = decodeEscapes(value);  // a formula's text, an error, an ISO date
                        cell.cut = valueCut;
                    } else if (type == u"b") {
                        cell.text = value == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                    } else {
                        // Without one of the types above the raw text is kept and marked as a
                        // number; dates are stored this way too, as serial numbers. An empty cell
                        // is not marked.
                        cell.text = value;
                        cell.number = !value.isEmpty();
                        cell.cut = valueCut;
                    }
                    // Cells left out of the file become empty ones: if a row's only cell is in
                    // column C, the row has three cells. The test against maxColumns above limits
                    // this growth.
                    if (size_t(column) >= row.size())
                        row.resize(size_t(column) + 1);
                    row[size_t(column)] = std::move(cell);
                } else if (name == u"row" && inRow) {
                    endRow();
                }
            }
        },
        stop);
}

QDate WorkbookReader::serialDate(double serial, bool date1904)
{
    // Tested before the conversion to an integer, which is undefined for infinite or far too large
    // values.
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466)  // 2958465 is 9999-12-31
        return {};
    // The fraction is the time of day and is dropped: 45000.75 counts as day 45000.
    const qint64 day = qint64(std::floor(serial));
    // In this calendar day 0 is a real date, 1 January 1904, and there is no false leap day to
    // correct.
    if (date1904)
        return QDate(1904, 1, 1).addDays(day);
    // Excel's 1900 calendar holds 29 February 1900; its days after it are one ahead.
    if (day == 0)
        return {};
    // Day 1 is 1 January 1900 and day 59 is 28 February.
    if (day < 60)
        return QDate(1899, 12, 31).addDays(day);
    // Day 60 is the 29 February that never was. It becomes 1 March, the same date as day 61, for
    // which the line below counts from one day earlier.
    if (day == 60)
        return QDate(1900, 3, 1);
    return QDate(1899, 12, 30).addDays(day);
}
