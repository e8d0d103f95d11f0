#include "decode/bridge_decoder.h"
#include "line_text.h"

#include <nlohmann/json.hpp>

#include <QTest>

#include <limits>

using nlohmann::json;

namespace {

json parse(const QByteArray &text)
{
    return json::parse(text.begin(), text.end());
}

} // namespace

class TestBridgeDecoder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decode_data();
    void decode();
    void textOf_data();
    void textOf();
    void sizeOf_data();
    void sizeOf();
    void alignOf_data();
    void alignOf();
    void feedLimits();
    void readRequest_data();
    void readRequest();
    void readRequestAsParsed_data();
    void readRequestAsParsed();
    void failures();
    void deepValueAsText();
};

void TestBridgeDecoder::decode_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<bool>("cut");

    const QString blank = QStringLiteral("|left|-|1x1");
    const QString rule = QString(32, u'-') + blank;

    QTest::newRow("empty") << QByteArray("[]") << QStringList{} << QStringList{} << false;
    QTest::newRow("non-objects skipped") << QByteArray(R"(["a", 1, 2.5, [{"text":"x"}], null, true])")
                                         << QStringList{} << QStringList{} << false;
    QTest::newRow("no type is text") << QByteArray(R"([{"text":"Cəmi","bold":true,"size":2,"align":"center"}])")
                                     << QStringList{"Cəmi|center|B|2x2"} << QStringList{} << false;
    QTest::newRow("explicit text kind, underline")
        << QByteArray(R"([{"type":"text","text":"u","underline":true}])") << QStringList{"u|left|U|1x1"}
        << QStringList{} << false;
    QTest::newRow("unknown kinds are text")
        << QByteArray(R"([{"type":"title","text":"a"},{"type":"logo","text":"b"},{"type":7,"text":"c"}])")
        << QStringList{"a|left|-|1x1", "b|left|-|1x1", "c|left|-|1x1"} << QStringList{} << false;
    QTest::newRow("null type is text") << QByteArray(R"([{"type":null,"text":"a"}])")
                                       << QStringList{"a|left|-|1x1"} << QStringList{} << false;
    QTest::newRow("bold only from true")
        << QByteArray(R"([{"text":"a","bold":"true"},{"text":"b","bold":1},{"text":"c","underline":"yes"}])")
        << QStringList{"a|left|-|1x1", "b|left|-|1x1", "c|left|-|1x1"} << QStringList{} << false;
    QTest::newRow("content when text is null") << QByteArray(R"([{"text":null,"content":"Masa 5"}])")
                                               << QStringList{"Masa 5|left|-|1x1"} << QStringList{} << false;
    QTest::newRow("text wins over content") << QByteArray(R"([{"text":"a","content":"b"}])")
                                            << QStringList{"a|left|-|1x1"} << QStringList{} << false;
    QTest::newRow("neither text nor content") << QByteArray(R"([{"bold":true}])") << QStringList{"|left|B|1x1"}
                                              << QStringList{} << false;
    QTest::newRow("number as text") << QByteArray(R"([{"text":12},{"text":2.0},{"text":false}])")
                                    << QStringList{"12|left|-|1x1", "2.0|left|-|1x1", "false|left|-|1x1"}
                                    << QStringList{} << false;

    QTest::newRow("kinds ignore case") << QByteArray(R"([{"type":"QR","data":"A"},{"type":"Cut"},{"type":"Row","left":"l"}])")
                                       << QStringList{"[QR] A|center|-|1x1", "l  |left|-|1x1"}
                                       << QStringList{"QR kod: A"} << true;
    QTest::newRow("two cuts") << QByteArray(R"([{"type":"cut"},{"type":"text","text":"a"},{"type":"cut"}])")
                              << QStringList{"a|left|-|1x1"} << QStringList{} << true;
    QTest::newRow("feed default 1") << QByteArray(R"([{"type":"feed"}])") << QStringList{blank} << QStringList{}
                                    << false;
    QTest::newRow("feed, blank, newline") << QByteArray(R"([{"type":"feed","lines":2},{"type":"blank","lines":null},{"type":"newline","lines":1}])")
                                          << QStringList{blank, blank, blank, blank} << QStringList{} << false;
    QTest::newRow("feed 2.9 truncates") << QByteArray(R"([{"type":"feed","lines":2.9}])")
                                        << QStringList{blank, blank} << QStringList{} << false;
    QTest::newRow("feed string is 1") << QByteArray(R"([{"type":"feed","lines":"3"}])") << QStringList{blank}
                                      << QStringList{} << false;
    QTest::newRow("feed 0 and negative") << QByteArray(R"([{"type":"feed","lines":0},{"type":"feed","lines":-3},{"type":"feed","lines":-0.5}])")
                                         << QStringList{} << QStringList{} << false;
    QTest::newRow("feed ignores style") << QByteArray(R"([{"type":"feed","bold":true,"size":2,"align":"right"}])")
                                        << QStringList{blank} << QStringList{} << false;
    QTest::newRow("dividers") << QByteArray(R"([{"type":"divider"},{"type":"line"},{"type":"RULE","bold":true}])")
                              << QStringList{rule, rule, rule} << QStringList{} << false;
    QTest::newRow("qr from data") << QByteArray(R"([{"type":"qr","data":"ABC","text":"no"}])")
                                  << QStringList{"[QR] ABC|center|-|1x1"} << QStringList{"QR kod: ABC"} << false;
    QTest::newRow("qr from text") << QByteArray(R"([{"type":"qr","data":null,"text":"T"}])")
                                  << QStringList{"[QR] T|center|-|1x1"} << QStringList{"QR kod: T"} << false;
    QTest::newRow("qr without value") << QByteArray(R"([{"type":"qr"}])") << QStringList{"[QR] |center|-|1x1"}
                                      << QStringList{"QR kod: "} << false;
    QTest::newRow("barcode") << QByteArray(R"([{"type":"barcode","data":123,"bold":true,"size":2}])")
                             << QStringList{"[BARKOD] 123|center|-|1x1"} << QStringList{"Barkod: 123"} << false;
    QTest::newRow("row") << QByteArray(R"([{"type":"row","left":"Çay","right":"2.00","bold":true,"size":2,"align":"right","underline":true}])")
                         << QStringList{"Çay  2.00|left|B|1x1"} << QStringList{} << false;
    QTest::newRow("empty row") << QByteArray(R"([{"type":"row"}])") << QStringList{"  |left|-|1x1"}
                               << QStringList{} << false;
    QTest::newRow("row with numbers") << QByteArray(R"([{"type":"row","left":1,"right":2.5}])")
                                      << QStringList{"1  2.5|left|-|1x1"} << QStringList{} << false;
    QTest::newRow("image") << QByteArray(R"([{"type":"image","text":"x","data":"AAAA","align":"right"}])")
                           << QStringList{"[ŞƏKİL]|center|-|1x1"} << QStringList{"Şəkil/loqo"} << false;
    QTest::newRow("notes in order")
        << QByteArray(R"([{"type":"barcode","data":"1"},{"type":"image"},{"type":"qr","data":"2"}])")
        << QStringList{"[BARKOD] 1|center|-|1x1", "[ŞƏKİL]|center|-|1x1", "[QR] 2|center|-|1x1"}
        << QStringList{"Barkod: 1", "Şəkil/loqo", "QR kod: 2"} << false;
}

