/*
 * Reads typed fields from a parsed request object. member() does the lookup and type test for
 * every reader, so a missing key and a wrongly typed value get the same 400 naming the field.
 * base64Field builds on textField, and isLowerUuid only tests a text.
 */
#include "server/http/json_fields.h"

#include <QRegularExpression>
#include <algorithm>
#include <vector>

#include "core/failures.h"
#include "formats/base64.h"
#include "server/http/http_error.h"

namespace kd::server {
namespace {

// `check` is a pointer to one of Json's is_* tests, such as &Json::is_string, so one lookup serves
// every type.
const Json& member(const Json& object, const char* key, bool (Json::*check)() const noexcept) {
  const auto found = object.find(key);
  if (found == object.end() || !((*found).*check)()) refuseField(key);
  return *found;
}

}  // namespace

void refuseField(const char* key) {
  throw HttpError(status::kBadRequest,
                  QStringLiteral("O campo \"%1\" está ausente ou é inválido.").arg(QString::fromLatin1(key)));
}

void refuseUnknownKeys(const Json& object, std::initializer_list<const char*> allowed) {
  for (const auto& [key, value] : object.items()) {
    if (std::none_of(allowed.begin(), allowed.end(), [&](const char* name) { return key == name; }))
      throw HttpError(status::kBadRequest, QStringLiteral("O pedido contém campos que não são aceitos."));
  }
}

QString textField(const Json& object, const char* key, qsizetype maxLength) {
  const QString text = toQString(member(object, key, &Json::is_string).get_ref<const std::string&>());
  // QString::size counts UTF-16 units, so a character outside the Basic Multilingual Plane takes
  // two of maxLength.
  if (text.size() > maxLength) refuseField(key);
  return text;
}

bool boolField(const Json& object, const char* key) {
  return member(object, key, &Json::is_boolean).get<bool>();
}

qint64 integerField(const Json& object, const char* key) {
  return member(object, key, &Json::is_number_integer).get<qint64>();
}

const Json& objectField(const Json& object, const char* key) {
  return member(object, key, &Json::is_object);
}

QByteArray base64Field(const Json& object, const char* key, qsizetype minBytes, qsizetype maxBytes) {
  // The text is bounded by the longest acceptable value before it is decoded.
  const QString text = textField(object, key, (maxBytes + 2) / 3 * 4);
  std::vector<unsigned char> decoded;
  try {
    decoded = fromBase64(text.toStdString());
  } catch (const FormatFailure&) {
    refuseField(key);
  }
  const auto size = static_cast<qsizetype>(decoded.size());
  // The byte bounds are checked after decoding, since the text length only fixes an upper limit.
  if (size < minBytes || size > maxBytes) refuseField(key);
  return QByteArray(reinterpret_cast<const char*>(decoded.data()), size);
}

bool isLowerUuid(const QString& text) {
  static const QRegularExpression pattern(
      QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
  return pattern.match(text).hasMatch();
}

}  // namespace kd::server
