/*
 * Turns button presses and menu choices into background actions. Most requests go through
 * runDetached, which wraps the action in run, so the screen shows busy state and any failure as a
 * notice. Recovery, sign-out, account and information dialogs are detached directly instead.
 * accountMenu lists the entries available in the current state, and chooseAccountEntry maps a
 * chosen value back to its action, repeating some availability checks.
 */
#include <QLocale>
#include <QPointer>
#include <QVariantMap>

#include "build_settings.h"
#include "controls/about_dialog.h"
#include "controls/keyboard_shortcuts_dialog.h"
#include "core/detached_task.h"
#include "core/failures.h"
#include "session/flows/transfer_flows.h"
#include "transfer/dialogs/import_dialog.h"
#include "vault_screen_state.h"

namespace kd {
namespace {

// Builds one menu row in the value, label and enabled map form.
QVariantMap menuEntry(const char* value, const char* label, bool enabled) {
  return {{QStringLiteral("value"), QString::fromUtf8(value)},
          {QStringLiteral("label"), QString::fromUtf8(label)},
          {QStringLiteral("enabled"), enabled}};
}

}  // namespace

void VaultScreenState::runDetached(std::function<QCoro::Task<void>()> action) {
  detach(run(std::move(action)));
}

void VaultScreenState::requestLogin() {
  runDetached([this] { return m_signIn.login(); });
}

void VaultScreenState::requestUnlock() {
  runDetached([this] { return m_signIn.unlock(); });
}

void VaultScreenState::requestEmailCode() {
  runDetached([this] { return m_signIn.sendEmailCode(); });
}

void VaultScreenState::requestDeviceUnlock() {
  runDetached([this] { return m_deviceEntry.deviceUnlock(m_session.offline); });
}

void VaultScreenState::requestOfflineAccess() {
  runDetached([this] { return m_deviceEntry.openOffline(); });
}

void VaultScreenState::requestReconnect() {
  runDetached([this] { return m_deviceEntry.leaveOffline(); });
}

void VaultScreenState::requestProtectionChoice() {
  runDetached([this] { return m_deviceProtection.chooseProtection(); });
}

void VaultScreenState::requestSignupPage() {
  runDetached([this] { return openSignupWebsite(); });
}

void VaultScreenState::requestVaultRecovery() {
  detach(m_signIn.recoverVaultAccess());
}

void VaultScreenState::requestRecoveryKey() {
  detach(m_signIn.showRecovery());
}

void VaultScreenState::requestSignOut() {
  detach(m_signOut.signOut());
}

void VaultScreenState::requestAccountRecovery() {
  // Ignored while another action runs.
  if (!m_busy) detach(m_accountManagement.showAccountRecovery());
}

void VaultScreenState::requestLoginApproval() {
  runDetached([this] { return m_loginApproval.loginByDevice(); });
}

void VaultScreenState::abandonLoginApproval() {
  m_loginApproval.abandon();
}

void VaultScreenState::requestPairing() {
  // With a pairing request already present, this device receives it; otherwise it starts one.
  if (m_context.requests.pairingId)
    runDetached([this] { return m_devicePairing.receivePairing(); });
  else
    runDetached([this] { return m_devicePairing.startPairing(); });
}

void VaultScreenState::cancelPairing() {
  m_context.requests.cancelPairing();
  m_context.notice = {};
  redraw();
}

void VaultScreenState::pressLockButton() {
  // With direct entry there is nothing to lock: the button offers the protection choice.
  if (autoLock())
    lock();
  else
    requestProtectionChoice();
}

void VaultScreenState::submit() {
  // Does nothing while busy. Once signed in, submitting unlocks the vault; before that, it signs
  // in.
  if (m_busy) return;
  if (signedIn())
    requestUnlock();
  else
    requestLogin();
}

void VaultScreenState::usePasswordSignIn() {
  m_context.deviceStatus.preferSavedAccess = false;
  redraw();
}

// Entries follow state: vault entries need an open vault, service entries need to be online, and
// busy state disables password change, import and sign-out. For example, an open offline vault
// offers protection, updates, devices, export, shortcuts, about and sign-out.
QVariantList VaultScreenState::accountMenu() const {
  QVariantList entries;
  if (vaultOpen()) entries.append(menuEntry("protection", "Bloqueio do cofre", true));
  if (vaultOpen() && hasKeyring() && !offline())
    entries.append(menuEntry("vault-password", "Senha do cofre e recuperação", !m_busy));
  entries.append(menuEntry("updates", "Atualizações", true));
  if (vaultOpen()) entries.append(menuEntry("devices", "Dispositivos", true));
  if (vaultOpen() && !offline()) entries.append(menuEntry("import", "Importar dados…", !m_busy));
  if (vaultOpen()) entries.append(menuEntry("export", "Exportar cofre…", true));
  entries.append(menuEntry("shortcuts", "Atalhos de teclado", true));
  entries.append(menuEntry("about", "Sobre o Keldora", true));
  if (!offline()) entries.append(menuEntry("delete-account", "Excluir minha conta", true));
  entries.append(menuEntry("logout", "Sair da conta", !m_busy));
  return entries;
}

// Import and export recheck their conditions because the menu may be stale when the choice
// arrives; an unknown value does nothing.
void VaultScreenState::chooseAccountEntry(const QString& value) {
  if (value == QLatin1String("protection"))
    requestProtectionChoice();
  else if (value == QLatin1String("vault-password"))
    runDetached([this] { return m_vaultPasswordChange.changeVaultPassword(); });
  else if (value == QLatin1String("updates"))
    runDetached([this] { return m_updates.show(); });
  else if (value == QLatin1String("devices"))
    runDetached([this] { return m_deviceApprovals.devices(); });
  else if (value == QLatin1String("import") && vaultOpen() && !offline() && !m_busy)
    detach(showInformation(makeDialog<ImportDialogModel>(importActions())));
  else if (value == QLatin1String("export") && vaultOpen())
    detach(exportVault(&m_context));
  else if (value == QLatin1String("shortcuts"))
    detach(showInformation(makeDialog<KeyboardShortcutsDialogModel>()));
  else if (value == QLatin1String("about"))
    detach(showInformation(makeDialog<AboutDialogModel>(
        buildSettings().version, [this](const QString& path) { m_context.openWebsite(path); })));
  else if (value == QLatin1String("delete-account"))
    detach(m_accountManagement.showAccountDeletion());
  else if (value == QLatin1String("logout"))
    requestSignOut();
}

QCoro::Task<void> VaultScreenState::showInformation(DialogPtr<DialogModel> dialog) {
  auto showing = m_context.dialogs.show(dialog.get());
  co_await showing;
}

QCoro::Task<void> VaultScreenState::openSignupWebsite() {
  // A browser that fails to open becomes a failure, which run shows as a notice.
  if (!m_context.openWebsite(QStringLiteral("/app/criar-conta/")))
    throw GeneralFailure(QStringLiteral("Não foi possível abrir o navegador. Tente novamente."));
  co_return;
}

QString VaultScreenState::offlineBannerText() const {
  const std::optional<QDateTime>& syncedAt = m_context.vault.syncedAt;
  // Without a sync time only the generic text is shown; otherwise the time is converted to local
  // time and printed as a date and a short time.
  if (!syncedAt)
    return QStringLiteral(
        "Cópia local · consulta e cópia de senhas pessoais. Sincronize online para atualizar.");
  // The interface speaks Brazilian Portuguese only, whatever the system's locale.
  const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
  const QDateTime local = syncedAt->toLocalTime();
  return QStringLiteral("Cópia local · última sincronização em %1, %2. Compartilhados exigem internet.")
      .arg(locale.toString(local.date(), QStringLiteral("d 'de' MMM 'de' yyyy")),
           locale.toString(local.time(), QLocale::ShortFormat));
}

}  // namespace kd
