/*
 * Rebuilds the open vault's item list. Offline, it decrypts the offline copy, which is the
 * snapshot taken at entry or else the cache file, and stops. Online, it requires the service key
 * ring to carry the session's key id and adopts that ring. It then feeds every change page into
 * one SyncRun, replaces the items, and writes a cache document with that ring, the run's records
 * and the sync time. After each network wait, sameKey ends the run without error once the flow or
 * the root key has changed.
 */
#include "vault_sync.h"

#include <QDateTime>
#include <utility>

#include "core/failures.h"
#include "core/json_fields.h"
#include "crypto/vault_crypto.h"
#include "session/session_context.h"
#include "storage/vault_cache.h"
#include "sync_page.h"
#include "sync_run.h"

namespace kd {
namespace {

const QString kCacheNotWritten =
    QStringLiteral("Cofre sincronizado. O cache offline não pôde ser atualizado neste dispositivo.");

}  // namespace

QCoro::Task<void> VaultSync::sync(bool requireCache) {
  SessionState& session = m_context.session;
  VaultContent& vault = m_context.vault;
  // Without a root key, ring and user id there is nothing to decrypt, so the call ends quietly.
  if (!session.rootKey() || !session.keyring || !session.userId) co_return;
  const FlowTicket flow = m_context.ticket();
  const quint64 keySerial = session.rootKeySerial();
  // After every wait: the same root key must still be installed, or the run ends silently.
  auto sameKey = [&session, flow, keySerial] {
    return flow.current() && session.vaultOpen() && session.rootKeySerial() == keySerial;
  };
  const std::string userId = toUtf8(*session.userId);
  std::string keyId = textField(*session.keyring, "key_id");

  if (session.offline) {
    // The copy taken at the offline entry is let go once its items are decrypted; after a lock
    // the file is read again.
    const Json copy =
        m_context.offlineCopy(userId, keyId, std::exchange(vault.offlineSnapshot, std::nullopt));
    // No records are kept offline, since nothing is written back.
    SyncRun run(m_context.crypto, *session.rootKey(), userId, keyId, false);
    run.acceptAll(arrayField(copy, "items"), "id");
    vault.replaceItems(std::move(run.items()).toArray());
    m_context.screen.redraw();
    co_return;
  }

  auto fetchingKeys = m_context.api("/vault/keys");
  const Json keys = co_await fetchingKeys;
  if (!sameKey()) co_return;
  const Json* serviceKeyring =
      keys.contains("keyring") && keys["keyring"].is_object() ? &keys["keyring"] : nullptr;
  if (!serviceKeyring || !serviceKeyring->contains("key_id") || (*serviceKeyring)["key_id"] != keyId)
    throw FormatFailure(QStringLiteral("A chave do cofre mudou. Abra o cofre novamente."));
  session.keyring = *serviceKeyring;

  SyncRun run(m_context.crypto, *session.rootKey(), userId, keyId, true);
  // Each page's cursor becomes the next request's. All pages feed one run, so the items are
  // replaced only after the last page.
  std::int64_t cursor = 0;
  for (;;) {
    const QString pagePath = QString::fromUtf8("/sync/changes?cursor=") + QString::number(cursor);
    auto fetchingPage = m_context.api(pagePath);
    const Json reply = co_await fetchingPage;
    if (!sameKey()) co_return;
    const SyncPage page = readSyncPage(reply, cursor);
    run.acceptAll(page.changes, "item_id");
    if (!page.hasMore) break;
    cursor = page.cursor;
  }
  vault.replaceItems(std::move(run.items()).toArray());

  const QDateTime now = QDateTime::currentDateTimeUtc();
  const Json document{{"format", "keldora.cache.v1"},
                      {"user_id", userId},
                      {"keyring", *session.keyring},
                      {"items", std::move(run.records()).toArray()},
                      {"synced_at", toUtf8(now.toString(Qt::ISODateWithMs))}};
  try {
    m_context.cache().write(document);
    // syncedAt moves only when the write succeeded. A failed write keeps the earlier time and is
    // rethrown only with requireCache.
    vault.syncedAt = now;
  } catch (...) {
    m_context.notice.text = kCacheNotWritten;
    m_context.screen.redraw();
    if (requireCache) throw;
  }
  m_context.screen.redraw();
}

}  // namespace kd
