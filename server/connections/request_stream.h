#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <optional>

namespace kd::server {

// Follows the requests of one connection through their bytes, as far as bounding them needs: where
// a request's head ends, how long a body it declares, where that body ends. It reads nothing of
// the request's meaning; the HTTP server parses the same bytes.
class RequestStream {
 public:
  // The body limit of the route a request is for, from its method and path.
  using BodyLimit = std::function<qsizetype(const QByteArray& method, const QByteArray& path)>;

  enum class State {
    Between,  // no request has begun since the last one ended
    Head,     // a request's head is arriving
    Body,     // its body is arriving
  };

  // Why a request is not read further: the status to answer and a sentence for the person.
  struct Refusal {
    int status;
    QString message;
  };

  explicit RequestStream(BodyLimit bodyLimit);

  // Takes the next bytes of the connection. A refusal means nothing after them may be read.
  std::optional<Refusal> take(QByteArrayView bytes);

  State state() const { return m_state; }
  // The path of the request arriving or last arrived (empty before its request line is whole).
  const QByteArray& path() const { return m_path; }
  // The body limit of that request.
  qsizetype bodyLimit() const { return m_limit; }
  // Requests whose last byte has arrived so far.
  int completed() const { return m_completed; }

  // The longest head the service reads.
  static constexpr qsizetype kMaxHeadBytes = qsizetype{32} * 1024;

 private:
  // How the body of the current request is delimited.
  enum class Chunk { Size, Data, DataEnd, Trailer };

  std::optional<Refusal> endHead();
  std::optional<Refusal> takeBody(QByteArrayView& bytes);
  std::optional<Refusal> takeChunked(QByteArrayView& bytes);
  // Takes bytes up to and including the next line feed into m_line; true when the line is whole.
  bool takeLine(QByteArrayView& bytes);
  std::optional<Refusal> countBody(qsizetype bytes);
  void endRequest();

  BodyLimit m_bodyLimit;
  State m_state = State::Between;
  int m_completed = 0;
  QByteArray m_head;
  QByteArray m_path;
  bool m_chunked = false;
  qsizetype m_limit = 0;
  qsizetype m_bodyRead = 0;
  qsizetype m_remaining = 0;  // bytes left of the body (by length) or of the current chunk
  Chunk m_chunk = Chunk::Size;
  QByteArray m_line;
};

}  // namespace kd::server
