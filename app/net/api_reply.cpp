/*
 * Turns a raw service reply into a JSON object or a thrown failure. The body is decoded by its
 * Content-Type charset and parsed, then the HTTP status decides between returning it and raising
 * the service's error message.
 */
#include "net/api_reply.h"

#include <QByteArray>
#include <QList>
#include <QStringDecoder>

#include "net/conflict_failure.h"

namespace kd {
namespace {

struct MediaType {
  QByteArray type;
  QByteArray charset;
};

// Splits on ';', lowercases the media type and keeps the last charset parameter with its quotes
// removed; for example `application/json; Charset="UTF-8"` gives type application/json and charset
// UTF-8, whose letter case isUtf8 ignores.
MediaType parseContentType(QByteArrayView header) {
  const QList<QByteArray> parts = header.toByteArray().split(';');
  MediaType media{parts.value(0).trimmed().toLower(), {}};
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QByteArray parameter = parts[i].trimmed();
    const qsizetype equals = parameter.indexOf('=');
    if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset") continue;
    QByteArray value = parameter.mid(equals + 1).trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
      value = value.mid(1, value.size() - 2);
    media.charset = value;
  }
  return media;
}

bool isUtf8(const QByteArray& charset) {
  const QByteArray name = charset.toLower();
  return name == "utf-8" || name == "utf8";
}

}  // namespace

Json parseReplyBody(QByteArrayView body, QByteArrayView contentType) {
  const MediaType media = parseContentType(contentType);
  QByteArray charset = media.charset;
  // For example, a text/html reply without a charset is read as ISO-8859-1, so byte 0xE9 becomes é
  // and is re-encoded as UTF-8 before parsing.
  if (charset.isEmpty()) charset = media.type == "application/json" ? "utf-8" : "iso-8859-1";

  Json document;
  QStringDecoder decoder(charset.constData());
  // An unknown charset name gives an invalid decoder, and then the raw bytes go to the parser as
  // UTF-8.
  if (isUtf8(charset) || !decoder.isValid()) {
    // JSON's own encoding; the parser refuses ill-formed UTF-8 inside texts.
    document = parseJson(std::string_view(body.data(), static_cast<std::size_t>(body.size())));
  } else {
    const QByteArray utf8 = QString(decoder.decode(body)).toUtf8();
    document = parseJson(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
  }
  if (!document.is_object()) throw TypeFailure(QStringLiteral("the service's reply is not a JSON object"));
  return document;
}

Json acceptReply(int status, const QString& path, Json body) {
  // Every status below 400, 3xx included, returns the body unchanged.
  if (status < 400) return body;
  // A 401 on a path under /auth/ falls through to the error message below instead.
  if (status == 401 && !path.startsWith(QStringLiteral("/auth/"))) {
    throw StateFailure(QStringLiteral("SESSION_EXPIRED"));
  }
  const auto error = body.find("error");
  if (error != body.end() && error->is_object()) {
    const auto message = error->find("message");
    if (message != error->end() && message->is_string()) {
      const QString text = toQString(message->get<std::string>());
      if (status == 409) throw ConflictFailure(text);
      throw GeneralFailure(text);
    }
  }
  throw GeneralFailure(QStringLiteral("Falha de conexão."));
}

}  // namespace kd
