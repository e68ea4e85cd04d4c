#include "exchange/WorkbookReader.h"

#include <zip.h>
#include <QDir>
#include <QFile>
#include <QXmlStreamReader>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <limits>

#include "exchange/XmlPieceFeed.h"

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
QString decodeEscapes(QString text)
{
    if (!text.contains(u"_x"))
        return text;
    QString decoded;
    decoded.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && isHexDigit(text[i + 2]) &&
            isHexDigit(text[i + 3]) && isHexDigit(text[i + 4]) && isHexDigit(text[i + 5]) && text[i + 6] == u'_') {
            decoded += QChar(char16_t(text.mid(i + 2, 4).toUShort(nullptr, 16)));
            i += 6;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// The elements the string and sheet readers look at. A sheet makes millions of
// element tokens, so a name is told by its length and characters, not compared
// with each name in turn.
enum class Element { Other, Row, Cell, Value, InlineString, Text, Phonetic, StringItem };

Element elementOf(QStringView name)
{
    switch (name.size()) {
        case 1:
            return name[0] == u'c' ? Element::Cell
                 : name[0] == u'v' ? Element::Value
                 : name[0] == u't' ? Element::Text
                                   : Element::Other;
        case 2:
            return name[0] == u'i' && name[1] == u's'   ? Element::InlineString
                 : name[0] == u's' && name[1] == u'i' ? Element::StringItem
                                                      : Element::Other;
        case 3:
            return name == u"row" ? Element::Row : name == u"rPh" ? Element::Phonetic : Element::Other;
        default:
            return Element::Other;
    }
}

// What a cell's t attribute says its <v> or <is> holds.
enum class CellType { Number, Shared, Inline, Text, Boolean };

CellType cellTypeOf(QStringView type)
{
    if (type == u"s")
        return CellType::Shared;
    if (type == u"inlineStr")
        return CellType::Inline;
    if (type == u"str" || type == u"e" || type == u"d")
        return CellType::Text;
    if (type == u"b")
        return CellType::Boolean;
    return CellType::Number;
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

// The parts an archive's directory lists, as its end record tells (or the
// zip64 record it points to); -1 when it has none that can be read.
qint64 archiveParts(QFile& file)
{
    constexpr qint64 endRecordBytes = 22;
    const qint64 tail = qMin(file.size(), endRecordBytes + 65535);  // the record, and a comment of the most it holds
    if (tail < endRecordBytes || !file.seek(file.size() - tail))
        return -1;
    const QByteArray end = file.read(tail);
    const qsizetype at = end.lastIndexOf(QByteArrayView("PK\x05\x06", 4));
    if (at < 0 || end.size() - at < endRecordBytes)
        return -1;
    qint64 parts = qFromLittleEndian<quint16>(end.constData() + at + 10);
    constexpr qsizetype locatorBytes = 20;
    if (at >= locatorBytes && end.mid(at - locatorBytes, 4) == QByteArrayView("PK\x06\x07", 4)) {
        const quint64 place = qFromLittleEndian<quint64>(end.constData() + at - locatorBytes + 8);
        if (place < quint64(file.size()) && file.seek(qint64(place))) {
            const QByteArray record = file.read(40);
            if (record.size() == 40 && record.startsWith(QByteArrayView("PK\x06\x06", 4)))
                parts = qint64(qMin<quint64>(qFromLittleEndian<quint64>(record.constData() + 32),
                                             quint64(std::numeric_limits<qint64>::max())));
        }
    }
    return parts;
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

    void start(Element element)
    {
        if (element == Element::Phonetic)
            ++phonetic;
        else if (element == Element::Text && phonetic == 0)
            inText = true;
    }
    void end(Element element)
    {
        if (element == Element::Phonetic)
            --phonetic;
        else if (element == Element::Text)
            inText = false;
    }
    void characters(QStringView piece)
    {
        if (!inText)
            return;
        if (text.size() + piece.size() > WorkbookReader::maxCellChars) {
            cut = true;
            return;
        }
        text += piece;
    }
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
    if (isEncrypted())
        return Status::Encrypted;
    // libzip holds the whole directory, a few hundred bytes a part, before the
    // first part can be read.
    {
        QFile file(m_path);
        if (file.open(QIODevice::ReadOnly) && archiveParts(file) > maxParts)
            return Status::TooLarge;
    }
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

    // The package's relations name the workbook part. Relations are taken as
    // they come, not held: a part may list millions.
    QString workbookPart;
    Status status = readRelations(QString(), [&workbookPart](const Relation& relation) {
        if (relation.type.endsWith(u"/officeDocument"))
            workbookPart = relation.target;
    });
    if (status != Status::Read)
        return status;
    if (workbookPart.isEmpty() || zip_name_locate(m_archive, workbookPart.toUtf8().constData(), ZIP_FL_NOCASE) < 0)
        return Status::NotWorkbook;

    QString firstSheetId;
    status = readPart(workbookPart, m_bounds.partBytes, [this, &firstSheetId](QXmlStreamReader& xml) {
        if (!xml.isStartElement())
            return;
        if (xml.name() == u"workbookPr") {
            const QStringView flag = xml.attributes().value(QStringLiteral("date1904"));
            m_date1904 = flag == u"1" || flag == u"true";
        } else if (xml.name() == u"sheet" && firstSheetId.isEmpty()) {
            for (const QXmlStreamAttribute& attribute : xml.attributes()) {
                if (attribute.name() == u"id")
                    firstSheetId = attribute.value().toString();
            }
        }
    });
    if (status != Status::Read)
        return status;

    QString sharedStringsPart;
    status = readRelations(workbookPart, [&](const Relation& relation) {
        if (relation.id == firstSheetId && !firstSheetId.isEmpty())
            m_sheetPart = relation.target;
        if (relation.type.endsWith(u"/sharedStrings"))
            sharedStringsPart = relation.target;
    });
    if (status != Status::Read)
        return status;
    if (m_sheetPart.isEmpty())
        return Status::Damaged;
    return sharedStringsPart.isEmpty() ? Status::Read : readSharedStrings(sharedStringsPart);
}

WorkbookReader::Status WorkbookReader::readSharedStrings(const QString& part)
{
    // Packed into one text, as a table of millions of strings held one by one
    // would take tens of bytes a string besides its characters.
    m_sharedText.clear();
    m_sharedEnds.clear();
    StringCollector item;
    const Status status = readPart(part, m_bounds.partBytes, [this, &item](QXmlStreamReader& xml) {
        if (xml.isStartElement()) {
            const Element element = elementOf(xml.name());
            if (element == Element::StringItem)
                item.clear();
            item.start(element);
        } else if (xml.isCharacters()) {
            item.characters(xml.text());
        } else if (xml.isEndElement()) {
            const Element element = elementOf(xml.name());
            item.end(element);
            if (element != Element::StringItem)
                return;
            if (item.cut) {
                m_sharedEnds << (quint32(m_sharedText.size()) | cutString);
            } else {
                m_sharedText += decodeEscapes(item.text);
                m_sharedEnds << quint32(m_sharedText.size());
            }
            const qint64 held = qint64(m_sharedText.size()) * qint64(sizeof(QChar)) +
                                qint64(m_sharedEnds.size()) * qint64(sizeof(quint32));
            if (held > m_bounds.sharedStringBytes || m_sharedText.size() >= qsizetype(cutString))
                m_handlerStatus = Status::TooManyStrings;
        }
    });
    if (status != Status::Read) {
        m_sharedText = QString();
        m_sharedEnds = QList<quint32>();
    }
    return status;
}

void WorkbookReader::takeSharedString(QStringView index, Cell* cell) const
{
    bool isIndex = false;
    const qsizetype i = index.toLongLong(&isIndex);
    if (!isIndex || i < 0 || i >= m_sharedEnds.size())
        return;
    const quint32 end = m_sharedEnds[i];
    const quint32 start = i == 0 ? 0 : m_sharedEnds[i - 1] & ~cutString;
    if (end & cutString) {
        cell->cut = true;
        return;
    }
    cell->text = m_sharedText.mid(start, end - start);
}

WorkbookReader::Status WorkbookReader::readRelations(const QString& part,
                                                     const std::function<void(const Relation&)>& take)
{
    const QString folder = folderOf(part);
    const QString name = part.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    const QString relationsPart =
        (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("_rels/") + name + QStringLiteral(".rels");
    if (zip_name_locate(m_archive, relationsPart.toUtf8().constData(), ZIP_FL_NOCASE) < 0)
        return part.isEmpty() ? Status::NotWorkbook : Status::Read;
    return readPart(relationsPart, m_bounds.partBytes, [&](QXmlStreamReader& xml) {
        if (!xml.isStartElement() || xml.name() != u"Relationship")
            return;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (attributes.value(QStringLiteral("TargetMode")) == u"External")
            return;
        take({attributes.value(QStringLiteral("Id")), attributes.value(QStringLiteral("Type")),
              partName(folder, attributes.value(QStringLiteral("Target")).toString())});
    });
}

WorkbookReader::Status WorkbookReader::readPart(const QString& name, qint64 maxBytes, const TokenHandler& handler,
                                                const std::atomic_bool* stop)
{
    const zip_int64_t index = zip_name_locate(m_archive, name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0)
        return Status::Damaged;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_archive, zip_uint64_t(index), 0, &stat) != 0)
        return Status::Damaged;
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
        return Status::Encrypted;
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > zip_uint64_t(maxBytes))
        return Status::TooLarge;
    zip_file_t* file = zip_fopen_index(m_archive, zip_uint64_t(index), 0);
    if (!file)
        return Status::Damaged;

    QXmlStreamReader xml;
    XmlPieceFeed feed;
    QByteArray chunk(chunkBytes, Qt::Uninitialized);
    QByteArray fed;
    qint64 total = 0;
    bool ended = false;
    Status status = Status::Read;
    m_handlerStatus = Status::Read;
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
        fed.clear();
        const XmlPieceFeed::Fault fault = feed.feed(QByteArrayView(chunk.constData(), qsizetype(read)), &fed);
        if (fault != XmlPieceFeed::Fault::None) {
            status = fault == XmlPieceFeed::Fault::TooLarge ? Status::TooLarge : Status::Damaged;
            break;
        }
        xml.addData(fed);
        // Until the bytes run out (an error the next piece clears) or the document ends.
        while (!ended && m_handlerStatus == Status::Read) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::Invalid)
                break;
            handler(xml);
            ended = token == QXmlStreamReader::EndDocument;
        }
        if (m_handlerStatus != Status::Read) {
            status = m_handlerStatus;
            break;
        }
        if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
            status = Status::Damaged;
            break;
        }
    }
    zip_fclose(file);
    return status;
}

