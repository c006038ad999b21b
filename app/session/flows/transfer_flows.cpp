/*
 * Picks how the person must prove the vault is theirs, checks that proof when asked, and runs the
 * export dialog. exportVault awaits ownerProofKind once, then gives the dialog the vault's items,
 * the crypto and a prove callback bound to that kind. Every proof attempt from the dialog
 * therefore goes through proveOwner with the password the dialog collected.
 */
#include "transfer_flows.h"

#include <QDir>
#include <QStandardPaths>

#include "core/failures.h"
#include "core/json_fields.h"
#include "crypto/password_key.h"
#include "crypto/vault_crypto.h"
#include "formats/keyring.h"
#include "session/session_context.h"
#include "storage/device_access.h"
#include "transfer/dialogs/export_dialog.h"

namespace kd {

QCoro::Task<QString> ownerProofKind(SessionContext* context) {
  const std::optional<Json>& keyring = context->session.keyring;
  // A version-1 key ring wins over any device setting. Otherwise the device's protection mode is
  // read only when its store was opened, and any other mode, or no open store, means a plain
  // confirmation.
  if (keyring && keyring::versionOf(*keyring) == 1) co_return owner_proof::kVaultPassword;
  if (context->deviceOpen()) {
    auto reading = context->device().protection();
    const QString mode = co_await reading;
    if (mode == protection_mode::kPin || mode == protection_mode::kDevice) co_return owner_proof::kPin;
  }
  co_return owner_proof::kConfirm;
}

QCoro::Task<void> proveOwner(SessionContext* context, QString kind, QString vaultPassword) {
  if (kind == owner_proof::kVaultPassword) {
    const std::optional<Json> keyring = context->session.keyring;
    const std::optional<QString> userId = context->session.userId;
    if (!keyring || !userId) throw StateFailure(QStringLiteral("Desbloqueie o cofre."));
    try {
      // The password counts as right only when it opens the session's key ring for this user; the
      // CryptoFailure is replaced by the sentence shown to the person.
      auto opening = context->crypto.unlockAsync(secretUtf8(vaultPassword), toUtf8(*userId), *keyring);
      co_await opening;  // the key it opens is disposed at once
    } catch (const CryptoFailure&) {
      throw FormatFailure(QStringLiteral("Senha do cofre incorreta."));
    }
  } else if (kind == owner_proof::kPin) {
    // Reading the device record is the PIN check itself; any other kind, the confirmation
    // included, passes with nothing checked.
    auto reading = context->device().read();
    const std::optional<SessionRecord> record = co_await reading;
    if (!record) throw FormatFailure(QStringLiteral("O PIN deste dispositivo não pôde ser conferido."));
  }
}

QCoro::Task<void> exportVault(SessionContext* context) {
  auto finding = ownerProofKind(context);
  const QString kind = co_await finding;
  ExportActions actions;
  actions.items = &context->vault.items;
  actions.crypto = &context->crypto;
  actions.proofKind = kind;
  actions.prove = [context, kind](QString vaultPassword) {
    return proveOwner(context, kind, std::move(vaultPassword));
  };
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
  auto dialog = makeDialog<ExportDialogModel>(std::move(actions), folder);
  auto showing = context->dialogs.show(dialog.get());
  co_await showing;
}

}  // namespace kd
