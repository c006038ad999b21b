#pragma once

#include <cstdint>

#include "core/json.h"

namespace kd {

// One page of the change log as the service sent it: its changes (inside the page), the cursor
// to ask from next and whether more pages follow.
struct SyncPage {
  const Json& changes;
  std::int64_t cursor;
  bool hasMore;
};

// Reads the page answered to "/sync/changes?cursor=<sentCursor>". A page that is not an object,
// lacks an array of "changes", an integer "cursor" or a boolean "has_more", or promises more
// without moving its cursor past the one sent (which would ask for the same page forever),
// raises a FormatFailure.
SyncPage readSyncPage(const Json& page, std::int64_t sentCursor);

}  // namespace kd
