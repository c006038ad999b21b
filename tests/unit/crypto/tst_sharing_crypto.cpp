/*
 * Checks SharingCrypto against an independent reference implementation in both directions:
 * identities, fingerprints, key grants, envelope AAD strings and ownership certificates made by
 * either side must be accepted by the other. Each person's identity comes from a 32-byte root
 * filled with one byte, so ours(person, fill) reproduces a reference person only when it is given
 * that person's fill. Data-driven slots apply one named change per row to a valid record. They
 * then compare the Failure text caught by failureOf with an expected sentence, matched exactly.
 * Trust rows describe an ownership chain as links such as "A>B", plus the names the lookup pins.
 */
#include <sodium.h>

#include <QRegularExpression>
#include <QTest>
#include <functional>

#include "core/failures.h"
#include "crypto/sharing_crypto.h"
#include "crypto/vault_crypto.h"
#include "formats/base64.h"
#include "freed_text_watch.h"
#include "sharing_reference.h"

using namespace kd;

namespace {

// A 32-byte root with every byte set to fill; for example, fill 2 gives the root behind m_bob, and
// ours(m_bob, 2) must pass the same fill.
reference::Bytes rootBytes(unsigned char fill) {
  return reference::Bytes(32, fill);
}

GuardedKey guarded(const reference::Bytes& bytes) {
  return GuardedKey::copyOf(bytes);
}

// Copies the key out through read(), so comparisons work on a plain byte vector instead of
// touching the guarded storage directly.
reference::Bytes bytesOf(const GuardedKey& key) {
  return key.read(
      [](std::span<const unsigned char> bytes) { return reference::Bytes(bytes.begin(), bytes.end()); });
}

// The failure's text, or "" when `step` succeeds.
QString failureOf(const std::function<void()>& step) {
  // Only Failure and its subclasses are caught here; any other exception escapes and ends the test
  // function, so unexpected exception types are reported instead of being mistaken for an expected
  // refusal.
  try {
    step();
  } catch (const Failure& failure) {
    return failure.text();
  }
  return {};
}

// Makes a detached libsodium signature with the signer's secret signing key over the exact message
// bytes, returned as Base64. Tests use it to forge or re-sign records with a chosen key.
std::string signedBy(const reference::Identity& signer, const std::string& message) {
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), signer.signSecret.data());
  return toBase64(signature);
}

// A member record: the identity fields and a permission.
Json member(const reference::Identity& person, const std::string& permission) {
  Json record = person.record;
  record["permission"] = permission;
  return record;
}

// A lookup that trusts exactly the given records.
IdentityLookup trusting(std::vector<Json> records) {
  // The records are moved into the closure, so the lookup stays valid after the caller's vector is
  // gone. It returns the first record whose user_id matches, so when two pinned records share a
  // user id, the earlier one wins.
  return [records = std::move(records)](const std::string& userId) -> std::optional<Json> {
    for (const Json& record : records)
      if (record["user_id"] == userId) return record;
    return std::nullopt;
  };
}

// Expected failure texts, compared character for character with Failure::text(); any change of
// wording in the library must be mirrored here.
const QString kInvalidIdentity = QStringLiteral("Identidade criptográfica inválida.");
const QString kBadSignature = QStringLiteral("Assinatura de compartilhamento inválida.");
const QString kOtherBinding = QStringLiteral("Chave vinculada a outro compartilhamento.");
const QString kBadHistory = QStringLiteral("Histórico de propriedade inválido.");
const QString kBadTransfer = QStringLiteral("Transferência de propriedade inválida.");

}  // namespace

class SharingCryptoTest : public QObject {
  Q_OBJECT

  VaultCrypto m_vault;
  // Declared after m_vault, so m_vault is constructed before SharingCrypto receives it.
  SharingCrypto m_crypto{m_vault};
  reference::Identity m_alice = reference::identity(rootBytes(1), "alice");
  reference::Identity m_bob = reference::identity(rootBytes(2), "bob");
  reference::Identity m_carol = reference::identity(rootBytes(3), "carol");
  reference::Identity m_dave = reference::identity(rootBytes(4), "dave");
  // Carol's user id with other keys, as after a recovery or a forgery.
  reference::Identity m_otherCarol = reference::identity(rootBytes(5), "carol");

