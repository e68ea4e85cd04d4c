#include "editing/ValueListFile.h"

#include <QFile>
#include <QSaveFile>

#include "store/DatabaseFile.h"
#include "common/GbkCodec.h"
#include "common/PrivateFiles.h"

namespace ValueListFile {

QStringList listNames()
{
    return {QStringLiteral("主体"), QStringLiteral("邀约者"), QStringLiteral("面试人")};
}

QString path(const QString& programDir, const QString& listName)
{
    return DatabaseFile::dataDirectory(programDir) + u'/' + listName + QStringLiteral(".txt");
}

QString decode(QByteArrayView bytes)
{
    // No GBK or GB18030 sequence holds a zero byte, so cutting the bytes is the
    // same as cutting the text.
    const qsizetype zero = bytes.indexOf('\0');
    return Gbk::decode(zero < 0 ? bytes : bytes.first(zero));
}

QString tooLargeText(const QString& listName)
{
    return listName + QStringLiteral("列表文件超过1MB，无法打开！");
}

QString read(const QString& path, bool* tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Read one byte past the limit rather than trust the size, which a file that
    // grows meanwhile (or a pipe) would not keep.
    const QByteArray bytes = file.read(maxFileBytes + 1);
    if (bytes.size() > maxFileBytes) {
        if (tooLarge)
            *tooLarge = true;
        return {};
    }
    return decode(bytes);
}

bool write(const QString& path, QStringView text)
{
    QSaveFile file(path);
    if (!PrivateFiles::openForWriting(file))
        return false;
    const QByteArray bytes = Gbk::encode(text);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QStringList entries(QStringView text)
{
    QStringList result;
    for (QStringView piece : text.tokenize(u"\r\n", Qt::SkipEmptyParts))
        result.append(piece.toString());
    return result;
}

}  // namespace ValueListFile
