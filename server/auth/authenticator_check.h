#pragma once

#include <QString>

#include "server/auth/accounts.h"

namespace kd::server {

class Request;

// The second factor of a password sign-in, for accounts that have an authenticator: the code of
// the current 30-second step or of the step next to it, each step usable once. A wrong code
// counts as a failed sign-in. Accounts without an authenticator pass.
void checkAuthenticatorCode(Request& request, const Account& account, const QString& code);

}  // namespace kd::server
