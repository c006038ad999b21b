/*
 * Tests VaultCrypto's envelope encryption: encrypt writes a JSON object of version, algorithm,
 * Base64 nonce and Base64 ciphertext, and decrypt reads it back under a 32-byte GuardedKey and
 * associated data. Fixed vectors check decrypt against known output and check encrypt's output
 * with bare libsodium. Data-driven rows then check three things: every change of associated data,
 * key, nonce or bytes fails as CryptoFailure; malformed envelopes fail as TypeFailure or as
 * FormatFailure with a given text; and where the inclusive length limits lie. The helpers build
 * keys and envelopes so that each slot states only its variation.
 */
#include <sodium.h>

#include <QtTest>

#include "core/failures.h"
#include "crypto/envelope.h"
#include "crypto/vault_crypto.h"
#include "formats/base64.h"

using namespace kd;

namespace {

// The published AEAD_XChaCha20_Poly1305 vector (draft-irtf-cfrg-xchacha-03, appendix A.3.1), in
// our envelope record: key 80..9f, nonce 40..57, associated data 50515253c0c1c2c3c4c5c6c7.
constexpr std::string_view kPublishedPlaintext =
    "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen "
    "would be it.";
// Hex escapes, because the associated data includes bytes above 0x7f. The view's length, 12, comes
// from the literal and not from a terminator.
constexpr std::string_view kPublishedAAD = "\x50\x51\x52\x53\xc0\xc1\xc2\xc3\xc4\xc5\xc6\xc7";
constexpr std::string_view kPublishedNonce = "QEFCQ0RFRkdISUpLTE1OT1BRUlNUVVZX";
constexpr std::string_view kPublishedCiphertext =
    "vW0XnT6D1DuVdleUk8DpOVcqFwAlK/"
    "rMvtKQLCE5bLtzHH8bC0qmRAvzqC9O2n45rmTGcIxUwhbLlrcuEhO0Ui+Mm6QNtdlFsRtpuYLBu54/P6"
    "wrw2lIj3ayODVl0//5IflmTJdjfal2iBL2FcaLE7UuwIdZJMHHmHlH3q/YeArPSQ==";
// Fixtures of the cases below, computed with crypto_aead_xchacha20poly1305_ietf_encrypt called
// directly: key 00..1f, nonce 40..57, associated data and plaintext below.
constexpr std::string_view kAAD = "kd:item:1:user-1:item-1:key-1:7";
// The é is two UTF-8 bytes, so the plaintext is 31 bytes long.
constexpr std::string_view kPlaintext = "{\"kind\":\"note\",\"title\":\"Café\"}";
// Same text as kPublishedNonce, since both fixtures use nonce 40..57.
constexpr std::string_view kNonce = "QEFCQ0RFRkdISUpLTE1OT1BRUlNUVVZX";
// 31 plaintext bytes plus the 16-byte tag make 47 bytes: 15 full groups and one group of two,
// hence 64 characters with one pad.
constexpr std::string_view kCiphertext = "rxtuGb6EWyytmujKyr5JsObT2ah2e2m4KVCbhqAmXgiG4l3ba/NiZePCMKT1EIg=";
// The empty plaintext under the same key and nonce, associated data "kd:device-pin:1" (the draft
// publishes no empty-message vector).
constexpr std::string_view kEmptyCiphertext = "R/Gdi78q2jVQB2oC6El75w==";

// Key bytes 0x80..0x9f, the published vector's key.
GuardedKey publishedKey() {
  std::vector<unsigned char> bytes(32);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(0x80 + i);
  return GuardedKey::copyOf(bytes);
}

// Key bytes 0x00..0x1f, the key of the local fixtures.
GuardedKey countingKey() {
  std::vector<unsigned char> bytes(32);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i);
  return GuardedKey::copyOf(bytes);
}

// Nonce and ciphertext go in as text, unchecked, so rows can place malformed Base64 in them.
Json envelopeOf(std::string_view nonce, std::string_view ciphertext) {
  return Json{
      {"version", 1}, {"algorithm", "xchacha20poly1305"}, {"nonce", nonce}, {"ciphertext", ciphertext}};
}

std::string text(const SecretBytes& bytes) {
  return std::string(bytes.view());
}

// Valid Base64 of any chosen length, so decoding always succeeds and only the length checks or
// authentication can refuse it.
std::string base64OfLength(std::size_t length) {
  return toBase64(std::vector<unsigned char>(length, 0x5a));
}

}  // namespace

