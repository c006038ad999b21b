#pragma once

#include <QString>
#include <string>

#include "core/json.h"

// What the sharing dialogs show of the sharing records: permissions and a collection's title.
namespace kd::sharing_texts {

// A permission in the list of people: "owner", "edit", anything else reads as view only.
QString memberPermission(const std::string& permission);
// A permission in the invitation lists and forms: "edit", anything else reads as view only.
QString invitationPermission(const std::string& permission);
// The "data"."title" of a collection record; empty when it has none.
QString collectionTitle(const Json& collection);

}  // namespace kd::sharing_texts
