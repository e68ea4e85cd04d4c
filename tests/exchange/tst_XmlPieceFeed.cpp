#include <QStringEncoder>
#include <QTest>
#include <QXmlStreamReader>

#include "exchange/XmlPieceFeed.h"

Q_DECLARE_METATYPE(XmlPieceFeed::Fault)

// The rewrite of a part's bytes before the XML reader: what the reader makes of
// it is what it makes of the part itself, only in small tokens, whatever way the
// bytes are split; what would make large tokens or expand is refused.
class TestXmlPieceFeed : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsAsThePart_data();
    void readsAsThePart();
    void refused_data();
    void refused();
};

namespace {

struct Reading {
    QStringList elements;  // start and end, in order
    QString text;          // all character data, white space included
    qsizetype longestToken = 0;
    bool valid = false;
};

Reading readXml(const QByteArray& bytes)
{
    Reading reading;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement())
            reading.elements << u'<' + xml.name().toString();
        else if (xml.isEndElement())
            reading.elements << u'/' + xml.name().toString();
        else if (xml.isCharacters())
            reading.text += xml.text();
        reading.longestToken = qMax(reading.longestToken, xml.text().size());
    }
    reading.valid = !xml.hasError();
    return reading;
}

XmlPieceFeed::Fault feedInChunks(const QByteArray& bytes, qsizetype chunk, QByteArray* out)
{
    XmlPieceFeed feed;
    for (qsizetype at = 0; at < bytes.size(); at += chunk) {
        const XmlPieceFeed::Fault fault =
            feed.feed(QByteArrayView(bytes).sliced(at, qMin(chunk, bytes.size() - at)), out);
        if (fault != XmlPieceFeed::Fault::None)
            return fault;
    }
    return XmlPieceFeed::Fault::None;
}

const qsizetype chunkSizes[] = {1, 7, XmlPieceFeed::pieceBytes + 3};

}  // namespace

void TestXmlPieceFeed::readsAsThePart_data()
{
    QTest::addColumn<QByteArray>("part");

    QTest::newRow("characters of two bytes in a long run") << "<a>" + QByteArray("é").repeated(100000) + "</a>";
    QTest::newRow("references all along a long run")
        << "<a>" + QByteArray("x&amp;&#x4E2D;&lt;&#0000065;").repeated(20000) + "</a>";
    QTest::newRow("CR LF in a long run") << "<a>" + QByteArray("x\r\n").repeated(60000) + "</a>";
    QTest::newRow("white space between elements")
        << "<a>" + QByteArray(200000, ' ') + "<b/>" + QByteArray(100000, '\n') + "</a>";
    QTest::newRow("a long CDATA section of brackets") << "<a><![CDATA[" + QByteArray(100000, ']') + "]]></a>";
    QTest::newRow("a CDATA section holding markup") << QByteArray("<a>x<![CDATA[<b>&amp;</b> ]] > ]]]>y</a>");
    QTest::newRow("comments and instructions in text")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><!-- a - b --><a>one<!-- - -->two<?p x?>three</a>");
    QTest::newRow("quoted > and / in attributes") << QByteArray("<a x=\"1>2\" y='\"'><b z=\"/\">t</b><c/><d\n/></a>");
    QTest::newRow("nested as deep as allowed")
        << QByteArray("<a>").repeated(XmlPieceFeed::maxDepth) + QByteArray("</a>").repeated(XmlPieceFeed::maxDepth);
    QTest::newRow("empty elements do not nest")
        << "<a>" + QByteArray("<b/><c x='1'/>").repeated(XmlPieceFeed::maxDepth) + "</a>";
    QTest::newRow("an empty root after a declaration")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<a x=\"1\"/>\n");
    QTest::newRow("UTF-8 with a byte order mark") << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\"?><a>t</a>");
    QTest::newRow("text right after the first tag") << QByteArray("<a>first<b>x</b>last</a>");
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    QTest::newRow("UTF-16 with a byte order mark")
        << QByteArray(utf16(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>中文") +
                            QString(70000, QChar(u'字')) + QStringLiteral("</a>")));
}

void TestXmlPieceFeed::readsAsThePart()
{
    QFETCH(QByteArray, part);
    const Reading expected = readXml(part);
    QVERIFY(expected.valid);
    for (const qsizetype chunk : chunkSizes) {
        QByteArray fed;
        QCOMPARE(feedInChunks(part, chunk, &fed), XmlPieceFeed::Fault::None);
        const Reading reading = readXml(fed);
        QVERIFY(reading.valid);
        QCOMPARE(reading.elements, expected.elements);
        QCOMPARE(reading.text, expected.text);
        // A piece ends at the first place it may after its bytes.
        QVERIFY2(reading.longestToken <= XmlPieceFeed::pieceBytes + 64,
                 qPrintable(QString::number(reading.longestToken)));
    }
}

void TestXmlPieceFeed::refused_data()
{
    QTest::addColumn<QByteArray>("part");
    QTest::addColumn<XmlPieceFeed::Fault>("fault");

    QTest::newRow("a document type") << QByteArray("<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>")
                                     << XmlPieceFeed::Fault::Damaged;
    QTest::newRow("a tag past its bound")
        << "<a b=\"" + QByteArray(XmlPieceFeed::maxTagBytes, 'z') + "\"/>" << XmlPieceFeed::Fault::TooLarge;
    QTest::newRow("nested past its bound")
        << QByteArray("<a>").repeated(XmlPieceFeed::maxDepth + 1) << XmlPieceFeed::Fault::TooLarge;
    QTest::newRow("a reference past its bound")
        << "<a>&" + QByteArray(100, 'x') + ";</a>" << XmlPieceFeed::Fault::Damaged;
}

void TestXmlPieceFeed::refused()
{
    QFETCH(QByteArray, part);
    QFETCH(XmlPieceFeed::Fault, fault);
    for (const qsizetype chunk : chunkSizes) {
        QByteArray fed;
        QCOMPARE(feedInChunks(part, chunk, &fed), fault);
    }
}

QTEST_GUILESS_MAIN(TestXmlPieceFeed)
#include "tst_XmlPieceFeed.moc"
