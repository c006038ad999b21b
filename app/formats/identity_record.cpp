/*
 * Builds the text that an identity record's proof signs, from its "user_id", "box_key" and
 * "sign_key" fields in that order.
 */
#include "formats/identity_record.h"

#include "core/json_fields.h"
#include "formats/domain_strings.h"

namespace kd::identity_record {

std::string message(const Json& record) {
  return domain::identityMessage(record::textField(record, "user_id"), record::textField(record, "box_key"),
                                 record::textField(record, "sign_key"));
}

}  // namespace kd::identity_record
