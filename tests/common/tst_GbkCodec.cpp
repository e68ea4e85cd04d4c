/*
 * Checks Gbk::encode, Gbk::decode and Gbk::appendUtf8 against fixed bytes and against each other.
 * Characters with a GBK code must keep its one or two bytes, and the rest become four-byte GB18030
 * sequences, so that text survives a round trip. Broken input, such as a lone surrogate or a
 * cut-off sequence, must turn into replacement characters without taking its neighbours along.
 * Tables hold the chosen cases, and loops over whole ranges of codes catch what the tables leave
 * out.
 */
#include <QTest>

#include "GbkRiskyCharacters.h"
#include "common/GbkCodec.h"

class TestGbkCodec : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void encode_data();
    void encode();
    void roundTrip_data();
    void roundTrip();
    void decode_data();
    void decode();
    void everyGbkPairSurvivesDecodeAndEncode();
    void rareCharacterOnlyChangesItsOwnBytes_data();
    void rareCharacterOnlyChangesItsOwnBytes();
    void loneSurrogateIsNotDropped_data();
    void loneSurrogateIsNotDropped();
    void everyCharacterComesBack();
    void riskyCharacter_data();
    void riskyCharacter();
    void privateUseCodeFromAnotherProgramReadsAsTheRealCharacter();
    void appendUtf8_data();
    void appendUtf8();
    void appendUtf8MatchesEncodeForEveryCharacter();
};

// Expected bytes are GBK code points (中 D6D0, 文 CEC4, ’ A1AF, ， A3AC, 〓 A1FE, € 80)
// and GB18030 four-byte sequences worked out from the linear index
// (U+10000 is 90 30 81 30; each byte steps 10, 126, 10).
void TestGbkCodec::encode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("ASCII") << "Hello, 2024-03-05!" << QByteArray("Hello, 2024-03-05!");
    QTest::newRow("Chinese") << "中文" << QByteArray::fromHex("d6d0cec4");
    QTest::newRow("question mark stays a question mark") << "?" << QByteArray("?");
    QTest::newRow("question mark beside Chinese") << "中?文" << QByteArray::fromHex("d6d03fcec4");
    QTest::newRow("euro sign as GBK has it") << "€" << QByteArray::fromHex("80");
    QTest::newRow("the remark sanitiser's signs") << "’，〓" << QByteArray::fromHex("a1afa3aca1fe");
    // U+20BB7 lies 68535 places after U+10000. 68535 = 5 * 12600 + 4 * 1260 + 49 * 10 + 5, and
    // adding 5, 4, 49 and 5 to 90 30 81 30 gives 95 34 B2 35.
    QTest::newRow("rare name character as four bytes") << "𠮷" << QByteArray::fromHex("9534b235");
    // U+1F600 lies 62976 places after U+10000, which is 4 * 12600 + 9 * 1260 + 123 * 10 + 6, hence
    // 94 39 FC 36.
    QTest::newRow("emoji as four bytes") << "😀" << QByteArray::fromHex("9439fc36");
    QTest::newRow("rare character among GBK ones")
        << "吉𠮷?" << QByteArray::fromHex("bcaa") + QByteArray::fromHex("9534b235") + "?";
    QTest::newRow("empty") << "" << QByteArray();
}

void TestGbkCodec::encode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    // Comparing spaced hex instead of raw bytes lets a failure message show the differing bytes
    // one by one.
    QCOMPARE(Gbk::encode(text).toHex(' '), bytes.toHex(' '));
}

void TestGbkCodec::roundTrip_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("ASCII with CR LF") << "a,b,c\r\n1,2,3\r\n";
    QTest::newRow("CSV line") << "2024-03-05,某公司,李四,张三,13800138000,王五,是,家里有事，改天,否";
    QTest::newRow("question marks and rare characters") << "?𠮷?😀?";
    QTest::newRow("emoji family joined by U+200D") << "👨\u200D👩\u200D👧";
    QTest::newRow("byte order mark and soft hyphen") << "\uFEFFa\u00ADb";
    QTest::newRow("Japanese kana GBK has") << "ひらがな";
    QTest::newRow("Korean GBK lacks") << "한국어";
    QTest::newRow("Latin with accents") << "café naïve";
    QTest::newRow("replacement character") << "\uFFFD";
    QTest::newRow("C1 control") << "\u0080";
    QTest::newRow("long text with a rare character near the end") << QString(5000, u'张') + "𠮷";
    // Long runs are decoded in slices of 64 KiB; no sequence may be cut at a seam.
    QTest::newRow("odd-aligned Chinese beyond one slice") << "a" + QString(40000, u'中') + "b";
    // The leading "a" shifts the four-byte sequences to offsets 1, 5, 9 and so on. A seam at byte
    // 65536 then falls after the third byte of a sequence, since 65535 = 4 * 16383 + 3. The row
    // above does the same with pairs: 65535 is odd, so the seam splits one.
    QTest::newRow("four-byte characters beyond one slice") << "a" + QStringLiteral("😀").repeated(20000);
}