void TestBridgeDecoder::decode()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, notes);
    QFETCH(bool, cut);
    const TicketPtr ticket = BridgeDecoder::decode(parse(content));
    QCOMPARE(linesText(*ticket), lines);
    QCOMPARE(ticket->notes(), notes);
    QCOMPARE(ticket->cut(), cut);
    QVERIFY(!ticket->hasRaster());
}

void TestBridgeDecoder::textOf_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("string") << QByteArray(R"("Məhsul")") << QStringLiteral("Məhsul");
    QTest::newRow("integer") << QByteArray("12") << QStringLiteral("12");
    QTest::newRow("negative integer") << QByteArray("-7") << QStringLiteral("-7");
    QTest::newRow("huge unsigned") << QByteArray("18446744073709551615") << QStringLiteral("18446744073709551615");
    QTest::newRow("2.0") << QByteArray("2.0") << QStringLiteral("2.0");
    QTest::newRow("1e2") << QByteArray("1e2") << QStringLiteral("100.0");
    QTest::newRow("1.5") << QByteArray("1.5") << QStringLiteral("1.5");
    QTest::newRow("0.1") << QByteArray("0.1") << QStringLiteral("0.1");
    QTest::newRow("-2.50") << QByteArray("-2.50") << QStringLiteral("-2.5");
    QTest::newRow("0.0") << QByteArray("0.0") << QStringLiteral("0.0");
    QTest::newRow("-0.0") << QByteArray("-0.0") << QStringLiteral("-0.0");
    QTest::newRow("1e-6 stays plain") << QByteArray("0.000001") << QStringLiteral("0.000001");
    QTest::newRow("1e-7 goes exponential") << QByteArray("1e-7") << QStringLiteral("1e-7");
    QTest::newRow("1.25e-8") << QByteArray("1.25e-8") << QStringLiteral("1.25e-8");
    QTest::newRow("1e20 stays plain") << QByteArray("1e20") << QStringLiteral("100000000000000000000.0");
    QTest::newRow("1e21 goes exponential") << QByteArray("1e21") << QStringLiteral("1e+21");
    QTest::newRow("1.5e300") << QByteArray("1.5e300") << QStringLiteral("1.5e+300");
    QTest::newRow("shortest round trip") << QByteArray("0.30000000000000004") << QStringLiteral("0.30000000000000004");
    QTest::newRow("123.456") << QByteArray("123.456") << QStringLiteral("123.456");
    QTest::newRow("true") << QByteArray("true") << QStringLiteral("true");
    QTest::newRow("false") << QByteArray("false") << QStringLiteral("false");
    QTest::newRow("null") << QByteArray("null") << QString();
    QTest::newRow("object") << QByteArray(R"({"a":[1,2.0,"ş"],"b":null})") << QStringLiteral(R"({"a":[1,2.0,"ş"],"b":null})");
}

