/*
 * Tests VaultCrypto's key handling: Argon2id derivation, unlocking and recovering a fixed
 * version-1 keyring against known answers, creating version-2 device vaults, changing the password
 * and the coroutine forms. Most data rows copy knownKeyring(), change or erase one field, store
 * the dumped JSON as text, and the test slot parses it back and compares failureOf()'s label for
 * what was thrown. The same root key comes back from the password, from the recovery text and
 * after a password change, so each path is checked against kRootKey.
 */
#include <QtTest>

#include "await_task.h"
#include "core/failures.h"
#include "crypto/vault_crypto.h"
#include "formats/base64.h"

using namespace kd;

namespace {

// Puts the UTF-8 bytes of text into SecretBytes, the form unlockAsync and recoverAsync take.
SecretBytes secretOf(const QString& text) {
  return SecretBytes::fromText(toUtf8(text));
}

// A version-1 keyring computed once with libsodium called directly (crypto_pwhash Argon2id 1.3,
// ops 3, 64 MiB; crypto_aead_xchacha20poly1305_ietf_encrypt with fixed nonces).
const QString kPassword = QStringLiteral("senha do cofre çãé 🔑");
constexpr std::string_view kUserId = "9b2f6c1e-5a7d-4c3b-8e21-0f4d6a9c7b11";
constexpr std::string_view kKeyId = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";
constexpr std::string_view kSalt = "oKGio6SlpqeoqaqrrK2urw==";
constexpr std::string_view kPasswordKeyHex =
    "5dc2c951ce366febb3c2836415cfcb1558bc02b3ab8c1ccc0ecb7adfae5693d1";
constexpr std::string_view kRootKey = "gIGCg4SFhoeIiYqLjI2Oj5CRkpOUlZaXmJmam5ydnp8=";
constexpr std::string_view kRecoveryText = "wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t8=";

// Builds a new copy on each call, so rows can edit theirs freely; opening it with kPassword or
// with kRecoveryText gives the same root key, kRootKey.
Json knownKeyring() {
  return Json{{"version", 1},
              {"key_id", kKeyId},
              {"kdf", {{"algorithm", "argon2id13"}, {"ops", 3}, {"memory", 67108864}}},
              {"salt", kSalt},
              {"wrapped",
               {{"version", 1},
                {"algorithm", "xchacha20poly1305"},
                {"nonce", "EBESExQVFhcYGRobHB0eHyAhIiMkJSYn"},
                {"ciphertext", "bnj6Eik4jggp4bXWY4woI79XJysXbsolBbiILAA0MFL/C46robPvZqo9LYFtlbhB"}}},
              {"recovery",
               {{"version", 1},
                {"algorithm", "xchacha20poly1305"},
                {"nonce", "ICEiIyQlJicoKSorLC0uLzAxMjM0NTY3"},
                {"ciphertext", "drfer8BJoiT7YJg+dm0uyDyH7ytftJZ/bpYM2zfyA1CuM2Km8NI/WXa/8ceT3kKb"}}}};
}

// read() lends the key's bytes only to the callback; the Base64 it returns is what tests compare
// with kRootKey.
std::string base64Of(const GuardedKey& key) {
  return key.read([](std::span<const unsigned char> bytes) { return toBase64(bytes); });
}

// toHex writes two lower-case digits per byte, the form kPasswordKeyHex is written in.
QString hexOf(const GuardedKey& key) {
  return key.read([](std::span<const unsigned char> bytes) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))
            .toHex());
  });
}

// The salt decoded to raw bytes, as derive() takes it directly.
std::vector<unsigned char> knownSalt() {
  return fromBase64(kSalt);
}

// Names in the order items() gives them, so comparing with a fixed list checks that order as well
// as the set.
QStringList keysOf(const Json& object) {
  QStringList keys;
  for (const auto& [name, value] : object.items()) keys << QString::fromStdString(name);
  return keys;
}

QString repeated(const QString& piece, int times) {
  return piece.repeated(times);
}