class EnvelopeTest : public QObject {
  Q_OBJECT

  VaultCrypto m_crypto;

 private slots:
  void opensKnownAnswer() {
    const SecretBytes plain =
        m_crypto.decrypt(envelopeOf(kPublishedNonce, kPublishedCiphertext), publishedKey(), kPublishedAAD);
    QCOMPARE(text(plain), std::string(kPublishedPlaintext));
    // The tag-only ciphertext must open to an empty result rather than throw.
    const SecretBytes empty =
        m_crypto.decrypt(envelopeOf(kNonce, kEmptyCiphertext), countingKey(), "kd:device-pin:1");
    QVERIFY(empty.empty());
  }

  // What encrypt writes opens with libsodium alone, given the nonce it wrote.
  void sealsForBareLibsodium() {
    const Json envelope = m_crypto.encrypt(kPlaintext, countingKey(), kAAD);
    QStringList keys;
    // Key names in iteration order must be exactly these four, so encrypt writes no extra member.
    for (const auto& [name, value] : envelope.items()) keys << QString::fromStdString(name);
    QCOMPARE(keys, QStringList({QStringLiteral("version"), QStringLiteral("algorithm"),
                                QStringLiteral("nonce"), QStringLiteral("ciphertext")}));
    // The version must be a JSON integer. The refusal rows show that "1" and 1.0 are refused on
    // reading.
    QVERIFY(envelope["version"].is_number_integer());
    QCOMPARE(envelope["version"].get<int>(), 1);
    QCOMPARE(envelope["algorithm"].get<std::string>(), std::string("xchacha20poly1305"));
    const auto nonce = fromBase64(envelope["nonce"].get<std::string>());
    const auto ciphertext = fromBase64(envelope["ciphertext"].get<std::string>());
    QCOMPARE(nonce.size(), 24u);
    // The tag adds 16 bytes, so this 31-byte plaintext gives 47 bytes of ciphertext.
    QCOMPARE(ciphertext.size(), kPlaintext.size() + 16);
    // The same bytes as countingKey, rebuilt as a plain vector so that libsodium reads them
    // directly.
    std::vector<unsigned char> key(32);
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<unsigned char>(i);
    std::string plain(ciphertext.size() - 16, '\0');
    unsigned long long length = 0;
    // Success with kAAD and the recorded nonce shows that encrypt bound exactly this associated
    // data and wrote the nonce it used.
    QCOMPARE(crypto_aead_xchacha20poly1305_ietf_decrypt(
                 reinterpret_cast<unsigned char*>(plain.data()), &length, nullptr, ciphertext.data(),
                 ciphertext.size(), reinterpret_cast<const unsigned char*>(kAAD.data()), kAAD.size(),
                 nonce.data(), key.data()),
             0);
    QCOMPARE(plain, std::string(kPlaintext));
  }

  void freshNonceEveryTime() {
    const GuardedKey key = GuardedKey::random(32);
    const Json first = m_crypto.encrypt("same", key, "aad");
    const Json second = m_crypto.encrypt("same", key, "aad");
    // A fresh nonce on each call makes the two ciphertexts of the same text differ. Both must
    // still open.
    QVERIFY(first["nonce"] != second["nonce"]);
    QVERIFY(first["ciphertext"] != second["ciphertext"]);
    QCOMPARE(text(m_crypto.decrypt(first, key, "aad")), std::string("same"));
    QCOMPARE(text(m_crypto.decrypt(second, key, "aad")), std::string("same"));
  }

  void emptyPlaintextGivesTagOnly() {
    const GuardedKey key = GuardedKey::random(32);
    const Json envelope = m_crypto.encrypt(std::string_view(), key, "");
    // 16 tag bytes give 24 Base64 characters.
    QCOMPARE(envelope["ciphertext"].get<std::string>().size(), 24u);
    QVERIFY(m_crypto.decrypt(envelope, key, "").empty());
  }

  void keysBeyondTheFourAreIgnored() {
    Json envelope = envelopeOf(kNonce, kCiphertext);
    // An unknown member must not stop decryption. Only the four named members are read.
    envelope["comment"] = "ignored";
    QCOMPARE(text(m_crypto.decrypt(envelope, countingKey(), kAAD)), std::string(kPlaintext));
  }

