/*
 * Splits a URL-encoded form body on "&" and then on the first "=", decoding each name and value
 * into a JSON object of strings. One repeated name or one non-UTF-8 piece refuses the whole body
 * with 400.
 */
#include "server/http/form_body.h"

#include <QList>
#include <QStringDecoder>

#include "server/http/http_error.h"

namespace kd::server {
namespace {

[[noreturn]] void refuseForm() {
  throw HttpError(status::kBadRequest, QStringLiteral("O formulário enviado não pôde ser lido."));
}

// "+" stands for a space; "%XX" for a byte.
std::string decoded(QByteArray encoded) {
  // The plus signs are replaced before percent-decoding, so an encoded "%2B" still ends as a
  // literal plus: "a+b%2B" becomes "a b+".
  const QByteArray bytes = QByteArray::fromPercentEncoding(encoded.replace('+', ' '));
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8(bytes);
  if (utf8.hasError()) refuseForm();
  return toUtf8(text);
}

}  // namespace

Json parseFormBody(const QByteArray& raw) {
  Json form = Json::object();
  for (const QByteArray& pair : raw.split('&')) {
    // Empty pieces, as in "a=1&&b=2" or after a trailing "&", are skipped.
    if (pair.isEmpty()) continue;
    const qsizetype equals = pair.indexOf('=');
    const std::string name = decoded(equals < 0 ? pair : pair.first(equals));
    if (form.contains(name)) refuseForm();
    form[name] = equals < 0 ? std::string() : decoded(pair.sliced(equals + 1));
  }
  return form;
}

}  // namespace kd::server
