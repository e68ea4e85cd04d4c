#pragma once

#include <zip.h>

#include <QByteArray>
#include <QString>

// Every entry of a zip file (a workbook's XML parts) decompressed and joined,
// for tests that look for a text anywhere in it; empty when it cannot be read.
inline QByteArray zipText(const QString& path)
{
    int error = 0;
    zip_t* archive = zip_open(path.toLocal8Bit().constData(), ZIP_RDONLY, &error);
    if (!archive)
        return {};
    QByteArray text;
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    for (zip_int64_t index = 0; index < entries; ++index) {
        zip_file_t* entry = zip_fopen_index(archive, zip_uint64_t(index), 0);
        if (!entry)
            continue;
        char buffer[65536];
        zip_int64_t read = 0;
        while ((read = zip_fread(entry, buffer, sizeof buffer)) > 0)
            text.append(buffer, qsizetype(read));
        zip_fclose(entry);
    }
    zip_close(archive);
    return text;
}