void TestBridgeDecoder::textOf()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, text);
    QCOMPARE(BridgeDecoder::textOf(parse(value)), text);
}

void TestBridgeDecoder::sizeOf_data()
{
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<int>("size");

    QTest::newRow("absent") << QByteArray("{}") << 1;
    QTest::newRow("number 2") << QByteArray(R"({"size":2})") << 2;
    QTest::newRow("number 3") << QByteArray(R"({"size":3})") << 2;
    QTest::newRow("number 1.5") << QByteArray(R"({"size":1.5})") << 1;
    QTest::newRow("number 2.0") << QByteArray(R"({"size":2.0})") << 2;
    QTest::newRow("number 0") << QByteArray(R"({"size":0})") << 1;
    QTest::newRow("string 2") << QByteArray(R"({"size":"2"})") << 2;
    QTest::newRow("string x2") << QByteArray(R"({"size":"x2"})") << 2;
    QTest::newRow("string 12") << QByteArray(R"({"size":"12"})") << 2;
    QTest::newRow("Large") << QByteArray(R"({"size":"Large"})") << 2;
    QTest::newRow("BIG") << QByteArray(R"({"size":"BIG"})") << 2;
    QTest::newRow("string 3") << QByteArray(R"({"size":"3"})") << 1;
    QTest::newRow("huge") << QByteArray(R"({"size":"huge"})") << 1;
    QTest::newRow("double") << QByteArray(R"({"size":"double"})") << 1;
    QTest::newRow("true") << QByteArray(R"({"size":true})") << 1;
    QTest::newRow("height when size absent") << QByteArray(R"({"height":2})") << 2;
    QTest::newRow("scale when size is null") << QByteArray(R"({"size":null,"scale":"big"})") << 2;
    QTest::newRow("size wins over height") << QByteArray(R"({"size":1,"height":2})") << 1;
    QTest::newRow("height wins over scale") << QByteArray(R"({"height":"normal","scale":2})") << 1;
    QTest::newRow("array containing 2") << QByteArray(R"({"size":[2]})") << 2;
}

void TestBridgeDecoder::sizeOf()
{
    QFETCH(QByteArray, item);
    QFETCH(int, size);
    QCOMPARE(BridgeDecoder::sizeOf(parse(item)), size);
}

