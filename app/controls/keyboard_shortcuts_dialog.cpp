/*
 * Builds the shortcut list the dialog shows from literal tables. Each group is a title plus pairs
 * of a key sequence and an action, converted from UTF-8 into nested maps and lists. The content is
 * fixed, so groups is static and the model needs nothing beyond its QML source.
 */
#include "keyboard_shortcuts_dialog.h"

#include <QVariantMap>
#include <initializer_list>
#include <utility>

namespace kd {
namespace {

using Keys = std::initializer_list<std::pair<const char*, const char*>>;

// Keeps the pairs in the order given, producing {"title": text, "keys": [{"keys": sequence,
// "action": text}]}; for example, the pair ("F5", "Sincronizar") becomes {"keys": "F5", "action":
// "Sincronizar"}.
QVariantMap group(const char* title, Keys keys) {
  QVariantList entries;
  for (const auto& [sequence, action] : keys) {
    // fromUtf8 is needed because some literals hold non-ASCII characters, such as the arrow keys
    // and accented words.
    entries.append(QVariantMap{{QStringLiteral("keys"), QString::fromUtf8(sequence)},
                               {QStringLiteral("action"), QString::fromUtf8(action)}});
  }
  return {{QStringLiteral("title"), QString::fromUtf8(title)}, {QStringLiteral("keys"), entries}};
}

}  // namespace

KeyboardShortcutsDialogModel::KeyboardShortcutsDialogModel(QObject* parent)
    : DialogModel(QUrl(QStringLiteral("qrc:/Keldora/KeyboardShortcutsDialog.qml")), true, parent) {}

// Rebuilt on every call; the property is declared CONSTANT, so QML does not watch it for changes.
QVariantList KeyboardShortcutsDialogModel::groups() {
  return {
      group("Cofre", {{"Ctrl+F", "Buscar acessos"},
                      {"Digitar na lista", "Buscar pelo texto digitado"},
                      {"↑ ↓", "Mover na lista"},
                      {"Enter", "Abrir o acesso"},
                      {"Ctrl+N", "Novo acesso"},
                      {"F5", "Sincronizar"},
                      {"Ctrl+L", "Bloquear o cofre"},
                      {"Ctrl+Q", "Fechar o Keldora"}}),
      group("Acesso selecionado na lista", {{"Ctrl+C", "Copiar senha"},
                                            {"Ctrl+Shift+U", "Copiar usuário"},
                                            {"Ctrl+Shift+T", "Copiar código"},
                                            {"Ctrl+Shift+O", "Abrir site"},
                                            {"Ctrl+E", "Editar"},
                                            {"Del", "Mover para a lixeira"},
                                            {"Menu ou Shift+F10", "Mais ações"}}),
      group("Edição e detalhes", {{"Ctrl+S", "Salvar"},
                                  {"Ctrl+Shift+C", "Copiar o campo ou a senha"},
                                  {"Ctrl+Shift+E", "Mostrar ou ocultar o campo"},
                                  {"Esc", "Fechar a busca ou a janela"}}),
  };
}

}  // namespace kd
