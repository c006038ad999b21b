/*
 * Builds the read-only view of one entry. The constructor normalises the item's data once and
 * derives from it the header texts, the shown lines and the flags that decide which actions are
 * offered. The copy methods read the user name and password stored at that time. Each action
 * method finishes the dialog through finishWith, and only when its flag allows it.
 */
#include "entry_details_dialog.h"

#include <QVariantMap>

#include "controls/secret_clipboard.h"
#include "vault/entry.h"
#include "vault/workspace_catalog.h"

namespace kd {
namespace {

// One value shown for a card or an identity: its label, the data key it is read from, and whether
// it starts masked.
struct LabelledKey {
  const char* label;
  const char* key;
  bool secret;
};

// The values of a card and of an identity, in the order they are shown.
constexpr LabelledKey kCardLines[] = {{"Nome no cartão", "cardholder", false},
                                      {"Número", "card_number", true},
                                      {"Validade", "card_expiry", false},
                                      {"Código de segurança", "card_cvv", true}};
constexpr LabelledKey kIdentityLines[] = {{"Nome", "full_name", false},
                                          {"Documento", "document", true},
                                          {"E-mail", "email", false},
                                          {"Telefone", "phone", false},
                                          {"Endereço", "address", false}};

// Reads a string through at(), so a missing key or a value that is not a string throws; every
// caller passes data that went through normalizeEntry.
QString text(const Json& object, const char* key) {
  return toQString(object.at(key).get<std::string>());
}

QVariantMap line(const QString& label, const QString& value, bool secret, bool otp = false) {
  return {{QStringLiteral("label"), label},
          {QStringLiteral("value"), value},
          {QStringLiteral("secret"), secret},
          {QStringLiteral("otp"), otp}};
}

// The lines run in this order: user name, password, one-time key, every site, every custom field,
// then the lines of the kind. Empty user name, password, key and kind values are skipped, but
// sites and custom fields are listed even when their text is empty.
QVariantList linesOf(const Json& data) {
  QVariantList lines;
  const QString username = text(data, "username");
  if (!username.isEmpty()) lines.append(line(QStringLiteral("Usuário"), username, false));
  const QString password = text(data, "password");
  if (!password.isEmpty()) lines.append(line(QStringLiteral("Senha"), password, true));
  const QString totp = text(data, "totp");
  // The one-time key has no label and is flagged otp, so the view can show it as a code rather
  // than as a plain secret.
  if (!totp.isEmpty()) lines.append(line(QString(), totp, true, true));
  for (const Json& site : data.at("uris"))
    lines.append(line(QStringLiteral("Site"), text(site, "uri"), false));
  for (const Json& field : data.at("fields")) {
    lines.append(line(text(field, "name"), text(field, "value"), field.at("hidden").get<bool>()));
  }

  const std::string& kind = data.at("kind").get_ref<const std::string&>();
  const auto addFilled = [&](const auto& labelledKeys) {
    for (const LabelledKey& entry : labelledKeys) {
      const QString value = text(data, entry.key);
      if (!value.isEmpty()) lines.append(line(QString::fromUtf8(entry.label), value, entry.secret));
    }
  };
  // Only cards and identities add lines of their own; a card whose "card_cvv" is "" gets no
  // "Código de segurança" line.
  if (kind == "card") addFilled(kCardLines);
  if (kind == "identity") addFilled(kIdentityLines);
  return lines;
}

}  // namespace

EntryDetailsDialogModel::EntryDetailsDialogModel(const Json& item, const QString& source, bool canChange,
                                                 bool canShare, QObject* parent)
    : DialogModel(QUrl(QStringLiteral("qrc:/Keldora/EntryDetailsDialog.qml")), true, parent) {
  setClosesOnPressOutside(false);
  // An item without "data" is normalised from an empty object.
  const Json data = normalizeEntry(item.value("data", Json::object()));
  m_title = text(data, "title");
  m_subtitle = kindLabel(data.at("kind").get<std::string>()) + QStringLiteral(" · ") + source;
  m_lines = linesOf(data);
  m_notes = text(data, "notes");
  m_username = text(data, "username");
  m_password = text(data, "password");
  m_favorite = data.at("favorite").get<bool>();
  m_deleted = itemIsDeleted(item);
  m_inCollection = itemIsShared(item);
  m_canChange = canChange;
  // Sharing is offered only for a live personal item, and only when changes are allowed and the
  // workspace can share.
  m_shareShown = canChange && canShare && !m_inCollection && !m_deleted;
  m_siteShown = !firstOpenableSite(data).isEmpty();
}

bool EntryDetailsDialogModel::copyUsername() const {
  // Nothing reaches the clipboard when the text is empty; the second argument is true only for the
  // password.
  return !m_username.isEmpty() && SecretClipboard().copy(m_username, false);
}

bool EntryDetailsDialogModel::copyPassword() const {
  return !m_password.isEmpty() && SecretClipboard().copy(m_password, true);
}

void EntryDetailsDialogModel::finishWith(const QString& result, bool offered) {
  // An action that is not offered is ignored, so a call from QML such as share() while shareShown
  // is false leaves the dialog open.
  if (offered) finish(result);
}

}  // namespace kd