void TestGbkCodec::roundTrip()
{
    QFETCH(QString, text);
    QCOMPARE(Gbk::decode(Gbk::encode(text)), text);
}

void TestGbkCodec::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    const QString bad(QChar::ReplacementCharacter);
    QTest::newRow("ASCII") << QByteArray("abc?") << "abc?";
    QTest::newRow("Chinese") << QByteArray::fromHex("d6d0cec4") << "中文";
    QTest::newRow("0x80 is the euro sign") << QByteArray::fromHex("80") << "€";
    QTest::newRow("four-byte rare character") << QByteArray::fromHex("9534b235") << "𠮷";
    QTest::newRow("four-byte between two-byte") << QByteArray::fromHex("d6d09534b235cec4") << "中𠮷文";
    QTest::newRow("0xFF between ASCII") << QByteArray::fromHex("41ff42") << "A" + bad + "B";
    QTest::newRow("two 0xFF bytes give two replacements") << QByteArray::fromHex("ffff") << bad + bad;
    QTest::newRow("lead byte cut off at the end") << QByteArray::fromHex("41d6") << "A" + bad;
    // 0x0D cannot be a second byte, so only the lead byte is replaced and the line break is read
    // again as itself. Swallowing it would join two lines of a file.
    QTest::newRow("lead byte before a line break") << QByteArray::fromHex("d60d0a") << bad + "\r\n";
    QTest::newRow("lead byte with 0x7F") << QByteArray::fromHex("d67f41") << bad + "\x7f" + "A";
    QTest::newRow("lead byte with 0xFF") << QByteArray::fromHex("d6ff") << bad + bad;
    // 95 34 starts a four-byte sequence, but 41 cannot be its third byte. Only 95 is replaced;
    // reading goes on at 34, which is the digit 4, and then at 41, the letter A.
    QTest::newRow("four-byte sequence cut off") << QByteArray::fromHex("953441") << bad + "4A";
    // All four bytes have the right ranges, so they are taken as one sequence and give one
    // replacement, unlike the two 0xFF bytes above, which give one each.
    QTest::newRow("four-byte form outside Unicode") << QByteArray::fromHex("fe39fe39") << bad;
    QTest::newRow("empty") << QByteArray() << "";
}

void TestGbkCodec::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(Gbk::decode(bytes), text);
}

void TestGbkCodec::everyGbkPairSurvivesDecodeAndEncode()
{
    // A file of GBK characters must stay byte for byte the same file.
    QByteArray all;
    // 126 lead bytes with 190 trail bytes each make 23940 pairs, or 47880 bytes.
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            // 0x7F is not a trail byte in GBK; leaving it in would put replacement characters into
            // the text.
            if (trail == 0x7F)
                continue;
            all.append(char(lead));
            all.append(char(trail));
        }
    }
    const QString text = Gbk::decode(all);
    QVERIFY(!text.contains(QChar::ReplacementCharacter));
    // size() counts UTF-16 units, so this also shows that each pair gives exactly one unit and no
    // surrogate pair.
    QCOMPARE(text.size(), all.size() / 2);
    // Holds only if no two pairs decode to the same character, because encode can pick just one
    // code for it.
    QCOMPARE(Gbk::encode(text), all);
}

void TestGbkCodec::rareCharacterOnlyChangesItsOwnBytes_data()
{
    QTest::addColumn<int>("position");
    QTest::newRow("first") << 0;
    QTest::newRow("middle") << 300;
    QTest::newRow("last") << 1000;
}

