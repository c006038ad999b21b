// The service's readers of request bodies: the input is the body of a request, read as the service
// reads it; each field reader and record check then runs on it. Every refusal must be a 400.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/json.h"
#include "server/devices/device_requests.h"
#include "server/http/http_error.h"
#include "server/http/json_fields.h"
#include "server/http/request.h"
#include "server/vault/keyrings.h"

namespace {

template <typename Read>
void attempt(Read read) {
  try {
    read();
  } catch (const kd::server::HttpError& error) {
    if (error.status() != kd::server::status::kBadRequest) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace server = kd::server;
  kd::Json body;
  try {
    body = server::parseRequestBody(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  } catch (const server::HttpError& error) {
    if (error.status() != server::status::kBadRequest) __builtin_trap();
    return 0;
  }

  attempt([&] { server::textField(body, "email"); });
  attempt([&] { server::isLowerUuid(server::textField(body, "id", 36)); });
  attempt([&] { server::boolField(body, "deleted"); });
  attempt([&] { server::integerField(body, "expected_revision"); });
  attempt([&] { server::checkEnvelope(server::objectField(body, "envelope"), "envelope"); });
  attempt([&] { server::checkKeyring(server::objectField(body, "keyring")); });
  attempt([&] { server::publicKeyOf(body); });
  attempt([&] { server::base64Field(body, "sealed_key", 49, 4096); });
  return 0;
}
