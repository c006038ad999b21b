/*
 * Lists the pending pairing and login-approval requests and shows them in the devices dialog. On
 * authorize, it seals the unlocked vault key to the chosen device's public key and posts it to the
 * matching endpoint. The merged list is kept in the context's requests so that `approve` can look
 * a row up by its index.
 */
#include "device_approvals.h"

#include <QPointer>

#include "controls/devices_dialog.h"
#include "core/detached_task.h"
#include "core/failures.h"
#include "core/json_fields.h"
#include "crypto/key_handover.h"
#include "crypto/vault_crypto.h"
#include "session/session_context.h"

namespace kd {
namespace {

// The requests of one listing, each marked with the kind it came from.
void appendRequests(Json& into, const Json& reply, bool login) {
  // Each entry keeps only id, device name and public key; `login` is false for entries from
  // /pairings and true for those from /auth/approvals.
  for (const Json& listed : arrayField(reply, "requests")) {
    into.push_back(Json{{"id", textField(listed, "id")},
                        {"device_name", textField(listed, "device_name")},
                        {"public_key", textField(listed, "public_key")},
                        {"login", login}});
  }
}

}  // namespace

QCoro::Task<void> DeviceApprovals::devices() {
  const FlowTicket flow = m_context.ticket();
  auto listingPairings = m_context.api("/pairings");
  const Json pairings = co_await listingPairings;
  // A ticket that is no longer current after either listing drops the result, so `pendingDevices`
  // keeps its previous contents.
  if (!flow.current()) co_return;
  auto listingApprovals = m_context.api("/auth/approvals");
  const Json approvals = co_await listingApprovals;
  if (!flow.current()) co_return;
  Json pending = Json::array();
  appendRequests(pending, pairings, false);
  appendRequests(pending, approvals, true);
  m_context.requests.pendingDevices = std::move(pending);

  QList<DevicesDialogModel::Request> rows;
  for (const Json& request : m_context.requests.pendingDevices)
    rows.append({toQString(textField(request, "device_name")),
                 m_context.crypto.pairingCode(textField(request, "public_key"), textField(request, "id"))});
  const auto dialog = makeDialog<DevicesDialogModel>(rows);
  QObject::connect(dialog.get(), &DevicesDialogModel::authorizeRequested, dialog.get(),
                   [this, model = dialog.get()](int index) {
                     // Each authorize click runs `approve` through the screen's runner as a
                     // detached task, passing the dialog model so `approve` can close it.
                     detach(m_context.screen.run([this, index, model] { return approve(index, model); }));
                   });
  auto showing = m_context.dialogs.show(dialog.get());
  co_await showing;
}

QCoro::Task<void> DeviceApprovals::approve(int index, DevicesDialogModel* dialog) {
  const QPointer<DevicesDialogModel> shown(dialog);
  const SessionState& session = m_context.session;
  // Root key, user id and keyring must all be present. An index outside the stored list, for
  // example 3 in a list of three, returns without posting.
  if (!session.rootKey() || !session.userId || !session.keyring)
    throw StateFailure(QStringLiteral("Desbloqueie seu cofre."));
  const Json& pending = m_context.requests.pendingDevices;
  if (index < 0 || static_cast<std::size_t>(index) >= pending.size()) co_return;
  const Json request = pending[static_cast<std::size_t>(index)];
  const FlowTicket flow = m_context.ticket();
  const std::string id = textField(request, "id");
  const std::string keyId = textField(*session.keyring, "key_id");
  const std::string sealedKey = sealKeyHandover(toUtf8(*session.userId), id, keyId, *session.rootKey(),
                                                textField(request, "public_key"));

  const QString kind =
      record::isTrue(request, "login") ? QStringLiteral("/auth/approvals/") : QStringLiteral("/pairings/");
  ApiCall call = postCall(Json{{"key_id", keyId}, {"sealed_key", sealedKey}});
  auto approving = m_context.api(kind + toQString(id) + QStringLiteral("/approve"), std::move(call));
  co_await approving;
  if (!flow.current()) co_return;
  // The QPointer is null if the dialog was destroyed during the request; a dialog that already
  // finished is not dismissed again.
  if (shown && !shown->isFinished()) shown->dismiss();
  m_context.notice.text = QStringLiteral("Aparelho autorizado. Conclua a entrada na outra tela.");
  m_context.screen.redraw();
}

}  // namespace kd
