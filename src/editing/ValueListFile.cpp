#include "editing/ValueListFile.h"

#include <QFile>
#include <QSaveFile>

#include "store/DatabaseFile.h"
#include "store/GbkCodec.h"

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

QString read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decode(file.readAll());
}

bool write(const QString& path, QStringView text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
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