// Runs `operation` and names the failure it raised: the sentence of a FormatFailure, or
// "crypto", "type", "base64" (the decoder's sentence) or "none".
template <typename Operation>
QString failureOf(Operation operation) {
  // CryptoFailure and TypeFailure get their own labels before the FormatFailure handler; of the
  // FormatFailure sentences only the Base64 decoder's is shortened, the rest come back whole to
  // match the constants below.
  try {
    operation();
    return QStringLiteral("none");
  } catch (const CryptoFailure&) {
    return QStringLiteral("crypto");
  } catch (const TypeFailure&) {
    return QStringLiteral("type");
  } catch (const FormatFailure& failure) {
    if (failure.text() == QStringLiteral("O conteúdo não está em Base64 válido."))
      return QStringLiteral("base64");
    return failure.text();
  }
}

// Exact FormatFailure sentences the rows expect; the length sentence states the 14 to 256 bounds
// tried in changePasswordLength.
const QString kBadParameters = QStringLiteral("Parâmetros de derivação inválidos.");
const QString kBadSalt = QStringLiteral("Salt inválido.");
const QString kBadRecovery = QStringLiteral("Chave de recuperação inválida.");
const QString kBadLength = QStringLiteral("Use entre 14 e 256 caracteres na senha do cofre.");
const QString kBadVaultKey = QStringLiteral("Chave do cofre inválida.");

}  // namespace

class VaultKeysTest : public QObject {
  Q_OBJECT

  VaultCrypto m_crypto;

 private slots:
  void deriveKnownAnswer() {
    // Argon2id over the password and the fixed salt must give the libsodium result byte for byte.
    QCOMPARE(hexOf(m_crypto.derive(kPassword, knownSalt())), QString::fromLatin1(kPasswordKeyHex));
  }

  void unlockKnownKeyring() {
    // The result also depends on kUserId and key_id, as unlockAuthenticationFailures shows.
    const GuardedKey root = m_crypto.unlock(kPassword, kUserId, knownKeyring());
    QCOMPARE(base64Of(root), std::string(kRootKey));
  }

  void deriveRefusesSaltOfOtherLength() {
    // Only 16-byte salts are taken; one byte fewer or more raises TypeFailure, not a FormatFailure
    // sentence.
    QCOMPARE(failureOf([&] { m_crypto.derive(kPassword, std::vector<unsigned char>(15)); }),
             QStringLiteral("type"));
    QCOMPARE(failureOf([&] { m_crypto.derive(kPassword, std::vector<unsigned char>(17)); }),
             QStringLiteral("type"));
  }

