#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Every file the program reads or writes (value lists, CSV) is GBK. A character
// GBK has is written exactly as a GBK file holds it; one it lacks (rare name
// characters such as 𠮷, emoji) as its GB18030 four-byte sequence, so nothing is
// lost and a file of GBK characters stays byte for byte a GBK file. The two-byte
// codes that GBK gives to private-use characters but GB18030 to real ones (ḿ,
// 〾, 㩳 ...) are read as the real characters, and the private-use characters
// are written in four bytes, so every character comes back as itself. Invalid or
// truncated bytes decode to U+FFFD, never dropped.
namespace Gbk {

QByteArray encode(QStringView text);
// Appends to out exactly the bytes of encode(QString::fromUtf8(utf8)), taking
// the short way for the characters GBK has: UTF-8 as the database holds it,
// written without a string in between.
void appendUtf8(QByteArray& out, QByteArrayView utf8);
// The same when every character of utf8 is one GBK has, well-formed; otherwise
// false, with out as it was.
bool tryAppendUtf8(QByteArray& out, QByteArrayView utf8);
// tryAppendUtf8() into a buffer with room for utf8.size() bytes at out: the end
// of the bytes written, or nullptr when a character needs the long way.
char* writeUtf8(char* out, QByteArrayView utf8);
QString decode(QByteArrayView bytes);

}  // namespace Gbk
