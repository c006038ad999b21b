/*
 * Turns sharing records into the Portuguese labels the sharing dialogs show; each permission check
 * matches one exact string, and any other value, empty included, gets the view-only label.
 */
#include "sharing_texts.h"

#include "core/json_fields.h"

namespace kd::sharing_texts {

QString memberPermission(const std::string& permission) {
  if (permission == "owner") return QStringLiteral("Proprietário");
  if (permission == "edit") return QStringLiteral("Pode editar");
  return QStringLiteral("Somente leitura");
}

QString invitationPermission(const std::string& permission) {
  return permission == "edit" ? QStringLiteral("Leitura e edição") : QStringLiteral("Somente leitura");
}

QString collectionTitle(const Json& collection) {
  const auto data = collection.find("data");
  return data == collection.end() ? QString() : qTextOrEmpty(*data, "title");
}

}  // namespace kd::sharing_texts