WorkbookReader::Status WorkbookReader::readRows(const RowHandler& handler, const std::atomic_bool* stop)
{
    if (!m_archive || m_sheetPart.isEmpty())
        return Status::NotWorkbook;
    Row row;
    int rowNumber = 0;
    qsizetype rowChars = 0;  // held in the row's cells so far
    bool inRow = false;
    int column = 0;
    int nextColumn = 0;
    bool kept = false;  // the cell's column is kept
    CellType type = CellType::Number;
    QString value;  // the <v> of a cell
    bool inValue = false;
    bool valueCut = false;
    bool inInline = false;
    StringCollector inlineText;
    const auto endRow = [&] {
        inRow = false;
        if (!handler(rowNumber, row) || (stop && stop->load(std::memory_order_relaxed)))
            m_handlerStatus = Status::Stopped;
    };
    const auto startRow = [&](QStringView numberText) {
        // Numbers past the sheet's last row are no row of a sheet, and counting
        // on from the last would pass what a row number holds.
        if (numberText.isNull()) {
            if (rowNumber >= maxRows)
                return false;
            ++rowNumber;
        } else {
            bool numbered = false;
            const qint64 number = numberText.toLongLong(&numbered);
            if (!numbered || number < 1 || number > maxRows)
                return false;
            rowNumber = int(number);
        }
        row.clear();
        rowChars = 0;
        nextColumn = 0;
        inRow = true;
        return true;
    };
    const auto endCell = [&] {
        if (!kept)
            return;
        Cell cell;
        switch (type) {
            case CellType::Shared:
                takeSharedString(value, &cell);
                break;
            case CellType::Inline:
                cell.text = decodeEscapes(std::move(inlineText.text));
                cell.cut = inlineText.cut;
                break;
            case CellType::Text:
                cell.text = decodeEscapes(std::move(value));  // a formula's text, an error, an ISO date
                cell.cut = valueCut;
                break;
            case CellType::Boolean:
                cell.text = value == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                break;
            case CellType::Number:
                cell.number = !value.isEmpty();
                cell.text = std::move(value);
                cell.cut = valueCut;
                break;
        }
        value.clear();
        inlineText.clear();
        if (rowChars + cell.text.size() > maxRowChars) {
            cell.text.clear();
            cell.cut = true;
        }
        rowChars += cell.text.size();
        if (size_t(column) >= row.size())
            row.resize(size_t(column) + 1);
        row[size_t(column)] = std::move(cell);
    };
    return readPart(
        m_sheetPart, m_bounds.sheetBytes,
        [&](QXmlStreamReader& xml) {
            if (xml.isStartElement()) {
                const Element element = elementOf(xml.name());
                if (element == Element::Row) {
                    if (!startRow(xml.attributes().value(QStringLiteral("r"))))
                        m_handlerStatus = Status::Damaged;
                } else if (element == Element::Cell && inRow) {
                    // The attributes are looked at once, by view: a sheet has millions of cells.
                    QStringView reference;
                    QStringView typeName;
                    const QXmlStreamAttributes attributes = xml.attributes();
                    for (const QXmlStreamAttribute& attribute : attributes) {
                        const QStringView attributeName = attribute.qualifiedName();
                        if (attributeName == u"r" && reference.isNull())
                            reference = attribute.value();
                        else if (attributeName == u"t" && typeName.isNull())
                            typeName = attribute.value();
                    }
                    const int referenced = columnOf(reference);
                    column = referenced >= 0 ? referenced : nextColumn;
                    nextColumn = std::min(column, maxColumns) + 1;
                    kept = column < maxColumns &&
                           (m_keptColumns.empty() ||
                            std::find(m_keptColumns.begin(), m_keptColumns.end(), column) != m_keptColumns.end());
                    type = cellTypeOf(typeName);
                    value.clear();
                    valueCut = false;
                    inlineText.clear();
                } else if (element == Element::Value) {
                    inValue = true;
                } else if (element == Element::InlineString) {
                    inInline = true;
                } else if (inInline) {
                    inlineText.start(element);
                }
            } else if (xml.isCharacters()) {
                // The text of a cell that is not kept is not held at all.
                if (inValue && kept) {
                    if (value.size() + xml.text().size() > maxCellChars)
                        valueCut = true;
                    else
                        value += xml.text();
                } else if (inInline && kept) {
                    inlineText.characters(xml.text());
                }
            } else if (xml.isEndElement()) {
                const Element element = elementOf(xml.name());
                if (element == Element::Value) {
                    inValue = false;
                } else if (element == Element::InlineString) {
                    inInline = false;
                } else if (inInline) {
                    inlineText.end(element);
                } else if (element == Element::Cell && inRow) {
                    endCell();
                } else if (element == Element::Row && inRow) {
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
