#pragma once

#include <QtGlobal>

namespace kd::server::policy {

// Lifetimes and limits chosen by the service (documented in server/README.md).
constexpr qint64 kMinute = qint64{60} * 1000;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;

constexpr qint64 kSignInTokenLife = 1 * kHour;
constexpr qint64 kDeviceTokenLife = 90 * kDay;
constexpr qint64 kDeviceRequestLife = 5 * kMinute;
constexpr qint64 kEmailCodeLife = 10 * kMinute;
constexpr qint64 kRecoveryLinkLife = 30 * kMinute;
constexpr qint64 kRecoveryMailInterval = 1 * kMinute;
constexpr qint64 kIdempotencyLife = 1 * kDay;

constexpr int kEmailCodeAttempts = 5;
// Sign-in failures allowed before each further attempt waits, and the longest wait.
constexpr int kFreeSignInFailures = 5;
constexpr qint64 kFirstSignInDelay = qint64{30} * 1000;
constexpr qint64 kLongestSignInDelay = 15 * kMinute;

// Sharing: people in one collection (members and open invitations together), items in one
// collection, and collections of kind "vault" one account may own.
constexpr int kMaxCollectionPeople = 100;
constexpr int kMaxCollectionItems = 5000;
constexpr int kMaxOwnedVaults = 5;

constexpr qsizetype kMaxBodyBytes = qsizetype{2} * 1024 * 1024;
// Creating a collection and renewing its key carry every item of the collection at once: room for
// the most items a collection may hold, at 8 KiB each.
constexpr qsizetype kMaxCollectionBodyBytes = qsizetype{kMaxCollectionItems} * 8 * 1024;
constexpr int kChangesPageSize = 500;

// The largest file the update feed serves and `sign-update` publishes: each is read whole into
// memory (a package is signed over all its bytes at once).
constexpr qint64 kMaxUpdateFileBytes = qint64{512} * 1024 * 1024;

}  // namespace kd::server::policy