void TestGbkCodec::rareCharacterOnlyChangesItsOwnBytes()
{
    QFETCH(int, position);
    const QString plain = QString(1000, u'中');
    QString text = plain;
    text.insert(position, QStringLiteral("😀"));
    // Each 中 takes two bytes, so the character position 300 is byte 600. The four emoji bytes are
    // put into the plain encoding there, and the 2000 bytes around them must stay as they were.
    const QByteArray expected = Gbk::encode(plain).insert(position * 2, QByteArray::fromHex("9439fc36"));
    QCOMPARE(Gbk::encode(text), expected);
}

void TestGbkCodec::loneSurrogateIsNotDropped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString bad(QChar::ReplacementCharacter);
    QTest::newRow("high in the middle") << "a" + QString(QChar(0xD83D)) + "b"
                                        << "a" + bad + "b";
    // An encoder that keeps state takes a high surrogate at the end for the first
    // half of a pair still to come, and writes nothing.
    QTest::newRow("high at the end") << "a" + QString(QChar(0xD895)) << "a" + bad;
    QTest::newRow("high alone") << QString(QChar(0xD895)) << bad;
    QTest::newRow("low at the start") << QString(QChar(0xDC00)) + "中" << bad + "中";
    // The complete pair of 𠮷 ends right before the lone high surrogate, so the encoder must have
    // finished with the pair before it judges the next unit.
    QTest::newRow("high at the end after a rare character") << "𠮷" + QString(QChar(0xD800)) << "𠮷" + bad;
}

void TestGbkCodec::loneSurrogateIsNotDropped()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The result is compared as text after decoding, so the test asks only that a replacement
    // character comes back and does not fix its bytes.
    QCOMPARE(Gbk::decode(Gbk::encode(text)), expected);
}

void TestGbkCodec::everyCharacterComesBack()
{
    // Every character but the surrogates (which are no characters), all in one
    // text, and each of the Basic Multilingual Plane alone (beyond it every
    // character takes the same four-byte road), so neither a character's own
    // bytes nor its neighbours can change what comes back.
    QString all;
    QStringList lost;
    // Starts at 1, so U+0000 is not part of this sweep.
    for (char32_t u = 1; u < 0x110000; ++u) {
        if (QChar::isSurrogate(u))
            continue;
        const QString c = QString::fromUcs4(&u, 1);
        all += c;
        // Collecting the failures instead of stopping at the first one shows at once whether a
        // single character or a whole range is lost.
        if (u < 0x10000 && Gbk::decode(Gbk::encode(c)) != c)
            lost.append(QStringLiteral("U+%1").arg(quint32(u), 4, 16, QLatin1Char('0')).toUpper());
    }
    QCOMPARE(lost, QStringList());
    // The characters beyond the Basic Multilingual Plane alone encode to 4 MiB, so this pass also
    // crosses many decoding slices with mixed sequence lengths.
    QVERIFY(Gbk::decode(Gbk::encode(all)) == all);
}

void TestGbkCodec::riskyCharacter_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<bool>("twoByteCode");  // written as a GBK two-byte code

    const QStringList risky = gbkRiskyCharacters();
    for (const QString& c : risky) {
        const char16_t u = c[0].unicode();
        // The category decides the expected length: a private-use character must take four bytes,
        // while a real character in the list keeps its two-byte code.
        const bool privateUse = QChar::category(u) == QChar::Other_PrivateUse;
        QTest::addRow("U+%04X", unsigned(u)) << c << !privateUse;
    }
    // The ones found in the field, named again so that the scan cannot miss them.
    for (const char16_t u : {u'\u3A73', u'\u4D13', u'\u4C9F', u'\u01F9', u'\u1E3F', u'\u303E'}) {
        QVERIFY(risky.contains(QString(QChar(u))));
        QTest::addRow("named U+%04X", unsigned(u)) << QString(QChar(u)) << true;
    }
    // A private-use character, so its row from the loop above expects four bytes; it gets no named
    // row because those expect two.
    QVERIFY(risky.contains(QString(QChar(0xF8F5))));
}

void TestGbkCodec::riskyCharacter()
{
    QFETCH(QString, character);
    QFETCH(bool, twoByteCode);
    // With Chinese characters on both sides, a wrong sequence length would also show up as a
    // damaged neighbour.
    const QString text = "张" + character + "三";
    const QByteArray bytes = Gbk::encode(text);
    QCOMPARE(Gbk::decode(bytes), text);
    // Real characters keep GBK's two-byte code, which any GBK reader takes; the
    // private-use characters that code used to stand for go to four bytes.
    QCOMPARE(bytes.size(), twoByteCode ? 6 : 8);
}

