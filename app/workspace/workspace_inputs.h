#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "core/json.h"
#include "net/api_client.h"

namespace kd {

class DialogHost;
class GuardedKey;
class VaultCrypto;

// What the session hands to the vault workspace. The pointers belong to the session and outlive
// the workspace; the workspace is replaced whenever its identity changes.
struct WorkspaceInputs {
  // The session's item list (stable address); the workspace's itemsChanged() is called after it
  // changed.
  const Json* items = nullptr;
  // One request to the service with the session's token.
  std::function<QCoro::Task<Json>(QString path, ApiCall call)> api;
  // Encrypts and uploads one personal item (a new one when `existing` is none); counted as a
  // pending write and redraws the session.
  std::function<QCoro::Task<void>(Json data, std::optional<Json> existing, bool deleted)> saveItem;
  std::function<QCoro::Task<void>()> sync;
  // Opens a web address in the system's browser; false when nothing could open it.
  std::function<bool(const QUrl&)> openUrl;
  // Tells the session whether one of the workspace's dialogs is open.
  std::function<void(bool)> dialogOpen;
  DialogHost* dialogs = nullptr;
  VaultCrypto* crypto = nullptr;
  const GuardedKey* rootKey = nullptr;
  QString userId;
  // The session's current key ring (stable address): it may change while the workspace lives.
  const std::optional<Json>* keyring = nullptr;
  bool offline = false;
  bool writesAllowed = false;
  // This device's sharing ledger of the user (see SharingLedger); either may be empty.
  std::function<Json()> readSharingLedger;
  std::function<void(const Json&)> storeSharingLedger;
};

// userId + ":" + writesAllowed + ":" + offline, the flags written "true"/"false".
QString workspaceIdentity(const WorkspaceInputs& inputs);

}  // namespace kd
