/*
 * Reads and writes the JSON marker file "device-access.json", which holds the sign-in e-mail and a
 * "vault_ready" flag, under a directory path cleaned once at construction. Nothing is cached: each
 * read parses the file again, and each write replaces it whole.
 */
#include "storage/device_marker.h"

#include <QDir>
#include <QFile>
#include <utility>

#include "core/failures.h"
#include "core/json.h"
#include "core/local_files.h"

namespace kd {
namespace {

// The marker holds an e-mail address and a flag; anything much larger is not a marker.
constexpr qint64 kMaxFileBytes = qint64{64} * 1024;

}  // namespace

// cleanPath drops a trailing separator, so path() yields one slash: "/data/kd/" becomes
// "/data/kd/device-access.json".
DeviceMarker::DeviceMarker(const QString& directory) : m_directory(QDir::cleanPath(directory)) {}

QString DeviceMarker::path() const {
  return m_directory + QStringLiteral("/device-access.json");
}

bool DeviceMarker::exists() const {
  return QFile::exists(path());
}

DeviceMarkerContent DeviceMarker::read() const {
  keepPrivate(m_directory);
  keepPrivate(path());
  const auto content = readFileUpTo(path(), kMaxFileBytes);
  // An empty result from readFileUpTo is reported as an oversized file, and nothing is parsed.
  if (!content) throw TypeFailure(QStringLiteral("device marker too large"));
  const Json document = parseJson(std::string_view(content->constData(), content->size()));
  if (!document.is_object()) throw TypeFailure(QStringLiteral("device marker is not an object"));
  DeviceMarkerContent marker;
  const auto email = document.find("email");
  if (email != document.end() && email->is_string()) marker.email = toQString(email->get<std::string>());
  const auto vaultReady = document.find("vault_ready");
  // Only a JSON boolean true counts, so a string "true" or the number 1 reads as false.
  marker.vaultReady = vaultReady != document.end() && vaultReady->is_boolean() && vaultReady->get<bool>();
  return marker;
}

void DeviceMarker::write(const DeviceMarkerContent& content) const {
  ensureDirectory(m_directory);
  // Both fields are written every time, so a write replaces anything else the file held.
  const Json document = {{"email", toUtf8(content.email)}, {"vault_ready", content.vaultReady}};
  const std::string text = dumpJson(document);
  writeFileDurably(path(), QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

void DeviceMarker::remove() const {
  removeFileIfPresent(path());
}

}  // namespace kd
