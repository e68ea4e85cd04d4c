#pragma once

#include <QCryptographicHash>
#include <QFile>
#include <QString>

// A file's bytes as one fingerprint, for tests that a file was left exactly as
// it was; empty when it cannot be read.
inline QByteArray fileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}
