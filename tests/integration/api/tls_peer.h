#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>

namespace kd::test {

// A test CA and a server certificate for 127.0.0.1, made with the openssl tool.
class TestCertificates {
 public:
  TestCertificates();
  bool isValid() const { return !m_certificate.isNull() && !m_key.isNull(); }
  QString caFile() const { return m_directory.filePath(QStringLiteral("ca.pem")); }
  const QSslCertificate& certificate() const { return m_certificate; }
  const QSslKey& key() const { return m_key; }

 private:
  QTemporaryDir m_directory;
  QSslCertificate m_certificate;
  QSslKey m_key;
};

// A small HTTPS peer on loopback that records every request and answers each one with the
// configured bytes, or never answers, or sends the head and the body apart, or sends the body
// again and again until the client goes away.
class TlsPeer : public QTcpServer {
  Q_OBJECT

 public:
  struct Answer {
    QByteArray head = {};  // status line and headers, ending in an empty line
    QByteArray body = {};
    bool silent = false;   // never answer
    int bodyDelayMs = 0;   // send the body this much later than the head
    bool endless = false;  // after the head, repeat the body without end
  };

  explicit TlsPeer(const TestCertificates& certificates);
  QString baseUrl() const;
  void setAnswer(Answer answer) { m_answer = std::move(answer); }
  // Every complete request received so far, as it arrived (head and body).
  const QList<QByteArray>& requests() const { return m_requests; }

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  const TestCertificates& m_certificates;
  Answer m_answer;
  QList<QByteArray> m_requests;
};

// An HTTP/1.1 head with the given status, Content-Type (none when empty) and body length.
QByteArray replyHead(int status, const QByteArray& contentType, qsizetype bodyLength,
                     const QByteArray& extraHeaders = {});

}  // namespace kd::test