  // Every change of the associated data, key or bytes fails authentication.
  void authenticationFailures_data() {
    QTest::addColumn<QByteArray>("aad");
    QTest::addColumn<QByteArray>("nonce");
    QTest::addColumn<QByteArray>("ciphertext");
    QTest::addColumn<bool>("otherKey");
    const QByteArray nonce(kNonce.data(), kNonce.size());
    const QByteArray ciphertext(kCiphertext.data(), kCiphertext.size());
    // Changing one character of the associated data, or dropping it altogether, must fail.
    QTest::newRow("revision 7 -> 8") << QByteArray("kd:item:1:user-1:item-1:key-1:8") << nonce << ciphertext
                                     << false;
    QTest::newRow("other user") << QByteArray("kd:item:1:user-2:item-1:key-1:7") << nonce << ciphertext
                                << false;
    QTest::newRow("empty associated data") << QByteArray() << nonce << ciphertext << false;
    QTest::newRow("other key") << QByteArray(kAAD.data(), kAAD.size()) << nonce << ciphertext << true;
    QByteArray otherNonce = nonce;
    // The first Base64 character holds the top six bits of nonce byte 0. Changing it keeps 24
    // bytes but alters that byte.
    otherNonce[0] = 'R';
    QTest::newRow("altered nonce") << QByteArray(kAAD.data(), kAAD.size()) << otherNonce << ciphertext
                                   << false;
    QByteArray alteredBody = ciphertext;
    // Character 4 starts the second group, which is byte 3: inside the 31-byte body. Toggling
    // between A and B keeps the text valid Base64.
    alteredBody[4] = alteredBody[4] == 'A' ? 'B' : 'A';
    QTest::newRow("altered body") << QByteArray(kAAD.data(), kAAD.size()) << nonce << alteredBody << false;
    QByteArray alteredTag = ciphertext;
    // The third character from the end lies in the last group, which holds bytes 45 and 46. Both
    // belong to the tag at bytes 31..46.
    alteredTag[alteredTag.size() - 3] = alteredTag[alteredTag.size() - 3] == 'A' ? 'B' : 'A';
    QTest::newRow("altered tag") << QByteArray(kAAD.data(), kAAD.size()) << nonce << alteredTag << false;
  }
  void authenticationFailures() {
    QFETCH(QByteArray, aad);
    QFETCH(QByteArray, nonce);
    QFETCH(QByteArray, ciphertext);
    QFETCH(bool, otherKey);
    // A random key stands in for any other key. It almost surely differs from countingKey.
    const GuardedKey key = otherKey ? GuardedKey::random(32) : countingKey();
    QVERIFY_THROWS_EXCEPTION(
        CryptoFailure,
        m_crypto.decrypt(envelopeOf(nonce.toStdString(), ciphertext.toStdString()), key, aad.toStdString()));
  }

