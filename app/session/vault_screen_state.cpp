/*
 * Drives the session screen. It builds the flow families on one shared SessionContext, follows the
 * dialogs and the deferred-lock signal, and turns each redraw into change signals for single
 * properties. start records the baseline snapshot that later redraws compare against. dispose
 * tears the session down once, keyed on the shown flag, and the destructor calls it, so keys and
 * typed fields are wiped even when the screen was never closed explicitly.
 */
#include "vault_screen_state.h"

#include "core/detached_task.h"

namespace kd {

// Members are built in their declaration order in the header, not in the order listed here.
// m_session binds to m_context.session, and each flow receives flows declared before it; for
// example, m_devicePairing takes m_deviceTrust and m_vaultSync. Reordering the members in the
// header would hand a flow a reference to one not yet constructed.
VaultScreenState::VaultScreenState(VaultCrypto& crypto, SessionEnvironment environment, Clock& clock,
                                   QObject* parent)
    : QObject(parent),
      m_context(crypto, std::move(environment), clock, *this),
      m_session(m_context.session),
      m_vaultSync(m_context),
      m_deviceTrust(m_context),
      m_devicePairing(m_context, m_deviceTrust, m_vaultSync),
      m_deviceEntry(m_context, m_devicePairing, m_vaultSync),
      m_signIn(m_context, m_deviceTrust, m_devicePairing, m_deviceEntry, m_vaultSync),
      m_loginApproval(m_context, m_signIn, m_deviceTrust, m_vaultSync),
      m_signOut(m_context),
      m_deviceProtection(m_context, m_deviceTrust),
      m_deviceApprovals(m_context),
      m_vaultPasswordChange(m_context, m_vaultSync),
      m_accountManagement(m_context),
      m_updates(m_context) {
  connect(&m_context.dialogs, &DialogHost::dialogsChanged, this, &VaultScreenState::redraw);
  connect(&m_session, &SessionState::deferLockEnded, this, &VaultScreenState::endDeferLock);
}

VaultScreenState::~VaultScreenState() {
  dispose();
}

void VaultScreenState::start() {
  m_context.openDevice();
  m_session.setShown(true);
  // The screen reads every property when it binds; only later changes are signalled.
  m_drawn = drawnState();
  connect(&m_lifecycle, &AppLifecycle::stateChanged, this, &VaultScreenState::onLifecycleChanged);
  // A saved state that cannot be read leaves the sign-in form, without a notice (only a log line).
  detach(m_deviceEntry.loadSavedState());
  m_updates.bind([this] { return prepareForUpdate(); });
}

void VaultScreenState::dispose() {
  // A second call, such as the destructor's after an explicit dispose, returns here. Clearing the
  // flag first also makes redraw ignore the changes made during the teardown below.
  if (!m_session.shown()) return;
  m_session.setShown(false);
  m_updates.dispose();
  closeWorkspace();
  disconnect(&m_lifecycle, nullptr, this, nullptr);
  m_idleTimer.reset();
  // The device store is locked only when it was opened; start opens it.
  if (m_context.deviceOpen()) device().lock();
  m_session.disposeRootKey();
  m_context.requests.cancelPairing();
  m_context.requests.abandonApproval();
  m_context.fields.vaultSecret.wipe();
  m_session.recoveryKey.reset();
  m_context.fields.email.clear();
  setLoginPasswordField(QString());
  setCodeField(QString());
  // Calls still waiting (the workspace's sharing refresh, for one) end now, while everything they
  // may touch still exists, instead of waiting forever for replies that will never come.
  m_context.abortCalls();
}

void VaultScreenState::redraw() {
  if (!m_session.shown()) return;
  followWorkspace();
  // The panel is updated before any signal goes out, so a handler reacting to a property change
  // finds the panel already current.
  m_signInPanel.update(signInPanelInputs());
  signalChanges();
}

VaultScreenState::DrawnState VaultScreenState::drawnState() const {
  DrawnState d;
  d.message = message();
  d.messageIsError = messageIsError();
  d.busy = busy();
  d.signedIn = signedIn();
  d.vaultOpen = vaultOpen();
  d.offline = offline();
  d.autoLock = autoLock();
  d.savedAccess = savedAccess();
  d.vaultReady = vaultReady();
  d.preferSavedAccess = preferSavedAccess();
  d.modalOpen = modalOpen();
  d.emailField = emailField();
  d.emailCodeMode = emailCodeMode();
  d.emailCodeRequested = emailCodeRequested();
  d.hasKeyring = hasKeyring();
  d.reconnecting = reconnecting();
  d.hasRecoveryKey = hasRecoveryKey();
  d.syncedAt = syncedAt();
  d.needsRelease = needsRelease();
  d.savedOffer = savedOffer();
  d.itemsRevision = m_context.vault.revision;
  d.typedCleared = m_context.fields.typedCleared;
  return d;
}

void VaultScreenState::signalChanges() {
  DrawnState before = drawnState();
  // The defaulted operator== compares every field, so a redraw that changed nothing visible emits
  // nothing.
  if (before == m_drawn) return;
  // The record is updated first: a handler that reads the state sees it as signalled.
  std::swap(before, m_drawn);
  // Example: if only busy flipped from false to true since the last redraw, the snapshots differ
  // in that field alone, and only busyChanged is emitted.
  if (m_drawn.message != before.message) emit messageChanged();
  if (m_drawn.messageIsError != before.messageIsError) emit messageIsErrorChanged();
  if (m_drawn.busy != before.busy) emit busyChanged();
  if (m_drawn.signedIn != before.signedIn) emit signedInChanged();
  if (m_drawn.vaultOpen != before.vaultOpen) emit vaultOpenChanged();
  if (m_drawn.offline != before.offline) emit offlineChanged();
  if (m_drawn.autoLock != before.autoLock) emit autoLockChanged();
  if (m_drawn.savedAccess != before.savedAccess) emit savedAccessChanged();
  if (m_drawn.vaultReady != before.vaultReady) emit vaultReadyChanged();
  if (m_drawn.preferSavedAccess != before.preferSavedAccess) emit preferSavedAccessChanged();
  if (m_drawn.modalOpen != before.modalOpen) emit modalOpenChanged();
  if (m_drawn.emailField != before.emailField) emit emailFieldChanged();
  if (m_drawn.emailCodeMode != before.emailCodeMode) emit emailCodeModeChanged();
  if (m_drawn.emailCodeRequested != before.emailCodeRequested) emit emailCodeRequestedChanged();
  if (m_drawn.hasKeyring != before.hasKeyring) emit hasKeyringChanged();
  if (m_drawn.reconnecting != before.reconnecting) emit reconnectingChanged();
  if (m_drawn.hasRecoveryKey != before.hasRecoveryKey) emit hasRecoveryKeyChanged();
  if (m_drawn.syncedAt != before.syncedAt) {
    emit syncedAtChanged();
    emit offlineBannerTextChanged();  // drawn from the sync time alone
  }
  if (m_drawn.needsRelease != before.needsRelease) emit needsReleaseChanged();
  if (m_drawn.savedOffer != before.savedOffer) emit savedOfferChanged();
  // Both fields are counters. A change in the number, not in any content, signals that the item
  // list was replaced or that the typed fields were cleared. Because their text is not
  // snapshotted, this is how clearing reaches the password and code fields.
  if (m_drawn.itemsRevision != before.itemsRevision) emit itemsReplaced();
  if (m_drawn.typedCleared != before.typedCleared) {
    emit loginPasswordFieldChanged();
    emit codeFieldChanged();
  }
}

SignInPanelInputs VaultScreenState::signInPanelInputs() const {
  SignInPanelInputs inputs;
  inputs.signedIn = signedIn();
  inputs.savedOffer = savedOffer();
  inputs.savedAccess = savedAccess();
  inputs.hasKeyring = hasKeyring();
  inputs.vaultReady = vaultReady();
  inputs.needsRelease = needsRelease();
  inputs.reconnecting = reconnecting();
  inputs.offline = offline();
  inputs.emailCodeMode = emailCodeMode();
  inputs.emailCodeRequested = emailCodeRequested();
  inputs.approvalRequested = m_context.requests.approvalRequest.has_value();
  inputs.pairingCode = m_devicePairing.pairingCode();
  return inputs;
}

void VaultScreenState::setModalOpen(bool open) {
  // An unchanged flag does nothing, so repeated reports from the workspace cause no redraw.
  if (m_modalFlag == open) return;
  m_modalFlag = open;
  redraw();
}

}  // namespace kd