  // Our identity for a person, derived from the same root bytes and user id that built the
  // reference record.
  SharingIdentity ours(const reference::Identity& person, unsigned char fill) {
    const GuardedKey root = guarded(rootBytes(fill));
    return m_crypto.identity(root, person.record["user_id"].get<std::string>());
  }

  // The collection record a member sees for its own grant.
  static Json grantRecord(const Json& keyGrant, std::int64_t version, const std::string& permission) {
    // Copies only the two grant fields the opener reads; the collection id is fixed at "c9". The
    // caller must pass the version and permission the grant was made for, or the signature check
    // refuses it.
    return {{"id", "c9"},
            {"key_version", version},
            {"permission", permission},
            {"sealed_key", keyGrant["sealed_key"]},
            {"signature", keyGrant["signature"]}};
  }

 private slots:
  // Two derivations from the same root must give identical public records, so identities are
  // deterministic per root and user id.
  void identitiesAgreeWithTheReference() {
    SharingIdentity alice = ours(m_alice, 1);
    QVERIFY(alice.publicIdentity == m_alice.record);
    QVERIFY(ours(m_alice, 1).publicIdentity == alice.publicIdentity);
    QCOMPARE(SharingCrypto::fingerprint(alice.publicIdentity),
             QString::fromStdString(reference::fingerprint(m_alice.record)));
    // A fingerprint is eight space-separated groups of four uppercase hex digits, 39 characters in
    // all.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{4}( [0-9A-F]{4}){7}$"))
                .match(SharingCrypto::fingerprint(m_bob.record))
                .hasMatch());
    QVERIFY(SharingCrypto::fingerprint(m_alice.record) != SharingCrypto::fingerprint(m_bob.record));
    // After dispose neither secret key holds material; public data is not checked here.
    alice.dispose();
    QVERIFY(!alice.signSecretKey.holdsKey() && !alice.box.secretKey.holdsKey());
  }

  void brokenIdentitiesAreRefused_data() {
    QTest::addColumn<QString>("fieldText");
    QTest::addColumn<QString>("valueText");
    QTest::addColumn<QString>("failure");
    // Base64 of size bytes of value 7, used to give a key field the wrong length: 31 and 33 bytes
    // are both refused, so the expected length is exactly 32.
    const auto key = [](int size) { return QString::fromStdString(toBase64(reference::Bytes(size, 7))); };
    QTest::newRow("proof over another user") << "user_id"
                                             << "mallory" << kInvalidIdentity;
    QTest::newRow("box key of 31 bytes") << "box_key" << key(31) << kInvalidIdentity;
    QTest::newRow("box key of 33 bytes") << "box_key" << key(33) << kInvalidIdentity;
    QTest::newRow("sign key of 31 bytes") << "sign_key" << key(31) << kInvalidIdentity;
    QTest::newRow("another proof") << "proof"
                                   << QString::fromStdString(m_bob.record["proof"].get<std::string>())
                                   << kInvalidIdentity;
    // Empty expected text: any Failure is enough here, because the exact sentence for undecodable
    // Base64 is not fixed by this row.
    QTest::newRow("proof not Base64") << "proof"
                                      << "???"
                                      << "";
  }

  void brokenIdentitiesAreRefused() {
    QFETCH(QString, fieldText);
    const QByteArray field = fieldText.toUtf8();
    QFETCH(QString, valueText);
    const QByteArray value = valueText.toUtf8();
    QFETCH(QString, failure);
    Json record = m_alice.record;
    // Each row replaces one field of alice's valid record with a string, leaving the other fields
    // intact, so only that field can cause the refusal.
    record[field.toStdString()] = value.toStdString();
    const QString checked = failureOf([&] { SharingCrypto::checkIdentity(record); });
    QVERIFY(!checked.isEmpty());
    if (!failure.isEmpty()) QCOMPARE(checked, failure);
    // fingerprint must refuse a bad identity with the same text as checkIdentity, and the
    // reference must reject it too, so the two implementations stay in agreement.
    QCOMPARE(failureOf([&] { SharingCrypto::fingerprint(record); }), checked);
    QVERIFY(!reference::identityValid(record));
  }

  void grantsOpenBothWays() {
    const SharingIdentity alice = ours(m_alice, 1);
    const SharingIdentity bob = ours(m_bob, 2);
    const reference::Bytes key(32, 0x5a);
    const Json ourGrant = SharingCrypto::grant(alice, m_bob.record, "c9", 2, "edit", guarded(key));
    // Our grant, opened by the reference as bob, must yield exactly the 32 key bytes; the next
    // lines do the reverse with a reference grant opened by our code.
    QCOMPARE(reference::openGrant(m_bob, m_alice.record, grantRecord(ourGrant, 2, "edit")),
             std::optional(key));
    const Json theirGrant = reference::grant(m_alice, m_bob.record, "c9", 2, "edit", key);
    QCOMPARE(bytesOf(SharingCrypto::openGrant(bob, m_alice.record, grantRecord(theirGrant, 2, "edit"))), key);
  }

  // Opening a grant leaves the collection key's Base64 nowhere in freed memory.
  void openingAGrantLeavesNoKeyTextBehind() {
    const SharingIdentity alice = ours(m_alice, 1);
    const SharingIdentity bob = ours(m_bob, 2);
    const reference::Bytes key(32, 0x5a);
    const Json record =
        grantRecord(SharingCrypto::grant(alice, m_bob.record, "c9", 2, "edit", guarded(key)), 2, "edit");
    const std::string keyText = toBase64(key);
    // The count is taken right after openGrant and before bytesOf or any comparison runs, so only
    // work done while opening the grant is counted. It is checked after the watch's scope has
    // closed.
    int copies = 0;
    {
      const test::FreedTextWatch watch(keyText);
      const GuardedKey opened = SharingCrypto::openGrant(bob, m_alice.record, record);
      copies = watch.blocksFound();
      QCOMPARE(bytesOf(opened), key);
    }
    QCOMPARE(copies, 0);
  }

  void alteredGrantsAreRefused_data() {
    QTest::addColumn<QString>("changeText");
    QTest::addColumn<QString>("failure");
    QTest::newRow("permission raised") << "permission" << kBadSignature;
    QTest::newRow("signature byte flipped") << "signature" << kBadSignature;
    QTest::newRow("addressed to another user") << "recipient" << kBadSignature;
    QTest::newRow("signed by a stranger") << "owner" << kBadSignature;
    // The signature is valid here; the sealed payload claims key version 1 while the record says
    // 2, so the refusal comes from the binding inside the payload.
    QTest::newRow("payload of key version 1") << "version" << kOtherBinding;
    QTest::newRow("key of 16 bytes") << "short key" << QStringLiteral("Chave inválida.");
  }

  void alteredGrantsAreRefused() {
    QFETCH(QString, changeText);
    const QByteArray change = changeText.toUtf8();
    QFETCH(QString, failure);
    const SharingIdentity bob = ours(m_bob, 2);
    const reference::Bytes key(32, 0x5a);
    Json record = grantRecord(reference::grant(m_alice, m_bob.record, "c9", 2, "view", key), 2, "view");
    Json owner = m_alice.record;
    // A pointer, so the recipient row can switch the opener to carol; carol is declared outside
    // that if so the pointer stays valid until openGrant runs.
    const SharingIdentity* opener = &bob;
    SharingIdentity carol;
    if (change == "permission") record["permission"] = "edit";
    if (change == "signature") {
      reference::Bytes signature = fromBase64(record["signature"].get<std::string>());
      // Flips the lowest bit of byte 10 of the decoded signature; any single bit must invalidate
      // it.
      signature[10] ^= 1;
      record["signature"] = toBase64(signature);
    }
    if (change == "recipient") {
      carol = ours(m_carol, 3);
      opener = &carol;
    }
    // Checking against dave's record makes alice's valid signature look like a stranger's, since
    // dave's key did not sign it.
    if (change == "owner") owner = m_dave.record;
    if (change == "version" || change == "short key") {
      // Sealed with another payload, then signed by the owner for what the record says.
      const Json payload = {{"collection_id", "c9"},
                            {"key_version", change == "version" ? 1 : 2},
                            {"user_id", "bob"},
                            {"owner_id", "alice"},
                            {"key", toBase64(reference::Bytes(change == "version" ? 32 : 16, 0x5a))}};
      const std::string text = payload.dump();
      // A sealed box is the plaintext length plus crypto_box_SEALBYTES, and it is sealed to bob's
      // public box key, so bob can open it but the payload inside is the altered one.
      reference::Bytes sealed(text.size() + crypto_box_SEALBYTES);
      crypto_box_seal(sealed.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                      m_bob.boxPublic.data());
      record["sealed_key"] = toBase64(sealed);
      // Re-signing what the record states (c9, version 2, bob, view and the new sealed text) keeps
      // the signature valid. Any failure must therefore come from checks on the opened payload:
      // the version mismatch or the 16-byte key.
      record["signature"] =
          signedBy(m_alice, SharingCrypto::grantMessage("c9", 2, "bob", "view", toBase64(sealed)));
    }
    QCOMPARE(failureOf([&] { SharingCrypto::openGrant(*opener, owner, record); }), failure);
  }

  void envelopesAreBoundToTheirCollection() {
    // The item AAD is the literal prefix kd:shared-item:1 followed by collection id, item id and
    // the two numbers, colon-separated; reference and ours must build the same string byte for
    // byte.
    QCOMPARE(SharingCrypto::itemAAD("c9", "i1", 2, 3), std::string("kd:shared-item:1:c9:i1:2:3"));
    QCOMPARE(SharingCrypto::collectionAAD("c9", 2), reference::collectionAAD("c9", 2));
    const reference::Bytes key(32, 9);
    const Json metadata =
        m_crypto.encryptJson({{"title", "Família"}}, guarded(key), SharingCrypto::collectionAAD("c9", 1));
    // The reference opens our envelope with kd:collection:1:c9:1, so collectionAAD("c9", 1) must
    // produce that string. The plaintext is compact JSON, with í stored as UTF-8 bytes 0xc3 0xad.
    QCOMPARE(reference::openEnvelope(metadata, key, "kd:collection:1:c9:1").value_or(reference::Bytes()),
             reference::Bytes({'{', '"', 't', 'i',  't',  'l', 'e', '"', ':', '"',
                               'F', 'a', 'm', 0xc3, 0xad, 'l', 'i', 'a', '"', '}'}));
    // The same envelope with the AAD for version 2 must fail, so the key version is authenticated.
    QVERIFY(!failureOf([&] {
               m_crypto.decryptJson(metadata, guarded(key), SharingCrypto::collectionAAD("c9", 2));
             }).isEmpty());
    const std::string item = R"({"kind":"login","title":"Banco"})";
    const Json theirs = reference::sealEnvelope(reference::Bytes(item.begin(), item.end()), key,
                                                reference::sharedItemAAD("c9", "i1", 2, 3));
    QVERIFY(m_crypto.decryptJson(theirs, guarded(key), SharingCrypto::itemAAD("c9", "i1", 2, 3)) ==
            Json::parse(item));
    // A correctly sealed envelope whose plaintext is the JSON array [] is still refused by
    // decryptJson, so a valid decryption alone is not enough.
    const Json list = reference::sealEnvelope({'[', ']'}, key, "aad");
    QVERIFY(!failureOf([&] { m_crypto.decryptJson(list, guarded(key), "aad"); }).isEmpty());
  }

  void certificatesVerifyBothWays() {
    const SharingIdentity alice = ours(m_alice, 1);
    const Json collection = {{"id", "c9"},
                             {"revision", 4},
                             {"key_version", 2},
                             {"members", Json::array({member(m_alice, "owner"), member(m_bob, "edit")})}};
    // Alice signs a transfer of c9 to bob. The payload returned by verification carries the
    // recipient's identity record and the member list with their permissions.
    const Json ourCertificate = SharingCrypto::ownershipCertificate(alice, collection, member(m_bob, "edit"));
    QVERIFY(reference::certificateValid(ourCertificate, "c9"));
    const Json payload = SharingCrypto::verifyOwnershipCertificate(ourCertificate, "c9");
    QVERIFY(payload["to"] == m_bob.record);
    QVERIFY(payload["members"][1]["permission"] == "edit");
    const Json members = Json::array({member(m_alice, "owner"), member(m_bob, "view")});
    // Arguments are signer, collection id, revision 4, key version 2, recipient and members.
    const Json theirs = reference::certificate(m_alice, "c9", 4, 2, m_bob.record, members);
    QVERIFY(SharingCrypto::verifyOwnershipCertificate(theirs, "c9")["revision"] == 4);
  }

  void brokenCertificatesAreRefused_data() {
    QTest::addColumn<QString>("changeText");
    QTest::addColumn<QString>("failure");
    QTest::newRow("another collection") << "collection" << kBadTransfer;
    QTest::newRow("payload re-serialised with spaces") << "spaces" << kBadTransfer;
    QTest::newRow("re-signed by a stranger") << "stranger" << kBadTransfer;
    QTest::newRow("revision 0") << "revision" << kBadTransfer;
    QTest::newRow("member twice") << "twice" << QStringLiteral("Membros duplicados.");
    QTest::newRow("member with a broken identity") << "broken member" << kInvalidIdentity;
    QTest::newRow("payload not JSON")
        << "not json" << QStringLiteral("O conteúdo recebido não é um JSON válido.");
  }

  // Each row starts from alice's valid certificate for c9: revision 3, key version 1, to bob,
  // members [bob view]. It then breaks one thing.
  void brokenCertificatesAreRefused() {
    QFETCH(QString, changeText);
    const QByteArray change = changeText.toUtf8();
    QFETCH(QString, failure);
    Json members = Json::array({member(m_bob, "view")});
    if (change == "twice") members.push_back(member(m_bob, "edit"));
    if (change == "broken member") members[0]["user_id"] = "mallory";
    Json certificate =
        reference::certificate(m_alice, "c9", change == "revision" ? 0 : 3, 1, m_bob.record, members);
    const std::string text = certificate["payload"].get<std::string>();
    // dump(1) re-indents the same data, changing the bytes; the signature covers the exact payload
    // text, so equal JSON in another layout is refused.
    if (change == "spaces") certificate["payload"] = Json::parse(text).dump(1);
    // A valid signature by dave over the exact message form, kd:ownership:1: followed by the
    // payload text, is still refused, so the certificate must be signed by the expected owner's
    // key.
    if (change == "stranger") certificate["signature"] = signedBy(m_dave, "kd:ownership:1:" + text);
    // Prefixing "{" makes the payload unparsable. The expected JSON failure, not a signature
    // failure, shows that the parse error is reported first.
    if (change == "not json") certificate["payload"] = "{" + text;
    const std::string id = change == "collection" ? "c8" : "c9";
    QCOMPARE(failureOf([&] { SharingCrypto::verifyOwnershipCertificate(certificate, id); }), failure);
  }

  // Each link X>Y is a certificate signed by X handing c9 to Y, with revisions 1, 2, … in order.
  // The pinned name is the only identity the lookup trusts, and the owner is the identity being
  // judged.
  void ownersAreTrustedThroughTheirChain_data() {
    QTest::addColumn<QString>("chainShapeText");
    QTest::addColumn<QString>("pinnedText");
    QTest::addColumn<QString>("ownerText");
    QTest::addColumn<QString>("outcome");
    // Carol is pinned and is the owner, so she is trusted directly; the second link does not
    // follow from B, yet no failure is raised.
    QTest::newRow("pinned owner, broken chain not read") << "A>B,C>D"
                                                         << "carol"
                                                         << "carol" << QStringLiteral("trusted");
    QTest::newRow("A>B>C, A pinned") << "A>B,B>C"
                                     << "alice"
                                     << "carol" << QStringLiteral("trusted");
    QTest::newRow("A>B>C, nobody pinned") << "A>B,B>C"
                                          << ""
                                          << "carol" << QStringLiteral("untrusted");
    QTest::newRow("anchored by the last link") << "A>B,B>C"
                                               << "bob"
                                               << "carol" << QStringLiteral("trusted");
    QTest::newRow("last link names another owner") << "A>B,B>C"
                                                   << "alice"
                                                   << "dave" << QStringLiteral("untrusted");
    // The second link is signed by C although the first handed ownership to B, which breaks the
    // history regardless of trust.
    QTest::newRow("second link not from B") << "A>B,C>D"
                                            << "alice"
                                            << "dave" << kBadHistory;
    QTest::newRow("no chain, not pinned") << ""
                                          << "alice"
                                          << "bob" << QStringLiteral("untrusted");
  }

  void ownersAreTrustedThroughTheirChain() {
    QFETCH(QString, chainShapeText);
    const QByteArray chainShape = chainShapeText.toUtf8();
    QFETCH(QString, pinnedText);
    const QByteArray pinned = pinnedText.toUtf8();
    QFETCH(QString, ownerText);
    const QByteArray owner = ownerText.toUtf8();
    QFETCH(QString, outcome);
    const std::map<QByteArray, const reference::Identity*> people = {
        {"A", &m_alice}, {"B", &m_bob}, {"C", &m_carol}, {"D", &m_dave}};
    const std::map<QByteArray, const reference::Identity*> byName = {
        {"alice", &m_alice}, {"bob", &m_bob}, {"carol", &m_carol}, {"dave", &m_dave}};
    Json certificates = Json::array();
    std::int64_t revision = 1;
    // QByteArray::split on an empty shape yields one empty piece, skipped here, so "" gives an
    // empty chain.
    for (const QByteArray& link : chainShape.split(',')) {
      if (link.isEmpty()) continue;
      // left(1) is the signer's letter and right(1) the recipient's; revision increments per link,
      // so the first link is revision 1.
      certificates.push_back(reference::certificate(*people.at(link.left(1)), "c9", revision++, 1,
                                                    people.at(link.right(1))->record, Json::array()));
    }
    const Json collection = {{"id", "c9"}, {"ownership_chain", certificates}};
    std::vector<Json> trusted;
    if (!pinned.isEmpty()) trusted.push_back(byName.at(pinned)->record);
    bool result = false;
    const QString failure = failureOf([&] {
      result = SharingCrypto::trustedOwner(collection, byName.at(owner)->record, trusting(trusted));
    });
    // Folds both results into one string: the failure text if one was raised, otherwise trusted or
    // untrusted, so each row compares a single value.
    QCOMPARE(failure.isEmpty() ? QString::fromLatin1(result ? "trusted" : "untrusted") : failure, outcome);
  }

  // The links connect alice to bob to carol and alice is pinned, but both certificates carry
  // revision 2; revisions must change along the chain or the history is refused.
  void repeatedRevisionsBreakTheChain() {
    Json certificates =
        Json::array({reference::certificate(m_alice, "c9", 2, 1, m_bob.record, Json::array()),
                     reference::certificate(m_bob, "c9", 2, 1, m_carol.record, Json::array())});
    const Json collection = {{"id", "c9"}, {"ownership_chain", certificates}};
    QCOMPARE(failureOf([&] {
               SharingCrypto::trustedOwner(collection, m_carol.record, trusting({m_alice.record}));
             }),
             kBadHistory);
  }

  // The member is always given permission edit. Trust comes either from pinning the member
  // directly, or from a chain anchored in a pinned signer whose last certificate lists the member
  // and ends at the collection's owner.
  void membersAreTrustedWhenPinnedOrCertified_data() {
    QTest::addColumn<QString>("chainShapeText");
    QTest::addColumn<QString>("pinnedText");
    QTest::addColumn<QString>("memberText");
    QTest::addColumn<QString>("outcome");
    const QString changed =
        QStringLiteral("A identidade de um membro mudou. Confirme antes de renovar o acesso.");
    // Every certificate lists bob as owner and carol as editor; the collection's owner is bob.
    QTest::newRow("no chain, nobody pinned") << ""
                                             << ""
                                             << "carol" << QStringLiteral("untrusted");
    QTest::newRow("pinned, no chain") << ""
                                      << "carol"
                                      << "carol" << QStringLiteral("trusted");
    QTest::newRow("certified by a pinned signer") << "A>B"
                                                  << "alice"
                                                  << "carol" << QStringLiteral("trusted");
    QTest::newRow("certified by nobody pinned") << "A>B"
                                                << ""
                                                << "carol" << QStringLiteral("untrusted");
    QTest::newRow("certified by a stranger") << "D>B"
                                             << "alice"
                                             << "carol" << QStringLiteral("untrusted");
    QTest::newRow("not in the certified list") << "A>B"
                                               << "alice"
                                               << "dave" << QStringLiteral("untrusted");
    QTest::newRow("chain ends at another owner") << "A>D"
                                                 << "alice"
                                                 << "carol" << QStringLiteral("untrusted");
    QTest::newRow("broken chain") << "A>D,C>B"
                                  << "alice"
                                  << "carol" << kBadHistory;
    // Alice pins the chain, but the lookup also returns m_otherCarol for user id carol. A pinned
    // record that differs from the member's keys raises the identity-change failure instead of
    // trusting the certificate.
    QTest::newRow("pinned identity differs, certified") << "A>B"
                                                        << "alice,otherCarol"
                                                        << "carol" << changed;
    QTest::newRow("pinned identity differs, no chain") << ""
                                                       << "otherCarol"
                                                       << "carol" << changed;
  }

  void membersAreTrustedWhenPinnedOrCertified() {
    QFETCH(QString, chainShapeText);
    QFETCH(QString, pinnedText);
    QFETCH(QString, memberText);
    QFETCH(QString, outcome);
    const std::map<std::string, const reference::Identity*> people = {
        {"A", &m_alice},     {"B", &m_bob},       {"C", &m_carol},
        {"D", &m_dave},      {"alice", &m_alice}, {"bob", &m_bob},
        {"carol", &m_carol}, {"dave", &m_dave},   {"otherCarol", &m_otherCarol}};
    const Json listed = Json::array({member(m_bob, "owner"), member(m_carol, "edit")});
    Json certificates = Json::array();
    std::int64_t revision = 1;
    // Splitting with SkipEmptyParts gives an empty chain for ""; every certificate carries the
    // same listed members.
    for (const QString& link : chainShapeText.split(QLatin1Char(','), Qt::SkipEmptyParts))
      certificates.push_back(reference::certificate(*people.at(link.left(1).toStdString()), "c9", revision++,
                                                    1, people.at(link.right(1).toStdString())->record,
                                                    listed));
    std::vector<Json> trusted;
    for (const QString& pin : pinnedText.split(QLatin1Char(','), Qt::SkipEmptyParts))
      trusted.push_back(people.at(pin.toStdString())->record);
    // The collection's owner is bob, so a chain whose last link hands ownership to someone else,
    // such as A>D, does not certify the member.
    const Json collection = {{"id", "c9"}, {"owner", m_bob.record}, {"ownership_chain", certificates}};
    bool result = false;
    const QString failure = failureOf([&] {
      result = SharingCrypto::trustedMember(collection, member(*people.at(memberText.toStdString()), "edit"),
                                            trusting(trusted));
    });
    QCOMPARE(failure.isEmpty() ? QString::fromLatin1(result ? "trusted" : "untrusted") : failure, outcome);
  }
};

QTEST_GUILESS_MAIN(SharingCryptoTest)
#include "tst_sharing_crypto.moc"
