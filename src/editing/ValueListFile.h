#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

// The three value lists (主体, 邀约者, 面试人): GBK text files in the data
// directory, one entry per CR LF line. Only the pair CR LF separates; a bare LF
// or CR stays inside its entry. Nothing is trimmed and nothing sorted.
namespace ValueListFile {

// "主体", "邀约者", "面试人": the list names, in the order of the editor's combo boxes.
QStringList listNames();

// <programDir>/date/<listName>.txt
QString path(const QString& programDir, const QString& listName);

// A list file larger than this is not read: the editor reads its lists on the
// user-interface thread, and a list of this size already holds tens of
// thousands of entries, more than a combo box can usefully offer.
constexpr qint64 maxFileBytes = 1024 * 1024;
// "主体列表文件超过1MB，无法打开！": what the user is told about such a file.
QString tooLargeText(const QString& listName);

// The text a file's bytes hold: up to the first zero byte, decoded from GBK.
QString decode(QByteArrayView bytes);
// The file's text; empty when the file is missing or cannot be read, and when it
// is larger than maxFileBytes, which *tooLarge then tells.
QString read(const QString& path, bool* tooLarge = nullptr);
// Replaces the file's whole content by the text's GBK bytes, nothing added. The
// old content stays when the write fails.
bool write(const QString& path, QStringView text);

// The non-empty pieces of a text split at every CR LF, in order, duplicates kept.
QStringList entries(QStringView text);

}  // namespace ValueListFile
