#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace kd::server {

// The update feed's RSS document: one channel with an item per published version, each naming its
// package (address, size, media type) and the package's Ed25519 signature. The version and the
// signature are in our own namespace, "https://keldora.com.br/xmlns/updates" (prefix "keldora").

struct AppcastItem {
  QString version;  // "MAJOR.MINOR.PATCH+BUILD"
  QString title;
  QString notes;        // plain text, may hold several lines
  QString publishedAt;  // RFC 822 date, as RSS writes it
  QString packageUrl;   // percent-encoded
  qint64 packageBytes = 0;
  QString packageType;
  QString signature;  // Base64 of the 64-byte detached signature
};

// The items of a feed as `writeAppcast` writes it, in their order; std::runtime_error when the
// document is not such a feed or an item lacks its version or package.
std::vector<AppcastItem> readAppcast(const QByteArray& document);

// The whole feed; every text and attribute is escaped by the XML writer.
QByteArray writeAppcast(const std::vector<AppcastItem>& items);

// Replaces the item of the same version, or puts the item first.
void putAppcastItem(std::vector<AppcastItem>& items, AppcastItem item);

// Whether `text` holds only characters an XML 1.0 document may carry.
bool isXmlText(const QString& text);

}  // namespace kd::server
