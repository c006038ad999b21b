#include <QtTest>
#include <random>

#include "core/failures.h"
#include "crypto/vault_crypto.h"
#include "formats/base64.h"

using namespace kd;

// Records from the service, the cache or the device store may be damaged in any way. Whatever
// the damage, opening them ends in one of our failures (or in success, where the damage touched
// nothing that is read): never another exception, a crash or undefined behaviour.
namespace {

const QStringList kKnownSentences = {
    QStringLiteral("Versão criptográfica inválida."),
    QStringLiteral("Envelope inválido."),
    QStringLiteral("O conteúdo não está em Base64 válido."),
    QStringLiteral("Salt inválido."),
    QStringLiteral("Chave de recuperação inválida."),
    QStringLiteral("Parâmetros de derivação inválidos."),
};

const std::vector<Json> kReplacements = {nullptr,
                                         true,
                                         0,
                                         -1,
                                         1,
                                         2,
                                         1.5,
                                         18446744073709551615ull,
                                         -9223372036854775807ll - 1,
                                         "",
                                         "1",
                                         "====",
                                         "%%",
                                         std::string(5000, 'A'),
                                         Json::array(),
                                         Json::array({1, 2}),
                                         Json::object(),
                                         Json{{"version", 1}}};

// Every place in a document (JSON pointers), the root included.
void collectPaths(const Json& value, const std::string& at, std::vector<std::string>& paths) {
  paths.push_back(at);
  if (value.is_object()) {
    for (const auto& [key, child] : value.items()) collectPaths(child, at + "/" + key, paths);
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i)
      collectPaths(value[i], at + "/" + std::to_string(i), paths);
  }
}

// One random change: a value replaced, a key removed, or one character of a text altered.
Json damaged(const Json& original, std::mt19937& random) {
  std::vector<std::string> paths;
  collectPaths(original, "", paths);
  Json copy = original;
  const std::string path = paths[random() % paths.size()];
  const Json::json_pointer at(path);
  switch (random() % 3) {
    case 0:
      copy[at] = kReplacements[random() % kReplacements.size()];
      break;
    case 1:
      if (!path.empty()) copy[at.parent_pointer()].erase(at.back());
      break;
    default:
      if (copy[at].is_string() && !copy[at].get<std::string>().empty()) {
        std::string text = copy[at].get<std::string>();
        text[random() % text.size()] = "A+/=\n\xc3"[random() % 6];
        copy[at] = text;
      } else {
        copy[at] = kReplacements[random() % kReplacements.size()];
      }
  }
  return copy;
}

// Runs `open` and describes what went wrong: empty for success or one of our failures.
template <typename Open>
QString unexpectedOutcome(Open open, const Json& record) {
  try {
    open();
  } catch (const FormatFailure& failure) {
    if (!kKnownSentences.contains(failure.text())) return failure.text();
  } catch (const TypeFailure&) {
  } catch (const CryptoFailure&) {
  } catch (const std::exception& other) {
    return QStringLiteral("%1 for %2")
        .arg(QString::fromUtf8(other.what()), QString::fromStdString(record.dump()));
  }
  return {};
}

}  // namespace

class MalformedRecordsTest : public QObject {
  Q_OBJECT

  VaultCrypto m_crypto;
  std::mt19937 m_random{20261215};

 private slots:
  void damagedEnvelopes() {
    const GuardedKey key = GuardedKey::random(32);
    const Json envelope = m_crypto.encrypt("{\"kind\":\"note\"}", key, "aad");
    for (int round = 0; round < 3000; ++round) {
      const Json record = damaged(envelope, m_random);
      const QString problem = unexpectedOutcome([&] { (void)m_crypto.decrypt(record, key, "aad"); }, record);
      QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
  }

  // recover reads the whole keyring but derives nothing, so it can take many rounds.
  void damagedKeyringsForRecovery() {
    const CreatedVault vault = m_crypto.createDevice("user-1");
    const GuardedKey root = vault.rootKey.copy();
    const Json keyring =
        m_crypto.changePassword(QStringLiteral("uma senha suficiente"), "user-1", vault.keyring, root);
    const QString text = QString::fromLatin1(vault.recoveryText.view());
    for (int round = 0; round < 3000; ++round) {
      const Json record = damaged(keyring, m_random);
      const QString problem =
          unexpectedOutcome([&] { (void)m_crypto.recover(text, "user-1", record); }, record);
      QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
  }

  void damagedRecoveryTexts() {
    const CreatedVault vault = m_crypto.createDevice("user-1");
    const std::string text(vault.recoveryText.view());
    for (int round = 0; round < 3000; ++round) {
      std::string changed = text;
      const std::size_t at = m_random() % (changed.size() + 1);
      switch (m_random() % 3) {
        case 0:
          changed.insert(at, 1, static_cast<char>(m_random() % 256));
          break;
        case 1:
          changed.erase(std::min(at, changed.size() - 1), 1);
          break;
        default:
          changed[std::min(at, changed.size() - 1)] = static_cast<char>(m_random() % 256);
      }
      const QString typed = QString::fromLatin1(changed);
      const QString problem = unexpectedOutcome(
          [&] { (void)m_crypto.recover(typed, "user-1", vault.keyring); }, Json(typed.toStdString()));
      QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
  }

  // unlock refuses most damage before it derives a key; few rounds reach the derivation, which
  // keeps this to a few seconds.
  void damagedKeyringsForUnlock() {
    const CreatedVault vault = m_crypto.createDevice("user-1");
    const Json keyring = m_crypto.changePassword(QStringLiteral("uma senha suficiente"), "user-1",
                                                 vault.keyring, vault.rootKey);
    Json readByUnlock = keyring;
    readByUnlock.erase("recovery");
    for (int round = 0; round < 40; ++round) {
      Json record = damaged(readByUnlock, m_random);
      if (record.is_object() && !record.contains("recovery")) record["recovery"] = keyring["recovery"];
      const QString problem = unexpectedOutcome(
          [&] { (void)m_crypto.unlock(QStringLiteral("uma senha suficiente"), "user-1", record); }, record);
      QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
  }
};

QTEST_GUILESS_MAIN(MalformedRecordsTest)
#include "tst_malformed_records.moc"
