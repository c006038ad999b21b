#pragma once

#include <QString>
#include <exception>

namespace kd::server {

// HTTP status codes the service answers with.
namespace status {
constexpr int kOk = 200;
constexpr int kBadRequest = 400;
constexpr int kUnauthorized = 401;
constexpr int kForbidden = 403;
constexpr int kNotFound = 404;
constexpr int kConflict = 409;
constexpr int kGone = 410;
constexpr int kPreconditionFailed = 412;
constexpr int kRequestTimeout = 408;
constexpr int kPayloadTooLarge = 413;
constexpr int kUnprocessable = 422;
constexpr int kPreconditionRequired = 428;
constexpr int kTooManyRequests = 429;
constexpr int kHeaderTooLarge = 431;
constexpr int kInternalError = 500;
constexpr int kUnavailable = 503;
}  // namespace status

// A refusal: the status and a Brazilian-Portuguese sentence for the person. The request's
// changes are rolled back, unless `keepChanges` is set: then what the handler recorded before
// refusing (a failed attempt counted against a limit) is kept. `retryAfterSeconds`, when above
// 0, is sent as "Retry-After".
class HttpError : public std::exception {
 public:
  HttpError(int status, QString message, bool keepChanges = false, qint64 retryAfterSeconds = 0)
      : m_status(status),
        m_message(std::move(message)),
        m_keepChanges(keepChanges),
        m_retryAfterSeconds(retryAfterSeconds) {}
  int status() const noexcept { return m_status; }
  const QString& message() const noexcept { return m_message; }
  bool keepChanges() const noexcept { return m_keepChanges; }
  qint64 retryAfterSeconds() const noexcept { return m_retryAfterSeconds; }
  const char* what() const noexcept override { return "refused request"; }

 private:
  int m_status;
  QString m_message;
  bool m_keepChanges;
  qint64 m_retryAfterSeconds;
};

}  // namespace kd::server
