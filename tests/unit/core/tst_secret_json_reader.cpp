/*
 * Compares parseSecretJson, a reader for texts that hold secrets, with the JSON library's
 * parseJson. One table feeds both readers the same bytes and demands that they accept and refuse
 * the same texts. When both accept, they must also produce the same document. Further slots check
 * that only the secret reader bounds nesting depth, and that while it reads, a FreedTextWatch
 * finds no freed memory block holding the secret. The parsed() helper turns the expected refusal
 * into an empty optional, so every slot compares outcomes the same way.
 */
#include <QTest>
#include <cstring>
#include <optional>
#include <string>

#include "core/failures.h"
#include "core/json.h"
#include "core/secret_json_reader.h"
#include "freed_text_watch.h"
#include "same_json.h"

using namespace kd;

namespace {

// This is the only refusal text that parsed() tolerates; a FormatFailure carrying any other text
// aborts the run.
const QString kNotJson = QStringLiteral("O conteúdo recebido não é um JSON válido.");

// Uses the QByteArray's explicit size, so embedded zero bytes stay part of the text handed to the
// reader.
std::string_view viewOf(const QByteArray& text) {
  return {text.constData(), static_cast<std::size_t>(text.size())};
}

// The document, or none when the parser refuses it with the sentence of a text that is not JSON.
template <typename Parse>
std::optional<Json> parsed(Parse parse, const QByteArray& text) {
  // Exception types other than FormatFailure are not caught here, so they fail the slot that
  // called parsed().
  try {
    return parse(viewOf(text));
  } catch (const FormatFailure& failure) {
    // qFatal stops the whole run, so a refusal with an unexpected sentence is never counted as an
    // ordinary refusal.
    if (failure.text() != kNotJson) qFatal("refused with another text: %s", qPrintable(failure.text()));
    return std::nullopt;
  }
}

// nested(2, "[", "]") gives "[[1]]": levels copies of the opening, the number 1, then levels
// copies of the closing.
QByteArray nested(int levels, const QByteArray& open, const QByteArray& close) {
  return open.repeated(levels) + "1" + close.repeated(levels);
}

// A Base64 key's text, and the same with its first letter written as an escape.
constexpr std::string_view kSecret = "c2MrplRpmb4eEY0tvXI0FV4pEB1ki1hoX6RkTT==";
// Kept as bytes so the tests can search freed memory for exactly these characters.
const QByteArray kSecretText = QByteArray(kSecret.data(), kSecret.size());
const QByteArray kSecretEscaped = "\\u0063" + kSecretText.mid(1);

}  // namespace

class SecretJsonReaderTest : public QObject {
  Q_OBJECT

