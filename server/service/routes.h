#pragma once

#include <QString>

namespace kd::server {

class ApiRouter;

// Each concern registers its endpoints.
void addSignInRoutes(ApiRouter& router);    // /auth/login, /auth/email/…
void addSessionRoutes(ApiRouter& router);   // /auth/trust, /auth/renew, /auth/logout
void addRecoveryRoutes(ApiRouter& router);  // /auth/recovery/…
void addRecoveryPage(ApiRouter& router);    // the page of recovery links, outside /api/v1
void addApprovalRoutes(ApiRouter& router);  // /auth/approvals…
void addPairingRoutes(ApiRouter& router);   // /pairings…
void addVaultKeyRoutes(ApiRouter& router);  // /vault/keys, /vault/initialize, /vault/password
void addItemRoutes(ApiRouter& router);      // /vault/items…
// /sync/changes, in pages of `pageSize` changes
void addSyncRoutes(ApiRouter& router, int pageSize);
void addDeletionRoutes(ApiRouter& router);  // /me/deletion/…
// /updates/<name>, outside /api/v1: the files of the update feed in `updatesDir`
void addUpdateRoutes(ApiRouter& router, const QString& updatesDir);
// Sharing
void addSharingIdentityRoutes(ApiRouter& router);  // /sharing/identity
void addCollectionRoutes(ApiRouter& router);       // /sharing/collections, …/<id>
void addInvitationRoutes(ApiRouter& router);  // …/<id>/invite, …/invitations/<id>, /sharing/invitations…
void addMemberRoutes(ApiRouter& router);      // …/invitations/<id>/grant, …/<id>/rekey
void addSharedItemRoutes(ApiRouter& router);  // …/<id>/items/<item id>
void addTransferRoutes(ApiRouter& router);    // …/<id>/transfer…

}  // namespace kd::server
