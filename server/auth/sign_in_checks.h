#pragma once

#include <QString>

#include "core/json.h"
#include "server/auth/accounts.h"

namespace kd::server {

class Request;

// Checks the e-mail and sign-in password. Repeated failures of one account slow further
// attempts down; an unknown e-mail and a wrong password are refused alike.
Account checkSignInPassword(Request& request, const QString& email, const QString& password);

// Counts a failed sign-in against the account and refuses with `message` (the count is kept).
[[noreturn]] void refuseSignIn(Request& request, const Account& account, const QString& message);

// Forgets the account's failed sign-ins.
void clearSignInFailures(Request& request, const Account& account);

// Issues a sign-in token: {"token", "user": {"id", "email"}}.
Json signInReply(Request& request, const QString& accountId, const QString& deviceName);

// The "device_name" of a body, trimmed, at most 100 characters; a placeholder when blank.
QString deviceNameOf(const Json& body);

}  // namespace kd::server
