/*
 * Follows HTTP/1.1 request framing across reads without keeping the bodies. take runs each new
 * slice of bytes through the Between, Head and Body states. endHead reads the request line and the
 * length headers. takeBody either counts down a declared length or walks chunk sizes, data and
 * trailers. Each finished request increments m_completed.
 */
#include "server/connections/request_stream.h"

#include <QList>
#include <algorithm>

#include "server/http/http_error.h"

namespace kd::server {
namespace {

// The longest line of a chunked body's framing (a chunk size with its extensions, a trailer).
constexpr qsizetype kMaxFramingLine = qsizetype{8} * 1024;

const QString kTooLarge = QStringLiteral("O pedido é grande demais.");
const QString kHeadTooLarge = QStringLiteral("O cabeçalho do pedido é grande demais.");
const QString kMalformedBody = QStringLiteral("O corpo do pedido está malformado.");

// Where the head in `head` ends (after its empty line), searching from `from`; -1 while it goes on.
qsizetype headEnd(const QByteArray& head, qsizetype from) {
  // Both LF and CRLF line ends are accepted, and the head ends at whichever blank line comes
  // first. For example, "GET / HTTP/1.1\r\n\r\n" finds "\n\r\n" at 15 and ends at 18.
  const qsizetype crlf = head.indexOf("\n\r\n", from);
  const qsizetype lf = head.indexOf("\n\n", from);
  if (crlf < 0) return lf < 0 ? -1 : lf + 2;
  if (lf < 0) return crlf + 3;
  return std::min(crlf + 3, lf + 2);
}

// The largest decimal length in a Content-Length value ("12" or "12, 12"); 0 when there is none.
// A value the service does not accept is refused later, when the request is parsed.
qsizetype declaredLength(const QByteArray& value) {
  qsizetype largest = 0;
  for (const QByteArray& part : value.split(',')) {
    bool ok = false;
    const qsizetype length = part.trimmed().toLongLong(&ok);
    if (ok && length > largest) largest = length;
  }
  return largest;
}

}  // namespace

RequestStream::RequestStream(BodyLimit bodyLimit) : m_bodyLimit(std::move(bodyLimit)) {}

std::optional<RequestStream::Refusal> RequestStream::take(QByteArrayView bytes) {
  while (!bytes.isEmpty()) {
    if (m_state == State::Between) {
      // Empty lines between requests are allowed and skipped.
      while (!bytes.isEmpty() && (bytes.front() == '\r' || bytes.front() == '\n')) bytes = bytes.sliced(1);
      if (bytes.isEmpty()) break;
      m_state = State::Head;
    }
    if (m_state == State::Head) {
      const qsizetype before = m_head.size();
      // At most kMaxHeadBytes + 4 bytes are copied per pass, so a flood is refused before the head
      // buffer grows far past the limit.
      m_head.append(bytes.first(std::min(bytes.size(), kMaxHeadBytes + 4)));
      // Searching from two bytes before the new data catches a blank line whose "\n\r\n" or "\n\n"
      // was split between two reads.
      const qsizetype end = headEnd(m_head, std::max<qsizetype>(0, before - 2));
      if (end < 0) {
        if (m_head.size() > kMaxHeadBytes) return Refusal{status::kHeaderTooLarge, kHeadTooLarge};
        bytes = bytes.sliced(m_head.size() - before);
        continue;
      }
      if (end > kMaxHeadBytes) return Refusal{status::kHeaderTooLarge, kHeadTooLarge};
      // Bytes after the blank line belong to the body or the next request and stay in the view;
      // the head buffer is cut back to end.
      bytes = bytes.sliced(end - before);
      m_head.truncate(end);
      if (std::optional<Refusal> refusal = endHead()) return refusal;
      continue;
    }
    if (std::optional<Refusal> refusal = takeBody(bytes)) return refusal;
  }
  return std::nullopt;
}

std::optional<RequestStream::Refusal> RequestStream::endHead() {
  const QList<QByteArray> lines = m_head.split('\n');
  const QList<QByteArray> requestLine = lines.front().trimmed().split(' ');
  const QByteArray method = requestLine.value(0);
  const QByteArray target = requestLine.value(1);
  const qsizetype query = target.indexOf('?');
  m_path = query < 0 ? target : target.left(query);
  m_limit = m_bodyLimit(method, m_path);
  qsizetype length = 0;
  m_chunked = false;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    if (colon <= 0) continue;
    const QByteArray name = lines[i].left(colon).trimmed();
    // Repeated Content-Length headers and comma lists count at their largest, so a smaller first
    // value cannot slip past the size check. Any Transfer-Encoding header, whatever its value,
    // switches to chunked framing.
    if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
      length = std::max(length, declaredLength(lines[i].mid(colon + 1)));
    else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0)
      m_chunked = true;
  }
  m_head.clear();
  m_bodyRead = 0;
  m_line.clear();
  if (m_chunked) {
    m_chunk = Chunk::Size;
    m_state = State::Body;
    return std::nullopt;
  }
  // For example, with a limit of 1000, Content-Length 1001 is refused here, before any body byte
  // arrives.
  if (length > m_limit) return Refusal{status::kPayloadTooLarge, kTooLarge};
  m_remaining = length;
  if (length == 0)
    endRequest();
  else
    m_state = State::Body;
  return std::nullopt;
}

