/*
 * Tests sealing a root key to a device's box public key and opening it again. sealKeyHandover
 * writes the handover JSON (uid, request_id, key_id, root in Base64) and seals it with
 * crypto_box_seal. openKeyHandover opens it with the key pair, and takeHandoverRoot moves the root
 * into a GuardedKey and empties the handover's text. Each failure is checked by kind and text
 * through failureOf. sealedTo lets rows feed properly sealed but malformed content straight to the
 * opener.
 */
#include <sodium.h>

#include <QtTest>
#include <functional>

#include "core/failure_text.h"
#include "core/failures.h"
#include "core/json.h"
#include "crypto/key_handover.h"
#include "formats/base64.h"
#include "freed_text_watch.h"

using namespace kd;

namespace {

// 32 bytes of 0x2a in Base64: a well-formed root for rows that need one.
const std::string kRoot32 = toBase64(std::vector<unsigned char>(32, 0x2a));

// Seals arbitrary bytes to `keys`, as a device that writes malformed handovers would.
QByteArray sealedTo(const BoxKeyPair& keys, std::string_view text) {
  // The sealed form is the message plus crypto_box_SEALBYTES for the ephemeral public key and tag.
  std::vector<unsigned char> sealed(text.size() + crypto_box_SEALBYTES);
  if (crypto_box_seal(sealed.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                      keys.publicKey.data()) != 0)
    qFatal("crypto_box_seal failed");
  return QByteArray::fromStdString(toBase64(sealed));
}

std::string handoverWithRoot(const std::string& rootText) {
  // Key order uid, request_id, key_id, root. sealsHandoverInKeyOrder compares the opened text with
  // this string byte for byte.
  return dumpJson(Json{{"uid", "u-1"}, {"request_id", "r-1"}, {"key_id", "k-1"}, {"root", rootText}});
}

// "format: <text>" or "crypto: <text>" for the failure `action` raises, "none" when it succeeds.
QString failureOf(const std::function<void()>& action) {
  // Only FormatFailure and CryptoFailure become text. Any other exception passes out of failureOf
  // to the caller.
  try {
    action();
  } catch (const FormatFailure& failure) {
    return QStringLiteral("format: ") + failure.text();
  } catch (const CryptoFailure& failure) {
    return QStringLiteral("crypto: ") + failure.text();
  }
  return QStringLiteral("none");
}

const QString kNotBase64 = QStringLiteral("format: O conteúdo não está em Base64 válido.");
const QString kNotOpened = QStringLiteral("crypto: A autenticação do envelope falhou.");
const QString kMalformed = QStringLiteral("format: Autorização recebida malformada.");
const QString kBadRoot = QStringLiteral("format: Chave inválida.");

}  // namespace

class KeyHandoverTest : public QObject {
  Q_OBJECT

  BoxKeyPair m_keys;

 private slots:
  // One key pair serves every slot, made once before the first slot.
  void initTestCase() { m_keys = BoxKeyPair::generate(); }

  void roundTrip() {
    const GuardedKey root = GuardedKey::random(32);
    // Ids with quotes, a backslash and non-ASCII text must survive as JSON strings.
    const std::string requestId = "pedido \"7\" \\ não";
    const std::string sealed = sealKeyHandover("u-1", requestId, "k-1", root, m_keys.publicKeyText());
    KeyHandover handover = openKeyHandover(sealed, m_keys);
    QCOMPARE(handover.uid, std::string("u-1"));
    QCOMPARE(handover.requestId, requestId);
    QCOMPARE(handover.keyId, std::string("k-1"));
    const GuardedKey received = takeHandoverRoot(handover);
    QVERIFY(received.sameBytes(root));
    // takeHandoverRoot must leave the handover's root text empty while returning the same bytes.
    QVERIFY(handover.root.empty());
  }

  // Opening a handover leaves the root key's Base64 nowhere in freed memory.
  void openingLeavesNoRootTextBehind() {
    const GuardedKey root = GuardedKey::random(32);
    const std::string sealed = sealKeyHandover("u-1", "r-1", "k-1", root, m_keys.publicKeyText());
    const std::string rootText =
        root.read([](std::span<const unsigned char> bytes) { return toBase64(bytes); });
    int copies = 0;
    {
      // The watch looks for the root's Base64 in freed blocks. It is queried while the handover is
      // still alive, after openKeyHandover returned, and zero copies are expected.
      const test::FreedTextWatch watch(rootText);
      const KeyHandover handover = openKeyHandover(sealed, m_keys);
      copies = watch.blocksFound();
    }
    QCOMPARE(copies, 0);
  }

  // The sealed text is the handover JSON in its fixed key order, readable by libsodium alone.
  void sealsHandoverInKeyOrder() {
    const GuardedKey root = GuardedKey::random(32);
    const std::vector<unsigned char> sealed =
        fromBase64(sealKeyHandover("u-1", "r-1", "k-1", root, m_keys.publicKeyText()));
    // The plaintext is the sealed length minus crypto_box_SEALBYTES.
    std::string text(sealed.size() - crypto_box_SEALBYTES, '\0');
    // The secret key can only be read inside a read scope, so the libsodium call runs in the
    // callback.
    const int opened = m_keys.secretKey.read([&](std::span<const unsigned char> secretKey) {
      return crypto_box_seal_open(reinterpret_cast<unsigned char*>(text.data()), sealed.data(), sealed.size(),
                                  m_keys.publicKey.data(), secretKey.data());
    });
    QCOMPARE(opened, 0);
    const std::string rootText =
        root.read([](std::span<const unsigned char> bytes) { return toBase64(bytes); });
    QCOMPARE(text, handoverWithRoot(rootText));
  }

