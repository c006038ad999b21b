#include "device_pairing.h"

#include "core/detached_task.h"
#include "core/failures.h"
#include "core/json_fields.h"
#include "crypto/key_handover.h"
#include "crypto/vault_crypto.h"
#include "device_trust.h"
#include "session/device_name.h"
#include "session/session_context.h"
#include "vault_sync.h"

namespace kd {
namespace {

constexpr qint64 kPollIntervalMs = 3'000;
constexpr qint64 kPairingLifetimeMs = 300'000;

}  // namespace

DevicePairing::DevicePairing(SessionContext& context, DeviceTrust& trust, VaultSync& vaultSync)
    : m_context(context), m_session(context.session), m_trust(trust), m_vaultSync(vaultSync) {}

QCoro::Task<void> DevicePairing::startPairing() {
  DeviceRequests& requests = m_context.requests;
  requests.cancelPairing();
  const FlowTicket flow = m_context.ticket();
  // The pair joins the session only once the service registered the request: a failure or a lock
  // meanwhile leaves nothing behind.
  BoxKeyPair keys = BoxKeyPair::generate();
  const std::string publicKey = keys.publicKeyText();

  ApiCall call = postCall(Json{{"public_key", publicKey}, {"device_name", toUtf8(deviceName())}});
  auto registering = m_context.api("/pairings", std::move(call));
  const Json reply = co_await registering;
  if (!flow.current()) co_return;
  requests.pairingId = toQString(textField(reply, "id"));
  requests.pairingKeys = std::move(keys);
  m_context.notice.text = QStringLiteral(
      "No outro aparelho, abra Minha conta → Dispositivos e aprove o código abaixo. Este cofre abrirá "
      "automaticamente após a confirmação.");
  requests.pairingDeadlineMs = m_context.clock.monotonicMs() + kPairingLifetimeMs;
  schedulePoll();
  m_context.screen.redraw();
}

void DevicePairing::schedulePoll() {
  m_context.requests.pairingTimer = m_context.clock.schedule(kPollIntervalMs, [this] { pollTick(); });
}

void DevicePairing::pollTick() {
  DeviceRequests& requests = m_context.requests;
  if (!m_session.shown() || !requests.pairingId) {
    requests.pairingTimer.reset();
    return;
  }
  schedulePoll();
  // A tick that finds something else running, or the window in the background, does nothing;
  // the deadline still counts.
  if (m_context.screen.busy() || m_session.deferLock() || !m_context.screen.inForeground()) return;
  if (m_context.clock.monotonicMs() > requests.pairingDeadlineMs) {
    requests.cancelPairing();
    m_context.notice = {QStringLiteral("A solicitação expirou. Toque em “Autorizar por outro aparelho” para "
                                       "tentar novamente."),
                        false};
    m_context.screen.redraw();
    return;
  }
  detach(m_context.screen.run([this] { return receiveFromPoll(); }));
}

QCoro::Task<void> DevicePairing::receiveFromPoll() {
  const FlowTicket flow = m_context.ticket();
  try {
    auto receiving = receivePairing();
    co_await receiving;
  } catch (...) {
    // The pairing stays pending: "Verificar autorização" may retry by hand.
    if (flow.alive()) m_context.requests.pairingTimer.reset();
    throw;
  }
}

QCoro::Task<void> DevicePairing::receivePairing() {
  DeviceRequests& requests = m_context.requests;
  if (!requests.pairingId || !requests.pairingKeys) co_return;
  const FlowTicket flow = m_context.ticket();
  const QString id = *requests.pairingId;
  // The pairing this check belongs to: an answer after a cancel or a newer request is dropped.
  auto samePairing = [flow, &requests, id] { return flow.current() && requests.pairingId == id; };

  auto polling = m_context.api(QStringLiteral("/pairings/") + id);
  const Json reply = co_await polling;
  if (!samePairing()) co_return;
  if (!record::isTrue(reply, "ready")) co_return;

  KeyHandover handover = openKeyHandover(textField(reply, "sealed_key"), *requests.pairingKeys);
  if (!m_session.isHandoverFor(handover, toUtf8(id)))
    throw FormatFailure(QStringLiteral("Autorização de aparelho inválida."));
  GuardedKey key = takeHandoverRoot(handover);

  auto savingDevice = m_trust.saveDevice(&key);
  co_await savingDevice;
  if (!samePairing()) co_return;  // the key goes away with this frame
  m_session.installRootKey(std::move(key), flow);
  requests.cancelPairing();
  m_context.earlier.reconnecting = false;
  m_context.earlier.forgetReconnectRecord();

  // The vault is open by now: only a consume that reached the service and failed is reported.
  ApiCall consume = postCall();
  try {
    auto consuming =
        m_context.api(QStringLiteral("/pairings/") + id + QStringLiteral("/consume"), std::move(consume));
    co_await consuming;
  } catch (const ConnectionFailure&) {  // NOLINT(bugprone-empty-catch): the service ends it on its own
  } catch (const TimeoutFailure&) {     // NOLINT(bugprone-empty-catch): as above
  }
  if (!flow.current()) co_return;
  m_context.screen.touch();
  auto syncing = m_vaultSync.sync();
  co_await syncing;
}

QCoro::Task<void> DevicePairing::reconnectSavedVault(Json saved, Json keyring) {
  m_session.disposeRootKey();
  m_context.vault.replaceItems(Json::array());
  m_session.keyring = std::move(keyring);
  m_session.recoveryKey.reset();
  m_context.deviceStatus.vaultReady = false;
  m_context.earlier.reconnecting = true;
  m_context.earlier.forgetReconnectRecord();
  m_context.earlier.reconnectRecord = std::move(saved);
  m_context.notice.text = QStringLiteral(
      "Seu acesso neste aparelho precisa ser atualizado. Aprove a solicitação em outro aparelho onde o cofre "
      "já abre. Seu PIN e a digital continuam independentes em cada aparelho.");
  m_context.screen.redraw();
  auto pairing = startPairing();
  co_await pairing;
}

QString DevicePairing::pairingCode() const {
  const DeviceRequests& requests = m_context.requests;
  if (!requests.pairingId || !requests.pairingKeys) return {};
  return m_context.crypto.pairingCode(requests.pairingKeys->publicKeyText(), toUtf8(*requests.pairingId));
}

}  // namespace kd
