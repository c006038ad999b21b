#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

#include "updater/update_version.h"

namespace kd {

// One release of the update feed: an <item> whose every field was found and well-formed.
struct AppcastItem {
  UpdateVersion version;
  QString title;
  // The release notes, plain text (the <description>; empty when the item has none).
  QString notes;
  // The package: an HTTPS address, its exact length in bytes and its Ed25519 signature.
  QUrl url;
  qint64 length = 0;
  QByteArray signature;
};

// The largest feed read, in bytes.
inline constexpr qint64 kAppcastSizeLimit = qint64{1} << 20;

// Reads the update feed: an RSS 2.0 document whose <channel> lists the releases as <item>s with
// the version and the package's signature in the namespace "https://keldora.com.br/xmlns/updates".
// An item is skipped when its title, version or enclosure is missing or appears twice, the version
// is not an UpdateVersion, the enclosure's address is not HTTPS, its length is not a positive
// decimal without leading zeros, or its signature is not 64 bytes in standard Base64. Raises a
// FormatFailure with a sentence for the person when the feed is longer than kAppcastSizeLimit, is
// not well-formed XML (a document type declaration included) or is not such an RSS document.
std::vector<AppcastItem> parseAppcast(QByteArrayView feed);

// The newest of `items` that is newer than `running`, if there is one.
std::optional<AppcastItem> newestUpdate(const std::vector<AppcastItem>& items, const UpdateVersion& running);

}  // namespace kd