  // Malformed envelopes end in one of the envelope messages or a format/type failure.
  void refusals_data() {
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("failure");
    // Each row is the valid fixture with one member replaced or removed, dumped to text and parsed
    // again by the slot.
    const auto with = [](const char* key, Json value) {
      Json envelope = envelopeOf(kNonce, kCiphertext);
      envelope[key] = std::move(value);
      return QString::fromStdString(envelope.dump());
    };
    const auto without = [](const char* key) {
      Json envelope = envelopeOf(kNonce, kCiphertext);
      envelope.erase(key);
      return QString::fromStdString(envelope.dump());
    };
    // The expected texts are the envelope's messages: the first for version or algorithm, the
    // second for nonce and ciphertext lengths. "type" and "format" mark a TypeFailure and the
    // Base64 FormatFailure.
    const QString version = QStringLiteral("Versão criptográfica inválida.");
    const QString invalid = QStringLiteral("Envelope inválido.");
    const QString type = QStringLiteral("type");
    const QString format = QStringLiteral("format");
    QTest::newRow("version as text") << with("version", "1") << version;
    QTest::newRow("version 2") << with("version", 2) << version;
    // 1.0 is a JSON float, so an exact integer value alone does not pass.
    QTest::newRow("version 1.0") << with("version", 1.0) << version;
    QTest::newRow("version null") << with("version", nullptr) << version;
    QTest::newRow("version missing") << without("version") << version;
    QTest::newRow("algorithm other") << with("algorithm", "xchacha20poly1305-ietf") << version;
    QTest::newRow("algorithm upper case") << with("algorithm", "XCHACHA20POLY1305") << version;
    QTest::newRow("algorithm missing") << without("algorithm") << version;
    // The nonce must decode to exactly 24 bytes: 23, 25 and 0 are all refused with the envelope
    // message.
    QTest::newRow("nonce 23 bytes") << with("nonce", base64OfLength(23)) << invalid;
    QTest::newRow("nonce 25 bytes") << with("nonce", base64OfLength(25)) << invalid;
    QTest::newRow("nonce empty") << with("nonce", "") << invalid;
    // The ciphertext must hold at least one 16-byte tag and at most 1048576 bytes. 15 and 1048577
    // are the first lengths outside.
    QTest::newRow("ciphertext 15 bytes") << with("ciphertext", base64OfLength(15)) << invalid;
    QTest::newRow("ciphertext 1048577 bytes") << with("ciphertext", base64OfLength(1048577)) << invalid;
    // A missing or non-string member fails as TypeFailure, not with an envelope message.
    QTest::newRow("nonce missing") << without("nonce") << type;
    QTest::newRow("nonce a number") << with("nonce", 24) << type;
    QTest::newRow("ciphertext an array") << with("ciphertext", Json::array()) << type;
    QTest::newRow("ciphertext not Base64") << with("ciphertext", "%%%") << format;
    // The last character comes from the URL-safe alphabet, so the standard decoder refuses it.
    QTest::newRow("nonce URL-safe") << with("nonce", "QEFCQ0RFRkdISUpLTE1OT1BRUlNUVVZ-") << format;
    QTest::newRow("not an object") << QStringLiteral("[1]") << type;
    QTest::newRow("null") << QStringLiteral("null") << type;
  }
  void refusals() {
    QFETCH(QString, document);
    QFETCH(QString, failure);
    const Json envelope = Json::parse(document.toStdString());
    try {
      (void)m_crypto.decrypt(envelope, countingKey(), kAAD);
      // Reaching QFAIL means decrypt returned normally for a malformed envelope.
      QFAIL("the envelope was accepted");
    } catch (const TypeFailure&) {
      QCOMPARE(QStringLiteral("type"), failure);
    } catch (const FormatFailure& refused) {
      // A FormatFailure is compared by its text: the Base64 decoder's message on "format" rows,
      // the envelope message on the others.
      if (failure == QStringLiteral("format")) {
        QCOMPARE(refused.text(), QStringLiteral("O conteúdo não está em Base64 válido."));
      } else {
        QCOMPARE(refused.text(), failure);
      }
    }
  }

  // The length limits are inclusive: 1048576 bytes pass the check and reach authentication.
  void ciphertextLimitIsInclusive() {
    // 1048576 bytes sit at the limit. The length check passes and decrypt fails only at
    // authentication, shown by CryptoFailure instead of the envelope message.
    const Json envelope = envelopeOf(kNonce, base64OfLength(1048576));
    QVERIFY_THROWS_EXCEPTION(CryptoFailure, m_crypto.decrypt(envelope, countingKey(), kAAD));
    // 16 bytes, a tag alone, is the lower bound and likewise reaches authentication.
    const Json shortest = envelopeOf(kNonce, base64OfLength(16));
    QVERIFY_THROWS_EXCEPTION(CryptoFailure, m_crypto.decrypt(shortest, countingKey(), kAAD));
    // The largest plaintext that still fits opens again.
    const GuardedKey key = GuardedKey::random(32);
    // 1048576 - 16 = 1048560 plaintext bytes give a ciphertext of exactly 1048576 bytes once the
    // tag is added.
    const std::string largest(1048576 - 16, 'x');
    QCOMPARE(m_crypto.decrypt(m_crypto.encrypt(largest, key, "aad"), key, "aad").size(), largest.size());
  }

  void keyMustHave32Bytes_data() {
    QTest::addColumn<int>("length");
    // -1 selects a default-constructed key that holds nothing.
    QTest::newRow("none") << -1;
    QTest::newRow("0") << 0;
    QTest::newRow("31") << 31;
    QTest::newRow("33") << 33;
    QTest::newRow("64") << 64;
  }
  void keyMustHave32Bytes() {
    QFETCH(int, length);
    const GuardedKey key = length < 0 ? GuardedKey() : GuardedKey::random(static_cast<std::size_t>(length));
    // Both directions refuse a key that is not 32 bytes with TypeFailure, including one that holds
    // nothing.
    QVERIFY_THROWS_EXCEPTION(TypeFailure, m_crypto.encrypt("x", key, "aad"));
    QVERIFY_THROWS_EXCEPTION(TypeFailure, m_crypto.decrypt(envelopeOf(kNonce, kCiphertext), key, kAAD));
  }
};

QTEST_GUILESS_MAIN(EnvelopeTest)
#include "tst_envelope.moc"