  void otherPairCannotOpen() {
    BoxKeyPair other = BoxKeyPair::generate();
    QVERIFY(other.publicKey != m_keys.publicKey);
    const std::string sealed =
        sealKeyHandover("u-1", "r-1", "k-1", GuardedKey::random(32), other.publicKeyText());
    try {
      openKeyHandover(sealed, m_keys);
      QFAIL("a seal to another key pair opened");
    } catch (const CryptoFailure&) {
      // actionFailureText turns this CryptoFailure into the message shown to the user, compared
      // here by its exact text.
      QCOMPARE(actionFailureText(std::current_exception()),
               QStringLiteral("Não foi possível abrir o cofre. Confira a chave de acesso."));
    }
    // After dispose the pair holds no secret and an empty public key. Opening with it is then a
    // TypeFailure rather than a CryptoFailure.
    other.dispose();
    QVERIFY(!other.secretKey.holdsKey());
    QVERIFY(other.publicKey.empty());
    QVERIFY_THROWS_EXCEPTION(TypeFailure, openKeyHandover(sealed, other));
  }

  void refusesBadHandover_data() {
    QTest::addColumn<QByteArray>("sealed");
    QTest::addColumn<QString>("failure");

    std::vector<unsigned char> altered =
        fromBase64(sealKeyHandover("u-1", "r-1", "k-1", GuardedKey::random(32), m_keys.publicKeyText()));
    // Flipping one bit in the middle of the seal must fail authentication rather than yield other
    // content.
    altered[altered.size() / 2] ^= 0x01;

    QTest::newRow("sealed text not Base64") << QByteArray("not base64!") << kNotBase64;
    QTest::newRow("sealed bytes altered") << QByteArray::fromStdString(toBase64(altered)) << kNotOpened;
    // "short" is 5 bytes, fewer than crypto_box_SEALBYTES. It is reported like any failed open.
    QTest::newRow("shorter than a seal")
        << QByteArray::fromStdString(toBase64(std::string_view("short"))) << kNotOpened;
    // An unterminated JSON object.
    QTest::newRow("handover not JSON") << sealedTo(m_keys, "{\"uid\":\"u-1\"")
                                       << QStringLiteral("format: O conteúdo recebido não é um JSON válido.");
    QTest::newRow("JSON array") << sealedTo(m_keys, dumpJson(Json::array({"u-1", "r-1", "k-1", kRoot32})))
                                << kMalformed;
    QTest::newRow("missing uid")
        << sealedTo(m_keys, dumpJson(Json{{"request_id", "r-1"}, {"key_id", "k-1"}, {"root", kRoot32}}))
        << kMalformed;
    QTest::newRow("request_id a number")
        << sealedTo(m_keys,
                    dumpJson(Json{{"uid", "u-1"}, {"request_id", 7}, {"key_id", "k-1"}, {"root", kRoot32}}))
        << kMalformed;
    // "AAA" is not a whole group of four, so it is not Base64. A bad root is still reported with
    // the key text, not the Base64 text.
    QTest::newRow("root not Base64") << sealedTo(m_keys, handoverWithRoot("AAA")) << kBadRoot;
    QTest::newRow("root of 31 bytes")
        << sealedTo(m_keys, handoverWithRoot(toBase64(std::vector<unsigned char>(31, 7)))) << kBadRoot;
    QTest::newRow("root of 33 bytes")
        << sealedTo(m_keys, handoverWithRoot(toBase64(std::vector<unsigned char>(33, 7)))) << kBadRoot;
    // A control row: a well-formed handover must pass both calls.
    QTest::newRow("well-formed handover")
        << sealedTo(m_keys, handoverWithRoot(kRoot32)) << QStringLiteral("none");
  }

  void refusesBadHandover() {
    QFETCH(QByteArray, sealed);
    QFETCH(QString, failure);
    KeyHandover handover;
    // takeHandoverRoot runs in the same lambda, so failures in decoding the root are caught here
    // too. Its returned key is dropped.
    QCOMPARE(failureOf([&] {
               handover = openKeyHandover(sealed.toStdString(), m_keys);
               takeHandoverRoot(handover);
             }),
             failure);
    // handover.root must end up empty in every row, including rows where the root text was read
    // and then refused.
    QVERIFY(handover.root.empty());
  }

  void refusesBadRecipient_data() {
    QTest::addColumn<QByteArray>("publicKey");
    QTest::addColumn<QString>("failure");
    QTest::newRow("not Base64") << QByteArray("not base64!") << kNotBase64;
    // 31 bytes decode as Base64 but have the wrong length for a box public key.
    QTest::newRow("31 bytes") << QByteArray::fromStdString(toBase64(std::vector<unsigned char>(31, 9)))
                              << QStringLiteral("format: Chave pública do aparelho inválida.");
    // The all-zero point is of small order: libsodium refuses to seal to it.
    QTest::newRow("all-zero key") << QByteArray::fromStdString(toBase64(std::vector<unsigned char>(32, 0)))
                                  << QStringLiteral("crypto: A selagem da chave falhou.");
  }

  void refusesBadRecipient() {
    QFETCH(QByteArray, publicKey);
    QFETCH(QString, failure);
    const GuardedKey root = GuardedKey::random(32);
    // Only the failure's kind and text are compared. The sealed result is discarded.
    QCOMPARE(failureOf([&] { sealKeyHandover("u-1", "r-1", "k-1", root, publicKey.toStdString()); }),
             failure);
  }
};

QTEST_GUILESS_MAIN(KeyHandoverTest)
#include "tst_key_handover.moc"