std::optional<RequestStream::Refusal> RequestStream::takeBody(QByteArrayView& bytes) {
  if (m_chunked) return takeChunked(bytes);
  const qsizetype taken = std::min(m_remaining, bytes.size());
  m_remaining -= taken;
  bytes = bytes.sliced(taken);
  if (m_remaining == 0) endRequest();
  return std::nullopt;
}

std::optional<RequestStream::Refusal> RequestStream::takeChunked(QByteArrayView& bytes) {
  while (!bytes.isEmpty() && m_state == State::Body) {
    if (m_chunk == Chunk::Data) {
      const qsizetype taken = std::min(m_remaining, bytes.size());
      m_remaining -= taken;
      bytes = bytes.sliced(taken);
      if (m_remaining == 0) m_chunk = Chunk::DataEnd;
      continue;
    }
    if (!takeLine(bytes)) {
      // A framing line that is already longer than the bound, complete or not, is refused.
      if (m_line.size() > kMaxFramingLine) return Refusal{status::kBadRequest, kMalformedBody};
      continue;
    }
    const QByteArray line = m_line.trimmed();
    m_line.clear();
    if (m_chunk == Chunk::DataEnd) {
      if (!line.isEmpty()) return Refusal{status::kBadRequest, kMalformedBody};
      m_chunk = Chunk::Size;
    } else if (m_chunk == Chunk::Trailer) {
      if (line.isEmpty()) endRequest();
    } else {
      const qsizetype extension = line.indexOf(';');
      bool ok = false;
      // Chunk sizes are hexadecimal, so "1a;name=v" gives 26.
      const qsizetype size = (extension < 0 ? line : line.left(extension)).trimmed().toLongLong(&ok, 16);
      if (!ok || size < 0) return Refusal{status::kBadRequest, kMalformedBody};
      // Each chunk's size is added to the running body total before its data arrives, so an
      // oversized chunk is refused on its size line.
      if (std::optional<Refusal> refusal = countBody(size)) return refusal;
      m_remaining = size;
      m_chunk = size == 0 ? Chunk::Trailer : Chunk::Data;
    }
  }
  return std::nullopt;
}

bool RequestStream::takeLine(QByteArrayView& bytes) {
  const qsizetype feed = bytes.indexOf('\n');
  const qsizetype taken = feed < 0 ? bytes.size() : feed + 1;
  // The copy is capped one byte past the bound, so an endless line stops growing m_line while
  // still showing that it is too long.
  m_line.append(bytes.first(std::min(taken, kMaxFramingLine + 1)));
  bytes = bytes.sliced(taken);
  return feed >= 0 && m_line.size() <= kMaxFramingLine;
}

std::optional<RequestStream::Refusal> RequestStream::countBody(qsizetype bytes) {
  m_bodyRead += bytes;
  if (m_bodyRead > m_limit) return Refusal{status::kPayloadTooLarge, kTooLarge};
  return std::nullopt;
}

void RequestStream::endRequest() {
  ++m_completed;
  m_state = State::Between;
}

}  // namespace kd::server