  // Every malformed or foreign keyring is refused before the (costly) derivation.
  void unlockRefusals_data() {
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("failure");
    // Sets a field, new or existing, by JSON pointer; rows keep dumped text because the column is
    // a QString.
    const auto changed = [](const Json::json_pointer& at, Json value) {
      Json keyring = knownKeyring();
      keyring[at] = std::move(value);
      return QString::fromStdString(keyring.dump());
    };
    const auto without = [](const char* parent, const char* key) {
      Json keyring = knownKeyring();
      (*parent ? keyring[parent] : keyring).erase(key);
      return QString::fromStdString(keyring.dump());
    };
    using P = Json::json_pointer;
    // version must be the integer 1: 2 and 3, the text "1" and the float 1.0 are all refused.
    QTest::newRow("version 2") << changed(P("/version"), 2) << kBadParameters;
    QTest::newRow("version 3") << changed(P("/version"), 3) << kBadParameters;
    QTest::newRow("version as text") << changed(P("/version"), "1") << kBadParameters;
    QTest::newRow("version 1.0") << changed(P("/version"), 1.0) << kBadParameters;
    QTest::newRow("version missing") << without("", "version") << kBadParameters;
    // A JSON null document gets the same sentence as a bad version.
    QTest::newRow("not an object") << QStringLiteral("null") << kBadParameters;
    QTest::newRow("ops 2") << changed(P("/kdf/ops"), 2) << kBadParameters;
    QTest::newRow("ops 4") << changed(P("/kdf/ops"), 4) << kBadParameters;
    QTest::newRow("ops as text") << changed(P("/kdf/ops"), "3") << kBadParameters;
    QTest::newRow("ops 3.0") << changed(P("/kdf/ops"), 3.0) << kBadParameters;
    // memory must be exactly 67108864: one more, or half of it, is refused.
    QTest::newRow("memory 67108865") << changed(P("/kdf/memory"), 67108865) << kBadParameters;
    QTest::newRow("memory 32 MiB") << changed(P("/kdf/memory"), 33554432) << kBadParameters;
    QTest::newRow("memory missing") << without("kdf", "memory") << kBadParameters;
    QTest::newRow("algorithm argon2i13") << changed(P("/kdf/algorithm"), "argon2i13") << kBadParameters;
    QTest::newRow("algorithm missing") << without("kdf", "algorithm") << kBadParameters;
    // kdf must hold exactly its three keys; a fourth, even with a plausible value, is refused.
    QTest::newRow("kdf with a fourth key") << changed(P("/kdf/parallelism"), 1) << kBadParameters;
    // A missing or text kdf raises TypeFailure rather than the parameter sentence.
    QTest::newRow("kdf missing") << without("", "kdf") << QStringLiteral("type");
    QTest::newRow("kdf as text") << changed(P("/kdf"), "argon2id13") << QStringLiteral("type");
    QTest::newRow("salt 15 bytes") << changed(P("/salt"), toBase64(std::vector<unsigned char>(15)))
                                   << kBadSalt;
    QTest::newRow("salt 17 bytes") << changed(P("/salt"), toBase64(std::vector<unsigned char>(17)))
                                   << kBadSalt;
    // An empty string decodes to zero bytes and fails the length check like 15 or 17 bytes.
    QTest::newRow("salt empty") << changed(P("/salt"), "") << kBadSalt;
    // kSalt without its trailing padding; the decoder refuses it, so padding is required.
    QTest::newRow("salt not Base64") << changed(P("/salt"), "oKGio6SlpqeoqaqrrK2urw")
                                     << QStringLiteral("base64");
    // Missing or wrongly typed salt and key_id raise TypeFailure, not the salt sentence.
    QTest::newRow("salt missing") << without("", "salt") << QStringLiteral("type");
    QTest::newRow("salt a number") << changed(P("/salt"), 16) << QStringLiteral("type");
    QTest::newRow("key_id missing") << without("", "key_id") << QStringLiteral("type");
    QTest::newRow("key_id a number") << changed(P("/key_id"), 7) << QStringLiteral("type");
    QTest::newRow("wrapped missing") << without("", "wrapped") << QStringLiteral("type");
    QTest::newRow("wrapped null") << changed(P("/wrapped"), nullptr) << QStringLiteral("type");
    // Envelope fields have their own sentences: a text version gives the invalid-version sentence,
    // a 16-byte nonce the invalid-envelope one.
    QTest::newRow("wrapped version as text")
        << changed(P("/wrapped/version"), "1") << QStringLiteral("Versão criptográfica inválida.");
    QTest::newRow("wrapped nonce 16 bytes")
        << changed(P("/wrapped/nonce"), toBase64(std::vector<unsigned char>(16)))
        << QStringLiteral("Envelope inválido.");
    QTest::newRow("wrapped ciphertext missing") << without("wrapped", "ciphertext") << QStringLiteral("type");
  }
  void unlockRefusals() {
    QFETCH(QString, document);
    QFETCH(QString, failure);
    // The row's text is parsed back here, so each row starts from a fresh document.
    const Json keyring = Json::parse(document.toStdString());
    QCOMPARE(failureOf([&] { m_crypto.unlock(kPassword, kUserId, keyring); }), failure);
  }