void TestBridgeDecoder::alignOf_data()
{
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<QString>("align");

    QTest::newRow("absent") << QByteArray("{}") << QStringLiteral("left");
    QTest::newRow("center") << QByteArray(R"({"align":"center"})") << QStringLiteral("center");
    QTest::newRow("CENTER") << QByteArray(R"({"align":"CENTER"})") << QStringLiteral("center");
    QTest::newRow("center-right") << QByteArray(R"({"align":"center-right"})") << QStringLiteral("center");
    QTest::newRow("top-right") << QByteArray(R"({"align":"top-right"})") << QStringLiteral("right");
    QTest::newRow("number 1") << QByteArray(R"({"align":1})") << QStringLiteral("center");
    QTest::newRow("number 2") << QByteArray(R"({"align":2})") << QStringLiteral("right");
    QTest::newRow("string 1") << QByteArray(R"({"align":"1"})") << QStringLiteral("center");
    QTest::newRow("string 2") << QByteArray(R"({"align":"2"})") << QStringLiteral("right");
    QTest::newRow("number 1.0") << QByteArray(R"({"align":1.0})") << QStringLiteral("left");
    QTest::newRow("centre") << QByteArray(R"({"align":"centre"})") << QStringLiteral("left");
    QTest::newRow("12 is not 1") << QByteArray(R"({"align":"12"})") << QStringLiteral("left");
    QTest::newRow("alignment when align absent") << QByteArray(R"({"alignment":"right"})") << QStringLiteral("right");
    QTest::newRow("alignment when align null") << QByteArray(R"({"align":null,"alignment":"center"})")
                                               << QStringLiteral("center");
    QTest::newRow("align wins") << QByteArray(R"({"align":"left","alignment":"center"})") << QStringLiteral("left");
}

void TestBridgeDecoder::alignOf()
{
    QFETCH(QByteArray, item);
    QFETCH(QString, align);
    QCOMPARE(BridgeDecoder::alignOf(parse(item)), align);
}

void TestBridgeDecoder::feedLimits()
{
    const auto feedLines = [](const json &lines) {
        return BridgeDecoder::decode(json::array({{{"type", "feed"}, {"lines", lines}}}))->lines().size();
    };
    QCOMPARE(feedLines(BridgeDecoder::maxFeedLinesPerItem), BridgeDecoder::maxFeedLinesPerItem);
    QCOMPARE(feedLines(1000000000), BridgeDecoder::maxFeedLinesPerItem);
    QCOMPARE(feedLines(1e300), BridgeDecoder::maxFeedLinesPerItem);
    QCOMPARE(feedLines(std::numeric_limits<json::number_unsigned_t>::max()),
             BridgeDecoder::maxFeedLinesPerItem);

    // The per-ticket budget: feed items beyond it add nothing, other items
    // still do, counted past the ticket's limit of lines.
    json content = json::array();
    const qint64 items = BridgeDecoder::maxFeedLinesPerTicket / BridgeDecoder::maxFeedLinesPerItem + 10;
    for (qint64 i = 0; i < items; ++i)
        content.push_back({{"type", "feed"}, {"lines", 100000}});
    content.push_back({{"text", "end"}});
    content.push_back({{"type", "qr"}, {"data", "Q"}});
    const TicketPtr ticket = BridgeDecoder::decode(content);
    QCOMPARE(ticket->lines().size(), BridgeDecoder::maxLines);
    QCOMPARE(ticket->notes(), (QStringList{QStringLiteral("QR kod: Q"), QStringLiteral("... (+2 sətir daha)")}));
}

