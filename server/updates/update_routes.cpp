// The update feed: "/updates/<name>" serves the file of that name directly inside the updates
// folder, as `sign-update` leaves it there.
#include <QDir>
#include <QFileInfo>
#include <stdexcept>

#include "server/http/api_router.h"
#include "server/service/routes.h"
#include "server/updates/feed_files.h"

namespace kd::server {

void addUpdateRoutes(ApiRouter& router, const QString& updatesDir) {
  const QFileInfo folder(updatesDir);
  if (!folder.isDir()) throw std::runtime_error("A pasta de atualizações (--updates) não existe.");
  router.addDownloads(
      QStringLiteral("/updates"),
      [dir = folder.absoluteFilePath()](const QString& name) -> std::optional<ApiRouter::Download> {
        std::optional<QByteArray> bytes = readFeedFile(dir, name);
        if (!bytes) return std::nullopt;
        return ApiRouter::Download{feedContentType(name), std::move(*bytes)};
      });
}

}  // namespace kd::server
