#pragma once

#include <QCoroTask>
#include <QCoroTimer>
#include <QFile>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>

#include "core/json.h"
#include "transfer/dialogs/export_dialog.h"
#include "transfer/dialogs/import_dialog.h"

namespace kd::test {

// A vault with a folder and two logins, one of them also in the sample file.
inline Json sampleVault() {
  return Json::array({
      Json{{"id", "f1"},
           {"revision", 1},
           {"deleted", false},
           {"data", {{"kind", "folder"}, {"title", "Pessoal"}}}},
      Json{{"id", "i1"},
           {"revision", 1},
           {"deleted", false},
           {"data",
            {{"kind", "login"}, {"title", "Correio"}, {"username", "ana"}, {"url", "https://mail.example"}}}},
      Json{{"id", "i2"},
           {"revision", 1},
           {"deleted", false},
           {"data", {{"kind", "login"}, {"title", "Banco"}}}},
  });
}

// A grouped CSV with a duplicate of the vault, a row with a bad key and a short row.
inline QByteArray sampleCsv() {
  return "Group,Title,Username,Password,URL,Notes,TOTP\n"
         "Pessoal,Correio,ana,pw,https://mail.example,,\n"
         "Trabalho,VPN,ana,pw,vpn.example,,JBSWY3DPEHPK3PXP\n"
         "Trabalho,Intranet,ana,pw,intranet.example,,\n"
         "Casa,Wi-Fi,,,,senha do roteador,\n"
         "Casa,Alarme,,1234,,,não é chave\n"
         "Casa,Incompleta\n";
}

// A save that stores the first `quick` items at once and then waits for a long time, so that a
// dialog can be seen half-way through.
inline std::function<QCoro::Task<std::string>(Json)> slowSave(Json* items, int quick) {
  auto count = std::make_shared<int>(0);
  return [items, quick, count](Json data) -> QCoro::Task<std::string> {
    if (++*count > quick) {
      QTimer timer;
      timer.start(std::chrono::hours(1));
      co_await timer;
    }
    const std::string id = "n" + std::to_string(*count);
    items->push_back(Json{{"id", id}, {"revision", 1}, {"deleted", false}, {"data", std::move(data)}});
    co_return id;
  };
}

}  // namespace kd::test
