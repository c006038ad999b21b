#pragma once

#include <QUrl>

#include "core/json.h"

namespace kd {

// The plaintext of every vault item, personal or shared: a JSON object whose known keys have
// fixed types once normalized, and which keeps whatever other keys it holds.
using EntryData = Json;

// The normalized form of an entry, as a new object (the input is left as it is). Keys already
// present keep their position; missing ones are appended in a fixed order; unknown keys are kept.
// Normalizing twice gives the same object. A value that is not an object raises a TypeFailure.
EntryData normalizeEntry(const Json& input);

// The first of an entry's sites that a browser may open: a web address (http or https) with a
// host; a site written without a scheme is taken as https. Any other scheme (javascript:, file:,
// …) is never offered. An empty URL when there is none.
QUrl firstOpenableSite(const Json& entry);

// Every folder an entry belongs to: "folder_id" first when it is set, then the texts of
// "folder_ids" in order, without empty texts, non-texts or repeats.
Json entryFolderIds(const Json& entry);

}  // namespace kd
