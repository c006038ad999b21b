// The service's first reader of a connection's bytes, before any HTTP parsing: the first input byte
// picks how the rest is cut into reads, as a network would cut it. Reading it in pieces must end
// exactly as reading it whole: the same refusal, requests and state.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "server/connections/request_stream.h"

namespace {

using kd::server::RequestStream;

// A small limit so that inputs reach the refusals.
qsizetype limitOf(const QByteArray& method, const QByteArray& path) {
  return method == "PUT" ? 4096 : 64 + path.size();
}

struct Outcome {
  int refusal = 0;
  int completed = 0;
  RequestStream::State state = RequestStream::State::Between;
  bool operator==(const Outcome&) const = default;
};

Outcome read(QByteArrayView bytes, qsizetype piece) {
  RequestStream stream(limitOf);
  while (!bytes.isEmpty()) {
    const qsizetype size = std::min(piece, bytes.size());
    if (const auto refusal = stream.take(bytes.first(size)))
      return {refusal->status, stream.completed(), stream.state()};
    bytes = bytes.sliced(size);
  }
  return {0, stream.completed(), stream.state()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const QByteArrayView bytes(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
  const qsizetype piece = data[0] % 17 + 1;
  if (!(read(bytes, piece) == read(bytes, bytes.size() + 1))) __builtin_trap();
  return 0;
}
