/*
 * Checks one change-log page before the sync uses it, raising FormatFailure for any shape it
 * cannot follow.
 */
#include "sync_page.h"

#include <optional>

#include "core/failures.h"
#include "core/json_fields.h"

namespace kd {
namespace {

[[noreturn]] void invalidPage() {
  throw FormatFailure(QStringLiteral("O serviço enviou uma página de sincronização inválida."));
}

}  // namespace

SyncPage readSyncPage(const Json& page, std::int64_t sentCursor) {
  if (!page.is_object()) invalidPage();
  const auto changes = page.find("changes");
  const auto hasMore = page.find("has_more");
  const std::optional<std::int64_t> cursor = record::integerField(page, "cursor");
  if (changes == page.end() || !changes->is_array() || hasMore == page.end() || !hasMore->is_boolean() ||
      !cursor)
    invalidPage();
  const bool more = hasMore->get<bool>();
  // Example: sent cursor 40, reply cursor 40 with has_more true, fails. A last page (has_more
  // false) may keep cursor 40.
  if (more && *cursor <= sentCursor) invalidPage();
  // changes refers into page, so page must outlive the returned SyncPage.
  return SyncPage{*changes, *cursor, more};
}

}  // namespace kd
