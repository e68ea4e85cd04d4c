#pragma once

#include <QFileDevice>
#include <QString>

class QSaveFile;

// Applicants' data is personal: every folder and file the program makes is its
// user's alone (0700 and 0600), whatever the process's umask. What exists
// already keeps the mode its owner gave it.
namespace PrivateFiles {

constexpr QFileDevice::Permissions filePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

// Makes path and any missing folder above it, each new one 0700; false when
// path is not a folder afterwards.
bool makeFolder(const QString& path);

// Makes an empty 0600 file at path unless something bears the name already;
// false when path names no file afterwards.
bool makeFile(const QString& path);

// Opens file for writing; a file it will newly create becomes 0600, one it
// replaces keeps its mode.
bool openForWriting(QSaveFile& file);

}  // namespace PrivateFiles
