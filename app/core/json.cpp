#include "core/json.h"

#include "core/failures.h"

namespace kd {

Json parseJson(std::string_view text) {
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) raiseNotJson();
  return value;
}

void raiseNotJson() {
  throw FormatFailure(QStringLiteral("O conteúdo recebido não é um JSON válido."));
}

std::string dumpJson(const Json& value) {
  // Invalid UTF-8 in a string is replaced rather than thrown: a dump never fails.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

QString toQString(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string toUtf8(const QString& text) {
  return text.toStdString();
}

}  // namespace kd
