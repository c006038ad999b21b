#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace kd {

// Base of every failure the system raises on purpose. The text is what the failure "says";
// whether it reaches the person is decided at the user-action boundary (see failure_text.h).
class Failure : public std::exception {
 public:
  explicit Failure(QString text);
  const QString& text() const noexcept { return m_text; }
  const char* what() const noexcept override { return m_utf8.constData(); }

 private:
  QString m_text;
  QByteArray m_utf8;
};

// A Portuguese sentence meant for the person (validation and protocol messages).
class FormatFailure : public Failure {
  using Failure::Failure;
};

// The session can no longer be used, e.g. "SESSION_EXPIRED".
class StateFailure : public Failure {
  using Failure::Failure;
};

// A libsodium call failed: wrong key, altered data.
class CryptoFailure : public Failure {
  using Failure::Failure;
};

// A call into the platform's secure store or user verification failed.
class PlatformFailure : public Failure {
 public:
  PlatformFailure(QString code, QString details);
  const QString& code() const noexcept { return m_code; }
  const QString& details() const noexcept { return m_details; }

 private:
  QString m_code;
  QString m_details;
};

// An operation exceeded its time limit.
class TimeoutFailure : public Failure {
  using Failure::Failure;
};

// The connection could not be made or broke (socket, TLS, HTTP protocol).
class ConnectionFailure : public Failure {
  using Failure::Failure;
};

// A plain message, e.g. the service's "error"."message".
class GeneralFailure : public Failure {
  using Failure::Failure;
};

// A malformed record or a programming error; never shown as it reads.
class TypeFailure : public Failure {
  using Failure::Failure;
};

}  // namespace kd
