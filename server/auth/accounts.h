#pragma once

#include <QString>
#include <optional>

namespace kd::server {

class Database;

struct Account {
  QString id;
  QString email;
  QString passwordHash;
  QString totpSecret;  // Base32, empty when the account has no authenticator
  qint64 totpLastStep = 0;
  int failedSignIns = 0;
  qint64 signInBlockedUntil = 0;
  qint64 recoveryMailAt = 0;
  QString backupEmail;  // empty when the account has only its sign-in address
};

// E-mail addresses are compared trimmed and in lower case.
QString normalizeEmail(const QString& email);
// A normalized address of at most 254 characters with one "@" and no spaces.
bool isEmailAddress(const QString& normalized);

std::optional<Account> findAccountByEmail(Database& db, const QString& email);
std::optional<Account> findAccount(Database& db, const QString& id);

// Creates an account and returns its id (a lower-case UUID). Refuses, with std::invalid_argument
// carrying a sentence for the operator, an address already in use or input that is not acceptable.
QString createAccount(Database& db, const QString& email, const QString& password, const QString& totpSecret,
                      qint64 now, const QString& backupEmail = {});

// A sign-in password the service accepts: 8 to 1024 characters.
bool isAcceptablePassword(const QString& password);

// "Base32" authenticator secrets: upper-case letters A–Z and digits 2–7, at least 16 of them;
// spaces and "=" padding are dropped. Returns an empty text when the input is not one.
QString normalizeTotpSecret(const QString& secret);

}  // namespace kd::server