// Reading a whole request body: the content decoded while it is parsed gives
// the ticket of decoding the parsed content, and the shape rules hold.
void TestBridgeDecoder::readRequest_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("malformed");
    QTest::addColumn<bool>("contentMalformed");
    QTest::addColumn<QString>("target"); // null: none
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("print") << QByteArray(R"({"target":"usb:fake:3","content":[{"text":"a"},"skipped",[1],{"type":"cut"},{"text":"b","nested":{"content":[{"text":"no"}]}}]})")
                           << false << false << QStringLiteral("usb:fake:3") << QStringList{"a", "b"};
    QTest::newRow("empty body") << QByteArray() << false << false << QString() << QStringList{};
    QTest::newRow("not an object") << QByteArray(R"([{"content":[{"text":"a"}]}])") << false << false << QString()
                                   << QStringList{};
    QTest::newRow("not JSON") << QByteArray(R"({"target":"usb:fake:3","content":[{"text":"a"})") << false << false
                              << QString() << QStringList{};
    QTest::newRow("null content and target") << QByteArray(R"({"target":null,"content":null})") << false << false
                                              << QString() << QStringList{};
    QTest::newRow("target not a string") << QByteArray(R"({"target":3,"content":[]})") << true << false << QString()
                                         << QStringList{};
    QTest::newRow("content not an array") << QByteArray(R"({"content":{"0":{"text":"a"}}})") << false << true
                                          << QString() << QStringList{};
    QTest::newRow("later content wins") << QByteArray(R"({"content":[{"text":"first"}],"content":[{"text":"second"}]})")
                                        << false << false << QString() << QStringList{"second"};
    QTest::newRow("later content not an array") << QByteArray(R"({"content":[{"text":"first"}],"content":"x"})")
                                                << false << true << QString() << QStringList{};
    // The JSON reader refuses a number past the doubles: the body reads as {}.
    QTest::newRow("number too large") << QByteArray(R"({"target":"usb:fake:3","content":[{"type":"feed","lines":1e400}]})")
                                      << false << false << QString() << QStringList{};
    QTest::newRow("malformed UTF-8") << QByteArray("{\"target\":\"\xff\"}") << true << false << QString()
                                     << QStringList{};
    // What UTF-8 does not allow, anywhere in the body.
    for (const char *bad : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82"}) {
        QTest::addRow("not UTF-8: %s", QByteArray(bad).toHex().constData())
            << QByteArray(R"({"target":"usb:fake:3","content":[{"text":"a)") + bad + R"("}]})" << true << false
            << QString() << QStringList{};
    }
    QTest::newRow("byte order mark alone") << QByteArray("\xef\xbb\xbf") << false << false << QString()
                                           << QStringList{};
    QTest::newRow("byte order mark, then the body")
        << QByteArray("\xef\xbb\xbf" R"({"target":"usb:fake:3","content":[{"text":"ş"}]})") << false << false
        << QStringLiteral("usb:fake:3") << QStringList{"ş"};
}

void TestBridgeDecoder::readRequest()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, malformed);
    QFETCH(bool, contentMalformed);
    QFETCH(QString, target);
    QFETCH(QStringList, lines);
    const BridgeDecoder::Request request = BridgeDecoder::readRequest(body);
    QCOMPARE(request.malformed, malformed);
    if (malformed)
        return;
    QCOMPARE(request.contentMalformed, contentMalformed);
    QCOMPARE(request.target.value_or(QString()), target);
    QCOMPARE(request.target.has_value(), !target.isNull());
    QStringList texts;
    for (const DecodedLine &line : request.ticket->lines())
        texts.append(line.text());
    QCOMPARE(texts, lines);
    const json parsed = json::parse(body.begin(), body.end(), nullptr, false);
    if (!contentMalformed && parsed.is_object() && parsed.contains("content") && parsed["content"].is_array()) {
        const TicketPtr whole = BridgeDecoder::decode(parsed["content"]);
        QCOMPARE(request.ticket->lines(), whole->lines());
        QCOMPARE(request.ticket->cut(), whole->cut());
        QCOMPARE(request.ticket->notes(), whole->notes());
    }
}