void TestGbkCodec::privateUseCodeFromAnotherProgramReadsAsTheRealCharacter()
{
    // FE64 is 㩳 in GB18030 and a private-use character in GBK; A8BC is ḿ.
    QCOMPARE(Gbk::decode(QByteArray::fromHex("fe64a8bc41")), QString("\u3A73\u1E3FA"));
    // The way back must give the same two codes, so such a file does not change when it is read
    // and written again.
    QCOMPARE(Gbk::encode(u"\u3A73\u1E3F"), QByteArray::fromHex("fe64a8bc"));
}

// Rows hold raw UTF-8, partly broken. The literal with the lone continuation byte is split in two
// because \x takes every hex digit that follows, and the b would become part of the escape.
void TestGbkCodec::appendUtf8_data()
{
    QTest::addColumn<QByteArray>("utf8");

    QTest::newRow("empty") << QByteArray();
    // The length is given because a constructor that looks for the end of the string would stop at
    // the NUL after the first letter.
    QTest::newRow("ASCII with NUL and DEL") << QByteArray("a\0b\x7f,\r\n", 7);
    QTest::newRow("CSV line") << QString("2024-03-05,某公司,李四,张三,13800138000,是,家里有事，改天").toUtf8();
    QTest::newRow("euro, accents and full-width signs") << QString("€ café ’，〓").toUtf8();
    QTest::newRow("rare name character") << QString("张𠮷三").toUtf8();
    QTest::newRow("Korean GBK lacks") << QString("张한국어").toUtf8();
    QTest::newRow("joiner and byte order mark") << QString("a\u200Db\uFEFFc").toUtf8();
    QTest::newRow("private-use character standing for a real one") << QString("张\uE7C7三").toUtf8();
    QTest::newRow("U+F8F5") << QString("张\uF8F5").toUtf8();
    QTest::newRow("real characters GBK codes as private use") << QString("\u3A73\u1E3F").toUtf8();
    // Bytes a text column may hold although they are no UTF-8.
    QTest::newRow("lone continuation byte") << QByteArray(
        "a\x80"
        "b");
    QTest::newRow("sequence cut off at the end") << QByteArray("\xe4\xb8");
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf");
    QTest::newRow("overlong three-byte form") << QByteArray("\xe0\x80\xaf");
    // These bytes would be U+D800, a surrogate, which UTF-8 does not allow.
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80");
    // E9 announces three bytes, but E6 is no continuation byte. E6 already starts 文, which must
    // still be read after the replacement.
    QTest::newRow("Latin-1 byte among Chinese") << QByteArray("\xe4\xb8\xad\xe9\xe6\x96\x87");
}

void TestGbkCodec::appendUtf8()
{
    QFETCH(QByteArray, utf8);
    // The buffer is not empty, so a version that overwrites it instead of appending fails.
    QByteArray out("before");
    Gbk::appendUtf8(out, utf8);
    // The expected bytes take the long road through QString, so appendUtf8 must agree with
    // QString::fromUtf8 even on how many replacement characters a broken sequence gives.
    QCOMPARE(out.toHex(' '), (QByteArray("before") + Gbk::encode(QString::fromUtf8(utf8))).toHex(' '));
}

void TestGbkCodec::appendUtf8MatchesEncodeForEveryCharacter()
{
    QStringList differing;
    // Stops at the end of the Basic Multilingual Plane; a character beyond it is covered by the
    // row with 𠮷 in appendUtf8_data.
    for (char32_t u = 1; u < 0x10000; ++u) {
        if (QChar::isSurrogate(u))
            continue;
        const QString c = QString::fromUcs4(&u, 1);
        QByteArray out;
        Gbk::appendUtf8(out, c.toUtf8());
        if (out != Gbk::encode(c))
            differing.append(QStringLiteral("U+%1").arg(quint32(u), 4, 16, QLatin1Char('0')).toUpper());
    }
    QCOMPARE(differing, QStringList());
}

QTEST_GUILESS_MAIN(TestGbkCodec)
#include "tst_GbkCodec.moc"
