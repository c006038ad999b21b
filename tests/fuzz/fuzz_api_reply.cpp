// The API client's reply decoding: the input's first line is the Content-Type header, the rest
// is the reply body.
#include <QByteArrayView>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "core/failures.h"
#include "core/json.h"
#include "net/api_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view contentType = input.substr(0, newline);
  const std::string_view body =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  kd::Json document;
  try {
    document =
        kd::parseReplyBody(QByteArrayView(body.data(), static_cast<qsizetype>(body.size())),
                           QByteArrayView(contentType.data(), static_cast<qsizetype>(contentType.size())));
  } catch (const kd::FormatFailure&) {
    return 0;
  } catch (const kd::TypeFailure&) {
    return 0;
  }
  if (!document.is_object()) __builtin_trap();
  // A success hands the body on as it is; every refusal is a lost session or the service's message.
  for (const int status : {200, 400, 401, 500}) {
    try {
      if (kd::acceptReply(status, QStringLiteral("/vault/sync"), document) != document) __builtin_trap();
    } catch (const kd::StateFailure&) {
    } catch (const kd::GeneralFailure&) {
    }
  }
  return 0;
}
