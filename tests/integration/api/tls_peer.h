#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>

namespace kd::test {

// A certificate chain, the peer's own certificate first, and its private key: what a TLS peer
// presents.
struct PeerIdentity {
  QList<QSslCertificate> chain;
  QSslKey key;
};

// A test CA and server certificates issued under it, made with the openssl tool.
class TestCertificates {
 public:
  // A good server certificate is for 127.0.0.1 and issued by the CA; the other kinds change one
  // thing of it.
  enum class Kind { Good, ThroughIntermediateCa, Expired, OtherHostName, ThroughLeaf };

  // Makes the CA and a good server certificate.
  TestCertificates();
  bool isValid() const { return !m_server.chain.isEmpty() && !m_server.key.isNull(); }
  QString caFile() const { return m_directory.filePath(QStringLiteral("ca.pem")); }
  const PeerIdentity& server() const { return m_server; }
  // A new server certificate of that kind, followed in the chain by the certificate that issued it
  // when that is not the CA; an empty chain when the openssl tool failed.
  PeerIdentity make(Kind kind) const;

 private:
  // Makes "<name>.pem" and its key "<name>.key": a certificate for `subject` with `extensions`,
  // valid from now until `days` later (-1: a day ago, so it has expired), issued by "<issuer>.pem".
  bool issue(const QString& name, const QString& subject, const QByteArray& extensions, const QString& issuer,
             int days = 2) const;

  QTemporaryDir m_directory;
  PeerIdentity m_server;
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

  // Presents the certificates' good server certificate until setIdentity() changes it.
  explicit TlsPeer(const TestCertificates& certificates);
  QString baseUrl() const;
  void setIdentity(PeerIdentity identity) { m_identity = std::move(identity); }
  void setAnswer(Answer answer) { m_answer = std::move(answer); }
  // Every complete request received so far, as it arrived (head and body).
  const QList<QByteArray>& requests() const { return m_requests; }

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  PeerIdentity m_identity;
  Answer m_answer;
  QList<QByteArray> m_requests;
};

// An HTTP/1.1 head with the given status, Content-Type (none when empty) and body length.
QByteArray replyHead(int status, const QByteArray& contentType, qsizetype bodyLength,
                     const QByteArray& extraHeaders = {});

}  // namespace kd::test