// The reader decodes each body's items as it parses it; whatever the body,
// it reads as the whole body parsed into a tree says: its target, whether
// its target or content is malformed, and the ticket of its content.
void TestBridgeDecoder::readRequestAsParsed_data()
{
    QTest::addColumn<QByteArray>("body");
    // Each item is a body of its own, so that one that is malformed does not
    // take the others with it.
    const auto items = [](const char *name, bool, const QList<QByteArray> &each) {
        for (qsizetype i = 0; i < each.size(); ++i) {
            QTest::addRow("%s %lld", name, qlonglong(i))
                << (R"({"target":"usb:fake:1","content":[)" + each[i] + "]}");
        }
    };
    items("receipt", true,
          {R"({"type":"text","text":"Məhsul 1","align":"center","bold":true,"size":2},)"
           R"({"type":"row","left":"1 x Çay","right":"2.00"},{"type":"feed","lines":3},{"type":"cut"})"});
    items("escapes", true,
          {R"({"text":"a\"b\\c\/d\b\f\n\r\t"})", R"({"text":"\u00e7\u0259\u00C7"})", R"({"text":"\ud83d\udcb5"})",
           R"({"text":"\u0000e"})", R"({"t\u0065xt":"key escaped"})", R"({"text":"\u20ac\u07ff\u0800\uffff"})"});
    items("broken escapes", false,
          {R"({"text":"\udcb5"})", R"({"text":"\ud83d"})", R"({"text":"\ud83dx"})", R"({"text":"\ud83d\u0041"})",
           R"({"text":"\x"})", R"({"text":"\u12G4"})", R"({"text":"\u12"})", "{\"text\":\"a\tb\"}"});
    items("numbers as text", true,
          {R"({"text":0})", R"({"text":-0})", R"({"text":18446744073709551615})", R"({"text":-9223372036854775808})",
           R"({"text":1.5})", R"({"text":-0.0})", R"({"text":1E2})", R"({"text":1e+21})", R"({"text":2.5e-7})",
           R"({"text":0.1})", R"({"text":123456789.125})", R"({"text":1e-5})"});
    items("numbers the general parser types otherwise", false,
          {R"({"text":18446744073709551616})", R"({"text":-9223372036854775809})", R"({"text":1e400})",
           R"({"text":-1e400})", R"({"text":1e-400})"});
    items("numbers malformed", false,
          {R"({"text":01})", R"({"text":-})", R"({"text":1.})", R"({"text":.5})", R"({"text":1e})", R"({"text":+1})"});
    items("feed counts", true,
          {R"({"type":"feed","lines":-3})", R"({"type":"feed","lines":2.9})", R"({"type":"feed","lines":1000})",
           R"({"type":"feed","lines":"2"})", R"({"type":"feed","lines":null})", R"({"type":"blank"})",
           R"({"type":"NewLine","lines":1})", R"({"type":"feed","lines":-1.5})"});
    items("sizes and aligns", true,
          {R"({"text":"a","size":1.99})", R"({"text":"b","height":"LARGE"})", R"({"text":"c","scale":2})",
           R"({"text":"d","size":null,"height":"x2"})", R"({"text":"e","align":1})",
           R"({"text":"f","alignment":"Right"})", R"({"text":"g","align":true})", R"({"text":"h","align":2.0})"});
    items("booleans", true,
          {R"({"text":"a","bold":"true"})", R"({"text":"b","bold":1})", R"({"text":"c","bold":true,"underline":true})",
           R"({"type":"row","left":true,"right":false,"bold":true})", R"({"text":"d","bold":false})"});
    items("kinds", true,
          {R"({"type":"QR","data":"Q1"})", R"({"type":"barcode","text":"123"})", R"({"type":"image"})",
           R"({"type":"divider"})", R"({"type":"Line"})", R"({"type":"rule"})", R"({"type":3,"text":"n"})",
           R"({"type":null,"text":"t"})", R"({"type":"blan\u212a"})", R"({"type":"l\u0130ne"})",
           R"({"content":"c"})", R"({})", R"({"type":"Çap","text":"x"})"});
    items("repeated keys", true,
          {R"({"text":"first","text":"second"})", R"({"text":"a","text":null})",
           R"({"type":"cut","type":"text","text":"x"})"});
    items("containers not looked at", true,
          {R"({"text":"a","meta":{"x":[1,{"y":null}]},"tags":[]})", R"([1,2],"s",3,null,true,{"text":"b"})",
           R"({"text":"a","x":)" + QByteArray(40, '[') + QByteArray(40, ']') + "}"});
    QByteArray crowded = R"({"text":"a")";
    for (int i = 0; i < 300; ++i)
        crowded += R"(,"text":"b)" + QByteArray::number(i) + '"';
    items("many members", false, {crowded + '}'});
    items("containers looked at", false,
          {R"({"text":{"b":1,"a":[1.5,"x"]}})", R"({"type":["cut"]})", R"({"text":"a","size":[2]})"});
    items("whitespace", true, {" \t\r\n{ \"text\" : \"a\" } , \n { \"type\" :\"cut\" } ", ""});
    items("syntax", false,
          {R"({"text":"a"},)", R"({"text":"a"} {"text":"b"})", R"({"text":"a",})", R"({"text" "a"})",
           R"({"bold":tru})", R"({"bold":True})", R"({'text':'a'})", R"({"text":"a")",
           QByteArray(200, '[') + QByteArray(200, ']')});

    const auto body = [](const char *name, bool, const QByteArray &text) { QTest::newRow(name) << text; };
    body("no content", true, R"({"target":"usb:fake:2"})");
    body("target escaped", true, R"({"t\u0061rget":"usb:f\u0061ke:2","content":[{"text":"a"}]})");
    body("target not a string", true, R"({"target":["usb:fake:2"],"content":[{"text":"a"}]})");
    body("target null then a string", true, R"({"target":null,"target":"usb:fake:2"})");
    body("target a string then a number", true, R"({"target":"usb:fake:2","target":2})");
    body("content repeated", true, R"({"content":[{"text":"a"}],"x":[{"text":"no"}],"content":[{"text":"b"}]})");
    body("content then null", true, R"({"content":[{"text":"a"}],"content":null})");
    body("content an object", true, R"({"content":{"text":"a"}})");
    body("content a string", true, R"({"content":"[]"})");
    body("root empty", true, " { } ");
    body("byte order mark", true, "\xef\xbb\xbf{\"content\":[{\"text\":\"a\"}]}");
    body("root an array", false, R"([{"content":[{"text":"a"}]}])");
    body("root a string", false, R"("content")");
    body("trailing bytes", false, R"({"content":[{"text":"a"}]} x)");
    body("two roots", false, R"({"content":[]}{"content":[]})");
    body("byte order mark twice", false, "\xef\xbb\xbf\xef\xbb\xbf{\"content\":[{\"text\":\"a\"}]}");
    body("space before the byte order mark", false, " \xef\xbb\xbf{}");
}

