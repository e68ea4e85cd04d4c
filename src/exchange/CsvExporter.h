#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "records/RecordColumns.h"

class QIODevice;

// Builds the bytes of an exported CSV file: the header line, then one line of
// eleven comma-separated fields per record, every line ended by CR LF, in GBK.
// There is no quoting, so a value is made safe for its field instead: a CR LF
// becomes a space and an ASCII comma a full-width one. A value that a spreadsheet
// would run as a formula, or that begins with an apostrophe, gets one apostrophe
// in front, which the import takes off again (fieldValue). Other values are
// written exactly as stored.
class CsvExporter {
public:
    static constexpr int fieldCount = 11;

    // The eleven column titles joined by commas, without the line end.
    static QString headerLine();
    static QByteArray headerBytes();  // with its CR LF, in GBK
    // The text that stood between fields before the commas were put in. Fields
    // are joined with commas directly, so a value that holds it keeps it as it is
    // and no later field of its line shifts.
    static QString joinToken();
    // One value as a field of a line: what every exported field goes through, for
    // other tables written with the same line rules.
    static QString fieldText(const QString& value);

    // Whether a spreadsheet opening the file would take the field for a formula:
    // after any leading spaces, tabs and line breaks it begins with "=" or "@", or
    // with "+" or "-" not followed by a plain number (-5, +8613800000001, -1.5).
    static bool looksLikeFormula(QStringView field);
    // The text written for a value, before commas and line breaks are dealt with:
    // an apostrophe in front when it looks like a formula or begins with one itself.
    static bool needsApostrophe(QStringView value);
    // The value a field of an exported line stands for: the apostrophe put in
    // front by the export taken off, any other field as it is.
    static QString fieldValue(QStringView field);

    // A record, its date as the date reading takes addtime; the
    // line holds the texts the list shows in columns 1 to 11.
    void addRecord(const Record& row);
    // The texts of the record list's columns 1 to 11 of one row.
    void addCells(const QStringList& cells);

    int lineCount() const { return m_lineCount; }
    void clear();

    // The data lines alone, in GBK.
    QByteArray lineBytes() const;
    // The data lines as text, commas in place; the exporter is empty afterwards.
    QString takeLineText();
    // The whole file: header line, CR LF, the data lines.
    QByteArray fileBytes() const { return headerBytes() + lineBytes(); }

    static bool writeTo(QIODevice& device, const QByteArray& bytes);
    // Replaces the file whole: the bytes go to a temporary file beside it that is
    // renamed over it only once everything is written. False when that fails.
    static bool writeFile(const QString& path, const QByteArray& bytes);

private:
    void appendField(const QString& value);

    QString m_text;  // data lines, commas in place of the join token
    int m_lineCount = 0;
};