 private slots:
  // Each text is read as the JSON library reads it, down to key order and number types, or refused
  // by both. `accepted` pins which: a row meant to pass cannot slip into being refused by both.
  void readsAsTheLibrary_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepted");
    const auto row = [](const char* name, const QByteArray& text, bool accepted) {
      QTest::newRow(name) << text << accepted;
    };
    row("keys in their order", "{\"b\":1,\"a\":2,\"c\":{\"z\":null,\"y\":[true,false]}}", true);
    row("repeated key: last value, first place", "{\"a\":\"x\",\"b\":2,\"a\":{\"c\":\"y\"}}", true);
    row("repeated key written two ways", "{\"é\":1,\"b\":2,\"\\u00e9\":3}", true);
    row("empty containers and string", "{\"a\":{},\"b\":[],\"c\":\"\"}", true);
    row("a string alone", "\"texto\"", true);
    row("a number alone", "42", true);
    row("whitespace everywhere", " \t\r\n{ \"a\" : [ 1 , 2 ] ,\"b\":{ } } \n", true);
    // A UTF-8 byte order mark is accepted only as the very first bytes; rows further down refuse
    // half of one, and one that follows whitespace.
    row("byte order mark", "\xEF\xBB\xBF{\"a\":1}", true);
    // The explicit length 10 keeps the zero byte and the brace after it in the text, yet both
    // readers accept it. A zero byte inside the document, or standing alone, is refused.
    row("zero byte after the document", QByteArray("{\"a\":1} \0{", 10), true);
    // Whole numbers at both 64-bit ends are accepted, and so are numbers past them; both readers
    // must turn each into the same JSON number type.
    row("whole numbers", "[0,7,-1,-0,18446744073709551615,-9223372036854775808,9223372036854775807]", true);
    row("whole numbers past 64 bits", "[18446744073709551616,-9223372036854775809]", true);
    // Underflow is accepted and overflow refused. 1e-400 and 0e99999999999999999999 parse here,
    // while 1e400, -1.8e308 and 1e99999999999999999999 are refused further down.
    row("doubles", "[1.5,-0.0,0.0,1e3,1E-3,2.5e+2,0.1,-12.75e-1,0e99999999999999999999]", true);
    row("doubles at the ends of the range",
        "[1.7976931348623157e308,4.9e-324,2.2250738585072014e-308,1e-400,-1e-400,2.4703282292062328e-324,"
        "1e-99999999999999999999]",
        true);
    // A number with 800 fraction digits must still read to the same value in both readers.
    row("a mantissa of many digits", "0." + QByteArray(800, '3') + "e-5", true);
    row("escapes", "[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\", \"a\\u0000b\"]", true);
    // Surrogate pairs are written in both letter cases, and each pair must join into one code
    // point.
    row("unicode escapes", "\"\\u0041\\u00e9\\u20AC\\uD83D\\uDE00\\ud83d\\ude00\\uffff\"", true);
    row("escaped key", "{\"k\\u00e9y\\n\":1}", true);
    // These are valid sequences of one to four bytes. The rows further down refuse overlong,
    // surrogate, out-of-range and stray bytes, so both readers must check UTF-8 fully.
    row("UTF-8 of two to four bytes",
        "\"\x7F\xC2\x80\xC3\xA9\xE2\x82\xAC\xED\x9F\xBF\xEE\x80\x80\xF0\x9F\x98\x80"
        "\xF4\x8F\xBF\xBF\"",
        true);

