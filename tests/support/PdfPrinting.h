#pragma once

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include "common/Prompts.h"

// A print dialog that sends the job to a PDF file and remembers the paper it was
// preset with; error messages are kept, every other prompt answers no.
class PdfPrompts final : public Prompts {
public:
    explicit PdfPrompts(QString path) : m_path(std::move(path)) {}
    void notice(QWidget*, const QString&, const QString&) override {}
    void error(QWidget*, const QString&, const QString& text) override { m_errors.append(text); }
    bool question(QWidget*, const QString&, const QString&) override { return false; }
    QString chooseFile(QWidget*, const FileRequest&) override { return {}; }
    bool choosePrinter(QWidget*, QPrinter& printer) override
    {
        m_pageSize = printer.pageLayout().pageSize().id();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_path);
        return true;
    }
    QString m_path;
    QPageSize::PageSizeId m_pageSize = QPageSize::Custom;
    QStringList m_errors;
};

// The words on a PDF's pages as pdftotext (poppler-utils) reads them, with
// options such as -layout; a text saying what went wrong, in angle brackets,
// when it cannot be read.
inline QString pdfText(const QString& path, const QStringList& options = {})
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        return QStringLiteral("<pdftotext (poppler-utils) missing>");
    QProcess extract;
    extract.start(pdftotext, options + QStringList{path, QStringLiteral("-")});
    if (!extract.waitForFinished(30000))
        return QStringLiteral("<pdftotext did not end>");
    // Some CJK fonts map characters such as 小 and 页 to their radical forms in the
    // text layer; the supplement's forms have no compatibility mapping of their own.
    return QString::fromUtf8(extract.readAllStandardOutput())
        .normalized(QString::NormalizationForm_KC)
        .replace(QChar(0x2EDA), QChar(0x9875));
}
