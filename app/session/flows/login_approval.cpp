/*
 * Signs a device in through approval from another device. loginByDevice starts a request when none
 * is pending and otherwise polls the pending one. requestApproval registers a fresh box key pair
 * with "/auth/approvals/start" and shows a pairing code made from the public key and request id.
 * receiveApproval polls "/auth/approvals/receive". Once the reply is ready, it opens the sealed
 * key handover with the stored pair, accepts the sign-in through SignIn and checks the handover
 * against the request id. It then saves the device with the handed-over root, and only after that
 * installs the key and syncs.
 */
#include "login_approval.h"

#include "core/failures.h"
#include "core/json_fields.h"
#include "crypto/key_handover.h"
#include "crypto/vault_crypto.h"
#include "device_trust.h"
#include "session/device_name.h"
#include "session/session_context.h"
#include "sign_in.h"
#include "vault_sync.h"

namespace kd {

LoginApproval::LoginApproval(SessionContext& context, SignIn& signIn, DeviceTrust& trust,
                             VaultSync& vaultSync)
    : m_context(context),
      m_session(context.session),
      m_signIn(signIn),
      m_trust(trust),
      m_vaultSync(vaultSync) {}

QCoro::Task<void> LoginApproval::loginByDevice() {
  // approvalRequest is set only after the service accepted a request, so a failed or superseded
  // start leaves the next press asking again.
  if (m_context.requests.approvalRequest) {
    auto checking = receiveApproval();
    co_await checking;
  } else {
    auto asking = requestApproval();
    co_await asking;
  }
}

QCoro::Task<void> LoginApproval::requestApproval() {
  if (m_context.fields.email.isEmpty())
    throw FormatFailure(QStringLiteral("Informe o e-mail da conta para solicitar autorização."));
  DeviceRequests& requests = m_context.requests;
  // Any earlier request and its key pair are dropped first, so a poll never pairs an old key with
  // a new request.
  requests.abandonApproval();
  const FlowTicket flow = m_context.ticket();
  // The pair joins the session only once the service registered the request.
  BoxKeyPair keys = BoxKeyPair::generate();
  const std::string publicKey = keys.publicKeyText();

  ApiCall call = postCall(Json{{"email", toUtf8(m_context.fields.email)},
                               {"public_key", publicKey},
                               {"device_name", toUtf8(deviceName())}});
  auto starting = m_context.api("/auth/approvals/start", std::move(call));
  Json request = co_await starting;
  // A superseded flow drops the reply and the fresh keys, so no request is left pending.
  if (!flow.current()) co_return;
  const std::string id = textField(request, "id");
  requests.approvalRequest = std::move(request);
  requests.approvalKeys = std::move(keys);
  m_context.notice.text = QStringLiteral(
                              "No aparelho conectado, abra Dispositivos e confira o código %1. A "
                              "solicitação vale 5 minutos.")
                              .arg(m_context.crypto.pairingCode(publicKey, id));
  m_context.screen.redraw();
}

QCoro::Task<void> LoginApproval::receiveApproval() {
  DeviceRequests& requests = m_context.requests;
  const FlowTicket flow = m_context.ticket();
  const std::string id = textField(*requests.approvalRequest, "id");
  // The whole stored request object is posted back as the poll body.
  ApiCall call = postCall(*requests.approvalRequest);
  auto receiving = m_context.api("/auth/approvals/receive", std::move(call));
  Json reply = co_await receiving;
  // The keys are gone when the request was abandoned during the poll; the reply is then ignored.
  if (!flow.current() || !requests.approvalKeys) co_return;
  // A reply not yet ready keeps the request, so the next press polls again.
  if (!record::isTrue(reply, "ready")) {
    m_context.notice.text = QStringLiteral("Aguardando autorização no outro aparelho.");
    m_context.screen.redraw();
    co_return;
  }

  std::optional<KeyHandover> handover;
  // The handover is opened before abandonApproval clears the key pair. A reply without
  // "sealed_key" signs in but leaves the vault closed.
  if (const std::optional<std::string> sealed = optionalText(reply, "sealed_key"))
    handover = openKeyHandover(*sealed, *requests.approvalKeys);
  // The request is cleared once the reply is ready, even if the sign-in below fails.
  requests.abandonApproval();

  auto accepting = m_signIn.acceptLogin(std::move(reply));
  co_await accepting;
  if (!flow.current() || !handover) co_return;

  // The sign-in is already accepted at this point; a handover for another request raises a failure
  // and the vault stays closed.
  if (!m_session.isHandoverFor(*handover, id)) throw FormatFailure(QStringLiteral("Autorização inválida."));
  GuardedKey key = takeHandoverRoot(*handover);
  // Saved first, as every opening: a failed save leaves the vault closed.
  auto savingDevice = m_trust.saveDevice(&key);
  co_await savingDevice;
  if (!flow.current()) co_return;
  m_session.installRootKey(std::move(key), flow);
  m_context.screen.touch();
  auto syncing = m_vaultSync.sync();
  co_await syncing;
}

// Clears the whole notice, not just its text, and redraws at once.
void LoginApproval::abandon() {
  m_context.requests.abandonApproval();
  m_context.notice = {};
  m_context.screen.redraw();
}

}  // namespace kd