    // From here on, each row must make both readers throw the not-JSON FormatFailure.
    row("empty text", "", false);
    row("only whitespace", " \n", false);
    row("a zero byte alone", QByteArray("\0", 1), false);
    row("a zero byte inside", QByteArray("[1,\0]", 5), false);
    row("trailing comma in an object", "{\"a\":1,}", false);
    row("trailing comma in an array", "[1,]", false);
    row("leading comma", "[,1]", false);
    row("missing colon", "{\"a\" 1}", false);
    row("bare key", "{a:1}", false);
    row("missing comma", "{\"a\":1 \"b\":2}", false);
    row("a closing too many", "{\"a\":1}}", false);
    row("unclosed object", "{\"a\":1", false);
    row("unclosed array", "[", false);
    // Anything after a complete document is refused apart from whitespace and, as the earlier row
    // shows, a zero byte after it.
    row("two documents", "{}{}", false);
    row("two numbers", "1 2", false);
    row("comment", "{} // nota", false);
    row("short literal", "tru", false);
    row("long literal", "truex", false);
    row("capital literal", "True", false);
    row("NaN", "NaN", false);
    row("leading zero", "01", false);
    row("minus alone", "-", false);
    row("minus before a letter", "-a", false);
    row("point without digits", "1.", false);
    row("point first", ".5", false);
    row("exponent without digits", "1e+", false);
    row("plus sign", "+1", false);
    row("hex number", "0x1", false);
    row("double beyond the range", "1e400", false);
    row("whole number beyond the range", "1" + QByteArray(400, '0'), false);
    row("negative double beyond the range", "-1.8e308", false);
    row("huge exponent", "1e99999999999999999999", false);
    row("unterminated string", "\"abc", false);
    row("backslash at the end", "\"abc\\\"", false);
    row("control character",
        "\"a\x01"
        "b\"",
        false);
    row("raw tab", "\"a\tb\"", false);
    row("unknown escape", "\"\\x41\"", false);
    row("short unicode escape", "\"\\u12\"", false);
    row("bad hex digit", "\"\\u12G4\"", false);
    // A high surrogate escape must be followed directly by a low surrogate escape. Plain text,
    // another escape or a newline escape after it are all refused, as is a lone low surrogate.
    row("lone high surrogate", "\"\\ud83d\"", false);
    row("high surrogate before text", "\"\\ud83dx\"", false);
    row("high surrogate before another escape", "\"\\ud83d\\u0041\"", false);
    row("high surrogate before a newline escape", "\"\\ud83d\\n\"", false);
    row("lone low surrogate", "\"\\ude00\"", false);
    row("overlong slash", "\"\xC0\xAF\"", false);
    row("overlong two bytes", "\"\xC1\xBF\"", false);
    row("overlong three bytes", "\"\xE0\x80\xAF\"", false);
    row("encoded surrogate", "\"\xED\xA0\x80\"", false);
    row("above U+10FFFF", "\"\xF4\x90\x80\x80\"", false);
    row("lead byte F5", "\"\xF5\x80\x80\x80\"", false);
    row("lone continuation byte", "\"\x80\"", false);
    row("truncated sequence", "\"\xE2\x82\"", false);
    row("byte FF", "\"\xFF\"", false);
    // Non-ASCII bytes are allowed only inside strings.
    row("non-ASCII outside a string", "\xC3\xA9", false);
    row("half a byte order mark", "\xEF\xBB{}", false);
    row("byte order mark after whitespace", " \xEF\xBB\xBF{}", false);
    row("ill-formed UTF-8 in a key", "{\"\xC3\":1}", false);
  }

  // Both readers run on the same bytes. When the row is accepted, sameJson compares the two
  // documents, and on a mismatch the secret reader's output is printed.
  void readsAsTheLibrary() {
    QFETCH(QByteArray, text);
    QFETCH(bool, accepted);
    const std::optional<Json> library = parsed(parseJson, text);
    const std::optional<Json> ours = parsed(parseSecretJson, text);
    QCOMPARE(library.has_value(), accepted);
    QCOMPARE(ours.has_value(), accepted);
    if (accepted) QVERIFY2(test::sameJson(*ours, *library), dumpJson(*ours).c_str());
  }

  // The dump has a single "a", and it holds the last value, [3].
  void repeatedKeysKeepTheLastValue() {
    QCOMPARE(dumpJson(parseSecretJson("{\"a\":1,\"b\":2,\"a\":[3]}")), std::string("{\"a\":[3],\"b\":2}"));
  }

  // The library nests without bound; past the limit only this reader refuses, rather than going down
  // one call per level until the stack runs out.
  void nestingIsBounded_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepted");
    // If the limit were 64, nested(64, ...) would be accepted and nested(65, ...) refused.
    const int limit = static_cast<int>(kSecretJsonMaxDepth);
    QTest::newRow("arrays at the limit") << nested(limit, "[", "]") << true;
    QTest::newRow("arrays past the limit") << nested(limit + 1, "[", "]") << false;
    QTest::newRow("objects at the limit") << nested(limit, "{\"a\":", "}") << true;
    QTest::newRow("objects past the limit") << nested(limit + 1, "{\"a\":", "}") << false;
    // Each "[{\"a\":" unit adds two levels, so (limit + 1) / 2 + 1 units give at least limit + 2
    // levels. With a limit of 64 that is 33 units and 66 levels.
    QTest::newRow("both, past the limit") << nested((limit + 1) / 2 + 1, "[{\"a\":", "}]") << false;
    QTest::newRow("far past the limit, unclosed") << QByteArray(100000, '[') << false;
  }

  void nestingIsBounded() {
    QFETCH(QByteArray, text);
    QFETCH(bool, accepted);
    const std::optional<Json> ours = parsed(parseSecretJson, text);
    QCOMPARE(ours.has_value(), accepted);
    // Accepted rows must also equal the library's reading, so the limit does not change results
    // below it.
    if (accepted) QVERIFY(test::sameJson(*ours, parseJson(viewOf(text))));
  }

  // Reading leaves no copy of the secret in freed memory: what is freed while it reads is searched.
  // The result's own strings are the caller's and live on past the watch.
  void leavesNoCopyInFreedMemory_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("secret");
    const QByteArray key = kSecretText;
    const QByteArray escaped = kSecretEscaped;
    // The rows put the secret wherever a reader is likely to copy it. That means among other
    // members, last in a document, behind an escape, inside a key, in an array and as a long
    // number. It also covers a value overwritten by a repeated key and texts refused after or
    // inside the secret.
    QTest::newRow("value among many members") << "{\"id\":\"i-1\",\"kind\":\"login\",\"key\":\"" + key +
                                                     "\",\"title\":\"t\",\"note\":\"n\",\"n\":1}"
                                              << key;
    QTest::newRow("the last string") << "{\"id\":\"i-1\",\"key\":\"" + key + "\"}" << key;
    QTest::newRow("value with an escape") << "{\"key\":\"" + escaped + "\",\"more\":\"x\"}" << key;
    // Keys are field names: an object copies them as it grows, so this one has no member after it.
    QTest::newRow("key with an escape") << "{\"" + escaped + "\":1}" << key;
    QTest::newRow("in an array") << "[\"a\",\"b\",\"" + key + "\",\"c\",\"d\",\"e\"]" << key;
    // The number has more digits than a 64-bit integer holds, so its digit text is what the watch
    // searches for.
    QTest::newRow("a number") << QByteArray("{\"pin\":31415926535897932384626433832795028841}")
                              << QByteArray("31415926535897932384626433832795028841");
    // The first value is dropped when the repeated key replaces it, and that dropped string must
    // leave no copy once freed.
    QTest::newRow("replaced by a repeated key") << "{\"key\":\"" + key + "\",\"key\":\"x\"}" << key;
    // The text ends after a comma, so the reader refuses it only after the secret has been read
    // and everything built so far is freed.
    QTest::newRow("refused after it") << "{\"a\":{\"key\":\"" + key + "\"}," << key;
    // \q is an unknown escape, so it stops the reader in the middle of the escaped secret string.
    QTest::newRow("refused inside it") << "{\"key\":\"" + escaped + "\\q\"}" << key;
    QTest::newRow("key refused inside it") << "{\"" + escaped + "\\q\":1}" << key;
  }

  void leavesNoCopyInFreedMemory() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, secret);
    // result lives outside the block, so the parsed document is still held when the watch ends and
    // its strings are not counted. blocksFound is read before the watch is destroyed.
    std::optional<Json> result;
    int copies = 0;
    {
      const test::FreedTextWatch watch(viewOf(secret));
      result = parsed(parseSecretJson, text);
      copies = watch.blocksFound();
    }
    QCOMPARE(copies, 0);
  }

  // The watch itself sees a copy freed unwiped (called directly, the allocation cannot be elided).
  void theWatchSeesAFreedCopy() {
    // Control check: a plain allocation holding the secret, freed without wiping, must be found
    // exactly once. This proves that a zero count in the other slots means something.
    const test::FreedTextWatch watch(kSecret);
    void* copy = ::operator new(kSecret.size());
    std::memcpy(copy, kSecret.data(), kSecret.size());
    ::operator delete(copy);
    QCOMPARE(watch.blocksFound(), 1);
  }
};

QTEST_GUILESS_MAIN(SecretJsonReaderTest)
#include "tst_secret_json_reader.moc"