void TestBridgeDecoder::readRequestAsParsed()
{
    QFETCH(QByteArray, body);
    const BridgeDecoder::Request read = BridgeDecoder::readRequest(body);
    const json parsed = json::parse(body.begin(), body.end(), nullptr, false);
    if (!parsed.is_object()) {
        QVERIFY(!read.malformed && !read.contentMalformed && !read.target);
        QVERIFY(read.ticket->isBlank());
        return;
    }
    const auto target = parsed.find("target");
    const bool targetGiven = target != parsed.end() && !target->is_null();
    QCOMPARE(read.malformed, targetGiven && !target->is_string());
    if (read.malformed)
        return;
    QCOMPARE(read.target, targetGiven ? std::optional(QString::fromStdString(target->get<std::string>())) : std::nullopt);
    const auto content = parsed.find("content");
    if (content == parsed.end() || content->is_null()) {
        QVERIFY(!read.contentMalformed);
        QVERIFY(read.ticket->isBlank());
        return;
    }
    std::optional<TicketPtr> expected;
    if (content->is_array()) {
        try {
            expected = BridgeDecoder::decode(*content);
        } catch (const std::domain_error &) {
        }
    }
    QCOMPARE(read.contentMalformed, !expected.has_value());
    if (expected) {
        QCOMPARE(read.ticket->lines(), (*expected)->lines());
        QCOMPARE(read.ticket->notes(), (*expected)->notes());
        QCOMPARE(read.ticket->cut(), (*expected)->cut());
    }
}

void TestBridgeDecoder::failures()
{
    const json infinite = json::array({{{"type", "feed"}, {"lines", std::numeric_limits<double>::infinity()}}});
    QVERIFY_THROWS_EXCEPTION(std::domain_error, BridgeDecoder::decode(infinite));
    // An infinite value elsewhere is only text.
    const json text = json::array({{{"text", "a"}, {"lines", std::numeric_limits<double>::infinity()}}});
    QCOMPARE(BridgeDecoder::decode(text)->lines().size(), 1);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, BridgeDecoder::decode(json::object()));
    // The JSON reader itself refuses 1e999, so such a request never reaches the decoder.
    QVERIFY_THROWS_EXCEPTION(json::out_of_range, parse(R"([{"type":"feed","lines":1e999}])"));
}

void TestBridgeDecoder::deepValueAsText()
{
    QByteArray deep(100000, '[');
    deep += QByteArray(100000, ']');
    const QString text = BridgeDecoder::textOf(parse(deep));
    QVERIFY(text.startsWith(u"[[[["));
    QVERIFY(text.contains(u"…"));
    QVERIFY(text.size() < 100);
}

QTEST_APPLESS_MAIN(TestBridgeDecoder)
#include "tst_bridge_decoder.moc"