  // A wrong password, another account or another key generation fails authentication.
  void unlockAuthenticationFailures_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("keyId");
    const QString userId = QString::fromLatin1(kUserId);
    const QString keyId = QString::fromLatin1(kKeyId);
    // Differs from kPassword only in its last character.
    QTest::newRow("wrong password") << QStringLiteral("senha do cofre çãé 🔐") << userId << keyId;
    // Only the last hex digit changes, in the user id here and in key_id below.
    QTest::newRow("other user id") << kPassword << QStringLiteral("9b2f6c1e-5a7d-4c3b-8e21-0f4d6a9c7b12")
                                   << keyId;
    QTest::newRow("edited key_id") << kPassword << userId
                                   << QStringLiteral("1b4e28ba-2fa1-41d2-883f-0016d3cca428");
  }
  void unlockAuthenticationFailures() {
    QFETCH(QString, password);
    QFETCH(QString, userId);
    QFETCH(QString, keyId);
    Json keyring = knownKeyring();
    // Only key_id is edited; the envelopes are untouched, so the failure can only come from
    // authentication and not from parsing.
    keyring["key_id"] = keyId.toStdString();
    QCOMPARE(failureOf([&] { m_crypto.unlock(password, userId.toStdString(), keyring); }),
             QStringLiteral("crypto"));
  }

  void recoverAcceptsSurroundingWhiteSpace_data() {
    // Spaces, tabs, CR and LF around the text are trimmed before decoding; every row must give
    // kRootKey.
    QTest::addColumn<QString>("text");
    const QString text = QString::fromLatin1(kRecoveryText);
    QTest::newRow("as written") << text;
    QTest::newRow("leading spaces") << QStringLiteral("   ") + text;
    QTest::newRow("trailing spaces") << text + QStringLiteral("  ");
    QTest::newRow("trailing line break") << text + QStringLiteral("\n");
    QTest::newRow("trailing CR LF") << text + QStringLiteral("\r\n");
    QTest::newRow("tabs and breaks around") << QStringLiteral("\t\n ") + text + QStringLiteral(" \t\n");
  }
  void recoverAcceptsSurroundingWhiteSpace() {
    QFETCH(QString, text);
    QCOMPARE(base64Of(m_crypto.recover(text, kUserId, knownKeyring())), std::string(kRootKey));
  }

  void recoverRefusals_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("failure");
    const QString text = QString::fromLatin1(kRecoveryText);
    const QString keyring = QString::fromStdString(knownKeyring().dump());
    const QString userId = QString::fromLatin1(kUserId);
    const auto changed = [](const char* pointer, Json value) {
      Json edited = knownKeyring();
      edited[Json::json_pointer(pointer)] = std::move(value);
      return QString::fromStdString(edited.dump());
    };
    // Base64 of length bytes, all 0xc0: texts that decode cleanly but are the wrong length or the
    // wrong key.
    const auto base64OfLength = [](std::size_t length) {
      return QString::fromStdString(toBase64(std::vector<unsigned char>(length, 0xc0)));
    };
    // The recovery text must decode to exactly 32 bytes.
    QTest::newRow("31 bytes") << base64OfLength(31) << keyring << userId << kBadRecovery;
    QTest::newRow("33 bytes") << base64OfLength(33) << keyring << userId << kBadRecovery;
    QTest::newRow("empty") << QString() << keyring << userId << kBadRecovery;
    // White space alone trims to empty and gets the length sentence, like the empty text above.
    QTest::newRow("only white space") << QStringLiteral(" \n ") << keyring << userId << kBadRecovery;
    QTest::newRow("not Base64") << QStringLiteral("minha chave") << keyring << userId
                                << QStringLiteral("base64");
    // Only surrounding white space is trimmed; a line break in the middle makes decoding fail.
    QTest::newRow("broken over two lines") << text.left(22) + QStringLiteral("\n") + text.mid(22) << keyring
                                           << userId << QStringLiteral("base64");
    QTest::newRow("non-ASCII") << QStringLiteral("é") + text.mid(1) << keyring << userId
                               << QStringLiteral("base64");
    // 32 bytes decode and pass the length check, then fail authentication as the wrong key.
    QTest::newRow("wrong recovery key")
        << base64OfLength(32) << keyring << userId << QStringLiteral("crypto");
    QTest::newRow("other user id") << text << keyring << QStringLiteral("someone-else")
                                   << QStringLiteral("crypto");
    QTest::newRow("edited key_id") << text << changed("/key_id", "1b4e28ba-2fa1-41d2-883f-0016d3cca428")
                                   << userId << QStringLiteral("crypto");
    // Only the last character of the ciphertext changes, and authentication fails.
    QTest::newRow("altered ciphertext")
        << text
        << changed("/recovery/ciphertext", "drfer8BJoiT7YJg+dm0uyDyH7ytftJZ/bpYM2zfyA1CuM2Km8NI/WXa/8ceT3kKc")
        << userId << QStringLiteral("crypto");
    // A null recovery or key_id raises TypeFailure where an object or a string is read.
    QTest::newRow("recovery missing")
        << text << changed("/recovery", nullptr) << userId << QStringLiteral("type");
    QTest::newRow("key_id missing") << text << changed("/key_id", nullptr) << userId
                                    << QStringLiteral("type");
    // An algorithm name other than xchacha20poly1305 gets the invalid-version sentence.
    QTest::newRow("recovery algorithm other") << text << changed("/recovery/algorithm", "aes256gcm") << userId
                                              << QStringLiteral("Versão criptográfica inválida.");
    QTest::newRow("not an object") << text << QStringLiteral("[]") << userId << QStringLiteral("type");
    // The text is checked before the keyring.
    QTest::newRow("short text, broken keyring")
        << base64OfLength(16) << QStringLiteral("[]") << userId << kBadRecovery;
  }
  void recoverRefusals() {
    QFETCH(QString, text);
    QFETCH(QString, document);
    QFETCH(QString, userId);
    QFETCH(QString, failure);
    const Json keyring = Json::parse(document.toStdString());
    // userId comes from the row, so the other-user row checks that the recovery envelope is bound
    // to the account.
    QCOMPARE(failureOf([&] { m_crypto.recover(text, userId.toStdString(), keyring); }), failure);
  }

  void createDeviceMakesAVersion2Vault() {
    // A device vault holds only version, key_id and recovery: it has no kdf, salt or wrapped
    // envelope, so no password can open it.
    const CreatedVault vault = m_crypto.createDevice("user-7");
    QCOMPARE(keysOf(vault.keyring),
             QStringList({QStringLiteral("version"), QStringLiteral("key_id"), QStringLiteral("recovery")}));
    QVERIFY(vault.keyring["version"].is_number_integer());
    QCOMPARE(vault.keyring["version"].get<int>(), 2);
    static const QRegularExpression uuidV4(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    // key_id is a random version-4 UUID in lower case.
    QVERIFY(uuidV4.match(QString::fromStdString(vault.keyring["key_id"].get<std::string>())).hasMatch());
    QCOMPARE(keysOf(vault.keyring["recovery"]),
             QStringList({QStringLiteral("version"), QStringLiteral("algorithm"), QStringLiteral("nonce"),
                          QStringLiteral("ciphertext")}));
    // The 32-byte recovery key as padded Base64: 4 × ceil(32 / 3) = 44 characters, the last one
    // '='.
    QCOMPARE(vault.recoveryText.size(), 44u);
    QCOMPARE(vault.recoveryText.view().back(), '=');
    QCOMPARE(vault.rootKey.size(), 32u);

    // The recovery text opens it; a password cannot, since it has none.
    const QString recoveryText = QString::fromLatin1(vault.recoveryText.view());
    QVERIFY(m_crypto.recover(recoveryText, "user-7", vault.keyring).sameBytes(vault.rootKey));
    // Version 2 fails unlock with the parameter sentence even when a valid recovery text is given
    // as the password.
    QCOMPARE(failureOf([&] { m_crypto.unlock(recoveryText, "user-7", vault.keyring); }), kBadParameters);
    // Bound to the account.
    QCOMPARE(failureOf([&] { m_crypto.recover(recoveryText, "user-8", vault.keyring); }),
             QStringLiteral("crypto"));

    // A second vault for the same user gets its own key_id and its own root key.
    const CreatedVault other = m_crypto.createDevice("user-7");
    QVERIFY(other.keyring["key_id"] != vault.keyring["key_id"]);
    QVERIFY(!other.rootKey.sameBytes(vault.rootKey));
  }

  // Length counted in UTF-16 code units: 14 to 256. Each accepted password is checked by
  // opening the new keyring with it.
  void changePasswordLength_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    const QString astral = QStringLiteral("🔑");
    // Bounds are inclusive: 13 and 257 fail, 14 and 256 pass.
    QTest::newRow("13 letters") << repeated(QStringLiteral("a"), 13) << false;
    QTest::newRow("14 letters") << repeated(QStringLiteral("a"), 14) << true;
    QTest::newRow("256 letters") << repeated(QStringLiteral("b"), 256) << true;
    QTest::newRow("257 letters") << repeated(QStringLiteral("b"), 257) << false;
    QTest::newRow("14 accented letters") << QStringLiteral("çãéíóúâêôàüñõá") << true;
    // 13 UTF-16 units but 26 UTF-8 bytes, and still refused, so the count is not of bytes.
    QTest::newRow("13 accented letters (26 bytes)") << QStringLiteral("çãéíóúâêôàüñõ") << false;
    // Each key emoji is a surrogate pair of two units: 7 of them count as 14, and 128 as 256.
    QTest::newRow("7 outside the BMP count as 14") << repeated(astral, 7) << true;
    QTest::newRow("6 outside the BMP and 1 letter") << repeated(astral, 6) + QStringLiteral("a") << false;
    QTest::newRow("128 outside the BMP count as 256") << repeated(astral, 128) << true;
    QTest::newRow("128 outside the BMP and 1 letter") << repeated(astral, 128) + QStringLiteral("a") << false;
    QTest::newRow("empty") << QString() << false;
  }
  void changePasswordLength() {
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    // Each row gets a new device vault for the keyring and the 32-byte root key to wrap again.
    const CreatedVault vault = m_crypto.createDevice("user-9");
    if (!accepted) {
      QCOMPARE(failureOf([&] { m_crypto.changePassword(password, "user-9", vault.keyring, vault.rootKey); }),
               kBadLength);
      return;
    }
    const Json changed = m_crypto.changePassword(password, "user-9", vault.keyring, vault.rootKey);
    // Opening the new keyring with the accepted password must give back the same root key.
    QVERIFY(m_crypto.unlock(password, "user-9", changed).sameBytes(vault.rootKey));
  }

  void changePasswordKeepsRootKeyIdAndRecovery() {
    const Json original = knownKeyring();
    // The root key comes from unlocking the known keyring, so it is the 32-byte kRootKey.
    const GuardedKey root = m_crypto.unlock(kPassword, kUserId, original);
    const QString newPassword = QStringLiteral("uma nova senha bem longa");
    const Json changed = m_crypto.changePassword(newPassword, kUserId, original, root);

    // The changed keyring has the full version-1 layout, in this key order.
    QCOMPARE(keysOf(changed),
             QStringList({QStringLiteral("version"), QStringLiteral("key_id"), QStringLiteral("kdf"),
                          QStringLiteral("salt"), QStringLiteral("wrapped"), QStringLiteral("recovery")}));
    QCOMPARE(changed["version"], Json(1));
    // The kdf parameters are written as the fixed three, in this order and with these values.
    QCOMPARE(changed["kdf"].dump(), std::string(R"({"algorithm":"argon2id13","ops":3,"memory":67108864})"));
    // A new 16-byte salt and a new wrapped envelope are made on each change, while key_id and
    // recovery are copied over unchanged.
    QCOMPARE(fromBase64(changed["salt"].get<std::string>()).size(), 16u);
    QVERIFY(changed["salt"] != original["salt"]);
    QVERIFY(changed["wrapped"] != original["wrapped"]);
    QCOMPARE(changed["key_id"], original["key_id"]);
    QCOMPARE(changed["recovery"], original["recovery"]);

    QCOMPARE(base64Of(m_crypto.unlock(newPassword, kUserId, changed)), std::string(kRootKey));
    // The old password fails authentication against the new salt and envelope.
    QCOMPARE(failureOf([&] { m_crypto.unlock(kPassword, kUserId, changed); }), QStringLiteral("crypto"));
    // The recovery envelope was copied unchanged, so the recovery text still opens the changed
    // keyring.
    QCOMPARE(base64Of(m_crypto.recover(QString::fromLatin1(kRecoveryText), kUserId, changed)),
             std::string(kRootKey));
    // The caller's key is left alone.
    QCOMPARE(base64Of(root), std::string(kRootKey));
  }

  void changePasswordRefusals_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("document");
    QTest::addColumn<int>("rootLength");
    QTest::addColumn<QString>("failure");
    const QString good = QStringLiteral("uma senha suficiente");
    const QString keyring = QString::fromStdString(knownKeyring().dump());
    const auto withVersion = [](Json version) {
      Json edited = knownKeyring();
      edited["version"] = std::move(version);
      return QString::fromStdString(edited.dump());
    };
    // Versions 3, 0, text and null, and a root key that is not 32 bytes or is disposed, all give
    // the vault-key sentence.
    QTest::newRow("version 3") << good << withVersion(3) << 32 << kBadVaultKey;
    QTest::newRow("version 0") << good << withVersion(0) << 32 << kBadVaultKey;
    QTest::newRow("version as text") << good << withVersion("2") << 32 << kBadVaultKey;
    QTest::newRow("version missing") << good << withVersion(nullptr) << 32 << kBadVaultKey;
    QTest::newRow("not an object") << good << QStringLiteral("\"keyring\"") << 32 << kBadVaultKey;
    QTest::newRow("root key 31 bytes") << good << keyring << 31 << kBadVaultKey;
    QTest::newRow("root key 33 bytes") << good << keyring << 33 << kBadVaultKey;
    // -1 makes changePasswordRefusals pass an empty GuardedKey().
    QTest::newRow("root key disposed") << good << keyring << -1 << kBadVaultKey;
    // A short password with a bad version and no key still gets the length sentence, so length is
    // checked before both.
    QTest::newRow("length checked first") << QStringLiteral("curta") << withVersion(3) << -1 << kBadLength;
    Json noKeyId = knownKeyring();
    noKeyId.erase("key_id");
    // With key_id gone, reading it raises TypeFailure rather than the vault-key sentence.
    QTest::newRow("key_id missing") << good << QString::fromStdString(noKeyId.dump()) << 32
                                    << QStringLiteral("type");
  }
  void changePasswordRefusals() {
    QFETCH(QString, password);
    QFETCH(QString, document);
    QFETCH(int, rootLength);
    QFETCH(QString, failure);
    const Json keyring = Json::parse(document.toStdString());
    const GuardedKey root =
        rootLength < 0 ? GuardedKey() : GuardedKey::random(static_cast<std::size_t>(rootLength));
    QCOMPARE(failureOf([&] { m_crypto.changePassword(password, kUserId, keyring, root); }), failure);
  }

  // A keyring without "recovery" keeps that gap: "recovery" is written as null.
  void changePasswordWithoutRecoveryWritesNull() {
    // Only recovery is removed; the password part is still valid.
    Json keyring = knownKeyring();
    keyring.erase("recovery");
    const GuardedKey root = GuardedKey::random(32);
    const Json changed =
        m_crypto.changePassword(QStringLiteral("uma senha suficiente"), kUserId, keyring, root);
    QVERIFY(changed.contains("recovery"));
    QVERIFY(changed["recovery"].is_null());
  }

  // The awaitable forms: the same results and failures, the derivation off the UI thread.
  void awaitableDeriveLeavesTheEventLoopRunning() {
    // A zero-interval timer fires only while the event loop turns, so ticks above zero show
    // awaitTask kept the loop running during deriveAsync.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
    ticker.start(0);
    const GuardedKey key = test::awaitTask(m_crypto.deriveAsync(kPassword, knownSalt()));
    ticker.stop();
    // The awaitable derivation gives the same known answer as derive().
    QCOMPARE(hexOf(key), QString::fromLatin1(kPasswordKeyHex));
    QVERIFY(ticks > 0);
  }

  void awaitableFormsResumeOnTheCallingThread() {
    QThread* resumedOn = nullptr;
    // The coroutine records the thread it resumes on after co_await; it must be the thread that
    // started it.
    auto flow = [&]() -> QCoro::Task<GuardedKey> {
      GuardedKey root =
          co_await m_crypto.unlockAsync(secretOf(kPassword), std::string(kUserId), knownKeyring());
      resumedOn = QThread::currentThread();
      co_return root;
    };
    QCOMPARE(base64Of(test::awaitTask(flow())), std::string(kRootKey));
    QCOMPARE(resumedOn, QThread::currentThread());
  }

  void awaitableFormsRaiseOurFailures() {
    // Failures come out of awaitTask as the same types the synchronous forms throw, so failureOf
    // labels them alike.
    QCOMPARE(failureOf([&] {
               test::awaitTask(m_crypto.unlockAsync(secretOf(QStringLiteral("senha errada")),
                                                    std::string(kUserId), knownKeyring()));
             }),
             QStringLiteral("crypto"));
    Json version2 = knownKeyring();
    version2["version"] = 2;
    // A version-2 keyring gets the same parameter sentence as in the synchronous unlock.
    QCOMPARE(failureOf([&] {
               test::awaitTask(m_crypto.unlockAsync(secretOf(kPassword), std::string(kUserId), version2));
             }),
             kBadParameters);
    // Raised on the worker thread, unwrapped for the caller.
    QCOMPARE(
        failureOf([&] { test::awaitTask(m_crypto.deriveAsync(kPassword, std::vector<unsigned char>(15))); }),
        QStringLiteral("type"));
    // The five-letter text "curta" is refused by the Base64 decoder, before any length check.
    QCOMPARE(failureOf([&] {
               test::awaitTask(m_crypto.recoverAsync(secretOf(QStringLiteral("curta")), std::string(kUserId),
                                                     knownKeyring()));
             }),
             QStringLiteral("base64"));
    // Length is checked before the empty root key, as in the synchronous form.
    QCOMPARE(failureOf([&] {
               test::awaitTask(m_crypto.changePasswordAsync(QStringLiteral("curta"), std::string(kUserId),
                                                            knownKeyring(), GuardedKey()));
             }),
             kBadLength);
  }

  void awaitableRecover() {
    // Surrounding white space is trimmed here too, as in recoverAcceptsSurroundingWhiteSpace.
    const GuardedKey root = test::awaitTask(m_crypto.recoverAsync(
        secretOf(QStringLiteral("  ") + QString::fromLatin1(kRecoveryText) + QStringLiteral("\n")),
        std::string(kUserId), knownKeyring()));
    QCOMPARE(base64Of(root), std::string(kRootKey));
  }

  // The caller may dispose its root key while the derivation runs (a lock does that).
  void awaitableChangePasswordOutlivesTheCallersKey() {
    // The task is created, then root is disposed before it is awaited; the change must still
    // succeed, so the task cannot rely on the caller's key staying alive.
    GuardedKey root = GuardedKey::copyOf(fromBase64(kRootKey));
    const QString newPassword = QStringLiteral("outra senha bem longa");
    QCoro::Task<Json> change =
        m_crypto.changePasswordAsync(newPassword, std::string(kUserId), knownKeyring(), root);
    root.dispose();
    const Json changed = test::awaitTask(std::move(change));
    // key_id is carried over, and the new password opens the keyring back to kRootKey.
    QCOMPARE(changed["key_id"], Json(kKeyId));
    QCOMPARE(base64Of(m_crypto.unlock(newPassword, kUserId, changed)), std::string(kRootKey));
  }
};

QTEST_GUILESS_MAIN(VaultKeysTest)
#include "tst_vault_keys.moc"
