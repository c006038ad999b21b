#pragma once

#include <QList>
#include <QObject>
#include <QUrl>
#include <memory>

#include "controls/dialog_host.h"
#include "core/failures.h"
#include "crypto/vault_crypto.h"
#include "workspace/vault_workspace.h"

namespace kd::test {

// A small personal vault as the session holds it: a folder, entries of every kind (one in the
// folder, one favourite, one in the trash) and a trust record that is never listed.
inline Json workspaceFixtureItems() {
  auto item = [](const char* id, Json data, bool deleted = false) {
    return Json{{"id", id}, {"revision", 1}, {"deleted", deleted}, {"data", std::move(data)}};
  };
  return Json::array({
      item("f1", {{"kind", "folder"}, {"title", "Trabalho"}}),
      item("i1", {{"kind", "login"},
                  {"title", "Banco do bairro"},
                  {"username", "ana@example.com"},
                  {"password", "s3nh@"},
                  {"totp", "JBSWY3DPEHPK3PXP"},
                  {"uris", Json::array({{{"uri", "banco.example.com"}}})},
                  {"favorite", true}}),
      item("i2", {{"kind", "login"}, {"title", "Correio"}, {"username", "ana"}, {"folder_id", "f1"}}),
      item("i3", {{"kind", "note"}, {"title", "Receita da avó"}, {"notes", "farinha"}}),
      item("i4", {{"kind", "card"}, {"title", "Cartão de crédito"}, {"cardholder", "ANA SOUZA"}}),
      item("i5", {{"kind", "identity"}, {"title", "Passaporte"}, {"full_name", "Ana Souza"}}),
      item("i6", {{"kind", "login"}, {"title", "Fórum antigo"}, {"username", "ana"}}, true),
      item("t1", {{"kind", "trust"}, {"title", "Identidade verificada"}}),
  });
}

// A workspace over the fixture with a dialog host of its own. Saves are refused: nothing here
// talks to a service.
struct WorkspaceFixture {
  explicit WorkspaceFixture(bool offline) {
    WorkspaceInputs inputs;
    inputs.items = &items;
    inputs.saveItem = [](Json, std::optional<Json>, bool) -> QCoro::Task<void> {
      throw StateFailure(QStringLiteral("Sem serviço nesta demonstração."));
    };
    inputs.sync = [this]() -> QCoro::Task<void> {
      ++syncs;
      co_return;
    };
    inputs.openUrl = [this](const QUrl& url) {
      opened.append(url);
      return true;
    };
    inputs.dialogOpen = [this](bool open) { dialogOpen = open; };
    inputs.dialogs = &dialogs;
    inputs.crypto = &crypto;
    inputs.userId = QStringLiteral("0c9a3a6e-6d0c-4c53-9d43-7f2f1d1f5a10");
    inputs.offline = offline;
    inputs.writesAllowed = !offline;
    workspace = std::make_unique<VaultWorkspace>(std::move(inputs));
    workspace->start();
  }

  Json items = workspaceFixtureItems();
  DialogHost dialogs;
  VaultCrypto crypto;
  bool dialogOpen = false;
  int syncs = 0;
  QList<QUrl> opened;
  std::unique_ptr<VaultWorkspace> workspace;
};

}  // namespace kd::test
