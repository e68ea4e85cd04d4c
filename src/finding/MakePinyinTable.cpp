// Build-time tool: turns the Unihan readings that Debian's unicode-data ships
// (Unihan_Readings.txt.bz2) into a C++ table of every Mandarin reading of every
// character, tones dropped, so the program carries the readings without a
// hand-typed list. Usage: MakePinyinTable <Unihan_Readings.txt.bz2> <out.cpp>
#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <bzlib.h>

#include <cstdio>
#include <map>
#include <set>
#include <vector>

namespace {

QByteArray readBzip2(const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return {};
    int error = BZ_OK;
    BZFILE* bz = BZ2_bzReadOpen(&error, file, 0, 0, nullptr, 0);
    QByteArray text;
    char buffer[1 << 16];
    while (error == BZ_OK) {
        const int n = BZ2_bzRead(&error, bz, buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, n);
    }
    const bool complete = error == BZ_STREAM_END;
    BZ2_bzReadClose(&error, bz);
    std::fclose(file);
    return complete ? text : QByteArray();
}

// "zhāng" -> "zhang", "lǜ" -> "lv" (the letter typed for ü), "ê̄" -> "e".
QString toneless(const QString& reading)
{
    const QString decomposed = reading.normalized(QString::NormalizationForm_D);
    QString plain;
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const QChar c = decomposed.at(i);
        if (c.unicode() == 0x0308 && !plain.isEmpty() && plain.back() == u'u') {
            plain.back() = u'v';
            continue;
        }
        if (c.unicode() >= 0x0300 && c.unicode() <= 0x036F)
            continue;
        if (c >= u'a' && c <= u'z')
            plain.append(c);
        else if (c >= u'A' && c <= u'Z')
            plain.append(c.toLower());
        else
            return {};
    }
    return plain;
}

// Every field that gives Mandarin readings: a reading is a run of letters after
// an optional "page.position:" and before an optional "(frequency)".
QStringList readingsOf(const QString& field, const QString& value)
{
    QStringList found;
    for (const QString& item : value.split(u' ', Qt::SkipEmptyParts)) {
        QString part = item;
        if (field == u"kHanyuPinyin" || field == u"kXHC1983" || field == u"kTGHZ2013")
            part = part.section(u':', 1);
        if (field == u"kHanyuPinlu")
            part = part.section(u'(', 0, 0);
        for (const QString& one : part.split(u',', Qt::SkipEmptyParts))
            found.append(one);
    }
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: MakePinyinTable Unihan_Readings.txt.bz2 out.cpp\n");
        return 2;
    }
    const QByteArray text = readBzip2(argv[1]);
    if (text.isEmpty()) {
        std::fprintf(stderr, "MakePinyinTable: cannot read %s\n", argv[1]);
        return 1;
    }
    static const std::set<QString> fields = {u"kMandarin"_qs, u"kHanyuPinyin"_qs, u"kXHC1983"_qs,
                                             u"kTGHZ2013"_qs, u"kHanyuPinlu"_qs};
    std::map<char32_t, std::set<QString>> readings;
    for (const QByteArray& rawLine : text.split('\n')) {
        if (!rawLine.startsWith("U+"))
            continue;
        const QList<QByteArray> cells = rawLine.split('\t');
        if (cells.size() < 3)
            continue;
        const QString field = QString::fromLatin1(cells.at(1));
        if (!fields.count(field))
            continue;
        bool ok = false;
        const char32_t codePoint = cells.at(0).mid(2).toUInt(&ok, 16);
        if (!ok)
            continue;
        for (const QString& reading : readingsOf(field, QString::fromUtf8(cells.at(2)).trimmed())) {
            const QString plain = toneless(reading);
            if (!plain.isEmpty())
                readings[codePoint].insert(plain);
        }
    }

    std::set<QString> syllableSet;
    for (const auto& [codePoint, set] : readings)
        syllableSet.insert(set.begin(), set.end());
    const std::vector<QString> syllables(syllableSet.begin(), syllableSet.end());
    std::map<QString, int> syllableIndex;
    for (int i = 0; i < int(syllables.size()); ++i)
        syllableIndex[syllables[i]] = i;

    QByteArray out;
    out += "// Generated at build time from Unihan_Readings.txt; do not edit.\n";
    out += "#include \"finding/PinyinTableData.h\"\n\nnamespace PinyinTableData {\n\n";
    out += "const char* const syllables[] = {\n";
    for (const QString& s : syllables)
        out += "    \"" + s.toLatin1() + "\",\n";
    out += "};\nconst int syllableCount = " + QByteArray::number(int(syllables.size())) + ";\n\n";
    out += "const Entry entries[] = {\n";
    int offset = 0;
    for (const auto& [codePoint, set] : readings) {
        out += "    {0x" + QByteArray::number(uint(codePoint), 16) + ", " + QByteArray::number(offset) + ", " +
               QByteArray::number(int(set.size())) + "},\n";
        offset += int(set.size());
    }
    out += "};\nconst int entryCount = " + QByteArray::number(int(readings.size())) + ";\n\n";
    out += "const unsigned short readings[] = {\n";
    for (const auto& [codePoint, set] : readings) {
        out += "   ";
        for (const QString& s : set)
            out += " " + QByteArray::number(syllableIndex[s]) + ",";
        out += "\n";
    }
    out += "};\n\n} // namespace PinyinTableData\n";

    QSaveFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        std::fprintf(stderr, "MakePinyinTable: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
