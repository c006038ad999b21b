// Sharing on the reference service: identities, collections with their members, invitations,
// items, rekeys and ownership transfers; their refusals, races, bad input, and what an account
// deletion takes with it.
#include <QtTest>
#include <algorithm>

#include "service_caller.h"
#include "sharing_people.h"
#include "sharing_snapshot.h"

using namespace kd;
using namespace kd::test;

namespace {

// Joins the collections prefix, the id and `rest` with no separator added, so `rest` must start
// with a slash: id "abc" and rest "/invite" give "/sharing/collections/abc/invite", and an empty
// `rest` names the collection itself.
QString collectionPath(const QString& id, const QString& rest = {}) {
  return QStringLiteral("/sharing/collections/") + id + rest;
}

// Expects the record's "id" to be a JSON string and converts it to a QString. It is used both for
// reply bodies and for entries of a detail's "items".
QString idOf(const Json& record) {
  return toQString(record["id"].get<std::string>());
}

// Scans the detail's "members" array in order and returns the first entry whose "user_id" equals
// the UTF-8 form of `userId`. It returns a null Json when nobody matches, which the removal tests
// check with is_null().
Json memberOf(const Json& detail, const QString& userId) {
  for (const Json& member : detail["members"])
    if (member["user_id"] == toUtf8(userId)) return member;
  return nullptr;
}

// Builds the body of a PUT on a collection item. `revision` is the revision the writer last saw,
// so 0 creates an item and 1 edits one still at revision 1. Each call takes a fresh
// testEnvelope(), so the stored envelope shows which write won.
Json itemWrite(qint64 revision, qint64 keyVersion, bool deleted = false) {
  return {{"revision", revision},
          {"key_version", keyVersion},
          {"deleted", deleted},
          {"envelope", testEnvelope()}};
}

// A compact certificate of the shape a client makes, for the collection at `revision`, to `to`.
Json certificate(const QString& collectionId, qint64 revision, const SharingPerson& from,
                 const SharingPerson& to) {
  // The payload names the collection, the revision the offer is made at, and the giving and
  // receiving identities. The offer tests change exactly these fields to get each refusal.
  const Json payload = {{"collection_id", toUtf8(collectionId)},
                        {"revision", revision},
                        {"key_version", 1},
                        {"from", from.identity},
                        {"to", to.identity},
                        {"members", Json::array()}};
  // The payload travels as serialized text, and the signature is copied from testGrant() rather
  // than computed over it. What the offer tests exercise is the service's check of the payload
  // fields.
  return {{"payload", dumpJson(payload)}, {"signature", testGrant()["signature"]}};
}

}  // namespace

// Every slot shares one TestServer started in initTestCase. Each slot makes fresh accounts through
// person(), so no slot or data row depends on another's collections.
class ServerSharingTest : public QObject {
  Q_OBJECT

  // A group of people on the test's service; the first owns a collection of two items that the
  // second edits and the third views.
  struct Circle {
    // Index 0 is the owner, 1 the editor and 2 the viewer. Any further entries are people made by
    // circle()'s `extra` who are never added as members.
    std::vector<std::unique_ptr<SharingPerson>> people;
    // The collection's id, chosen by the test with newUuid() before creation.
    QString id;
    // The two item ids the collection is created with. Rekey bodies and item paths are keyed by
    // them.
    QStringList itemIds;
    SharingPerson& owner() { return *people[0]; }
    SharingPerson& editor() { return *people[1]; }
    SharingPerson& viewer() { return *people[2]; }
    // Fetched again on every call, as the owner, so it reflects the server after each change. Only
    // the body is returned; the status is not checked here.
    Json detail() { return owner().caller->get(collectionPath(id)).body; }
  };

 private:
  // The counter makes every address distinct across slots and data rows of this one server. A null
  // result means the account could not be set up, and every caller QVERIFYs it.
  std::unique_ptr<SharingPerson> person() {
    return addSharingPerson(m_server, QStringLiteral("partilha%1@example.com").arg(++m_accounts));
  }

  // `extra` more people who are not members.
  std::unique_ptr<Circle> circle(const QString& kind = QStringLiteral("folder"), int extra = 0) {
    // Owned by a unique_ptr so a partly built circle is freed when a step fails and nullptr is
    // returned.
    auto made = std::make_unique<Circle>();
    // Three members plus `extra` outsiders: circle("vault", 1) makes four people, the last of them
    // outside the collection.
    for (int i = 0; i < 3 + extra; ++i) {
      made->people.push_back(person());
      // Stops at the first person that could not be made. The caller's QVERIFY(c) then fails the
      // slot instead of it dereferencing a null person later.
      if (!made->people.back()) return nullptr;
    }
    // The id is chosen here so the same value can be used in paths before any reply comes back.
    made->id = newUuid();
    made->itemIds = {newUuid(), newUuid()};
    // The owner creates the collection with both items; any status other than 200 abandons the
    // circle.
    if (made->owner()
            .caller
            ->post(QStringLiteral("/sharing/collections"), newCollection(made->id, kind, made->itemIds))
            .status != 200)
      return nullptr;
    // The editor is added with "edit" permission. An empty result from addMember is treated as
    // failure.
    if (addMember(made->owner(), made->id, made->editor(), QStringLiteral("edit")).isEmpty()) return nullptr;
    // The viewer is added with "view"; this is the member that rekey tests remove.
    if (addMember(made->owner(), made->id, made->viewer(), QStringLiteral("view")).isEmpty()) return nullptr;
    // From here owner, editor and viewer are all members, in that order in `people`.
    return made;
  }

  // A rekey body removing `removed` from the circle with grants for everyone else.
  static Json rekeyBody(Circle& c, const SharingPerson& removed) {
    // Reads the detail now, so the body's revision and items match the server at this moment. Any
    // save made after this call leaves the body stale, which the "saved since" row relies on.
    const Json detail = c.detail();
    // Keyed by user id, so each remaining member gets exactly one grant entry.
    Json grants = Json::object();
    // Every listed member except the removed one gets a grant, the owner included, since the owner
    // appears in "members" with permission "owner".
    for (const Json& member : detail["members"])
      if (member["user_id"] != toUtf8(removed.id)) grants[member["user_id"].get<std::string>()] = testGrant();
    // The revision is copied from the same detail read, making the rekey a compare-and-set on that
    // revision.
    return {{"remove_user_id", toUtf8(removed.id)},
            {"revision", detail["revision"]},
            {"metadata", testEnvelope()},
            {"grants", grants},
            {"items", rekeyedItems(detail)}};
  }

  // One service for every slot; it is started in initTestCase and never restarted.
  TestServer m_server;
  // Grows with each person() call, so email addresses never repeat within a run.
  int m_accounts = 0;

 private slots:
  // Fails the whole test run up front if the service cannot start, with the server's own error
  // text.
  void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorString())); }

  // Shows that members read a member's identity from its current record rather than from a copy
  // kept at join time.
  void aChangedIdentityIsWhatOtherMembersSee() {
    auto c = circle();
    QVERIFY(c);
    // Before renewal, the owner sees the viewer's original sign key, so the later comparisons show
    // a change rather than a coincidence.
    QCOMPARE(memberOf(c->detail(), c->viewer().id)["sign_key"], c->viewer().identity["sign_key"]);
    // A new identity for the same user id, so it is still self-consistent for that account.
    const Json renewed = sharingIdentity(c->viewer().id);
    // Posted by the viewer itself, replacing its identity.
    QCOMPARE(c->viewer().caller->post(QStringLiteral("/sharing/identity"), renewed).status, 200);
    // Read again through the owner's detail, not the viewer's own session.
    const Json member = memberOf(c->detail(), c->viewer().id);
    // All three identity fields must follow the renewal, not only the sign key.
    QCOMPARE(member["box_key"], renewed["box_key"]);
    QCOMPARE(member["sign_key"], renewed["sign_key"]);
    QCOMPARE(member["proof"], renewed["proof"]);
  }

  // Each row names one way to spoil an otherwise valid identity; the slot applies the change by
  // name.
  void identitiesThatAreNotSelfSignedAreRefused_data() {
    // The data column read by QFETCH in the test slot.
    QTest::addColumn<QString>("change");
    // The whole identity is made for a different user, so it is internally consistent but not this
    // account's.
    QTest::newRow("another user's id") << QStringLiteral("user");
    // Only the proof is swapped, taken from an identity made for another id.
    QTest::newRow("proof made for another id") << QStringLiteral("proof");
    // The row names say keys must be exactly 32 bytes; these two rows go one byte short and one
    // byte over.
    QTest::newRow("31-byte box key") << QStringLiteral("short box");
    // One byte over on the sign key, where the row above is one byte short on the box key.
    QTest::newRow("33-byte sign key") << QStringLiteral("long sign");
    // An extra field with no meaning must be refused rather than ignored.
    QTest::newRow("unknown key") << QStringLiteral("extra");
    // The proof field is removed entirely.
    QTest::newRow("missing proof") << QStringLiteral("no proof");
  }

  // Runs once per data row.
  void identitiesThatAreNotSelfSignedAreRefused() {
    // Selects which single change is applied below.
    QFETCH(QString, change);
    // A new account for each row, so no row sees an identity stored by another.
    auto someone = person();
    QVERIFY(someone);
    Json identity = sharingIdentity(someone->id);
    // This replaces the identity wholesale, so its user id and proof are both for a stranger.
    if (change == QLatin1String("user")) identity = sharingIdentity(newUuid());
    if (change == QLatin1String("proof")) identity["proof"] = sharingIdentity(newUuid())["proof"];
    if (change == QLatin1String("short box"))
      identity["box_key"] = QByteArray(31, 'b').toBase64().toStdString();
    if (change == QLatin1String("long sign"))
      identity["sign_key"] = QByteArray(33, 's').toBase64().toStdString();
    if (change == QLatin1String("extra")) identity["note"] = "x";
    if (change == QLatin1String("no proof")) identity.erase("proof");
    // The snapshot is taken before the request, so any row left behind by a refused write makes
    // the final comparison fail.
    const QString before = sharingSnapshot(m_server);
    const ServiceReply refused = someone->caller->post(QStringLiteral("/sharing/identity"), identity);
    // Every row expects 400, whichever field is spoiled.
    QCOMPARE(refused.status, 400);
    // A refusal must carry a readable message, not just a status.
    QVERIFY(!refused.message().isEmpty());
    QCOMPARE(sharingSnapshot(m_server), before);
  }

  // Covers both views of a new collection: the owner's list entry and the collection detail.
  void aCreatedCollectionIsListedWithItsDetail() {
    auto owner = person();
    QVERIFY(owner);
    const QString id = newUuid();
    const QStringList itemIds = {newUuid(), newUuid()};
    // A "vault" collection with two items.
    const Json body = newCollection(id, QStringLiteral("vault"), itemIds);
    // First creation with this id must succeed.
    QCOMPARE(owner->caller->post(QStringLiteral("/sharing/collections"), body).status, 200);
    QVERIFY(sharingSnapshot(m_server).contains(id));  // the snapshot the refusal tests compare sees the rows

    // listed() finds this collection in the owner's list; its fields are compared one by one
    // below.
    const Json record = listed(*owner, id);
    QCOMPARE(record["kind"], "vault");
    // The creator's own permission is reported as "owner".
    QCOMPARE(record["permission"], "owner");
    // A new collection starts at key version 1 and revision 1.
    QCOMPARE(record["key_version"], 1);
    QCOMPARE(record["revision"], 1);
    // The owner's sealed key and signature come back exactly as sent in the creation's grant.
    QCOMPARE(record["sealed_key"], body["grant"]["sealed_key"]);
    QCOMPARE(record["signature"], body["grant"]["signature"]);
    QCOMPARE(record["metadata"], body["metadata"]);
    QCOMPARE(record["owner_id"], toUtf8(owner->id));
    QCOMPARE(record["owner_email"], toUtf8(owner->email));
    QCOMPARE(record["owner_sign_key"], owner->identity["sign_key"]);
    QCOMPARE(record["owner_proof"], owner->identity["proof"]);
    // Empty because the collection has never changed owner.
    QCOMPARE(record["ownership_chain"], Json::array());

    // The detail is read separately from the list, so both views are checked.
    const Json detail = owner->caller->get(collectionPath(id)).body;
    // The owner is the only member at first.
    QCOMPARE(detail["members"].size(), 1u);
    QCOMPARE(detail["members"][0]["permission"], "owner");
    QCOMPARE(detail["invitations"], Json::array());
    QVERIFY(detail["transfer"].is_null());
    // Both items from the creation body are present, each at revision 1 and key version 1, none
    // deleted.
    QCOMPARE(detail["items"].size(), 2u);
    for (const Json& item : detail["items"]) {
      QCOMPARE(item["revision"], 1);
      QCOMPARE(item["key_version"], 1);
      QCOMPARE(item["deleted"], false);
    }
    // Same id again after a successful creation is a conflict.
    QCOMPARE(owner->caller->post(QStringLiteral("/sharing/collections"), body).status, 409);  // same id again
  }

  // The personal items named in "source_deletions" are archived only together with the creation.
  void creatingMovesPersonalItemsInOneTransaction() {
    // A personal vault is set up first so there is a personal item to move.
    auto owner = person();
    QVERIFY(owner);
    const QString keyId = newUuid();
    // testKeyring(2, keyId) initializes the vault under `keyId`, which the personal item then
    // names.
    QCOMPARE(owner->caller->post(QStringLiteral("/vault/initialize"), testKeyring(2, keyId)).status, 200);
    const QString personal = newUuid();
    const Json created = {{"id", toUtf8(personal)},
                          {"key_id", toUtf8(keyId)},
                          {"envelope", testEnvelope()},
                          {"deleted", false}};
    // The personal item now exists at revision 1.
    QCOMPARE(owner->caller->post(QStringLiteral("/vault/items"), created).status, 200);

    // The deletion below claims revision 2 while the item is at 1, so the creation must fail as a
    // whole.
    Json stale = newCollection(newUuid(), QStringLiteral("item"), {personal});
    stale["source_deletions"] =
        Json::array({{{"id", toUtf8(personal)}, {"revision", 2}, {"envelope", testEnvelope()}}});
    const QString before = sharingSnapshot(m_server);
    // 409, and the snapshot match shows the collection was not created either.
    QCOMPARE(owner->caller->post(QStringLiteral("/sharing/collections"), stale).status, 409);
    QCOMPARE(sharingSnapshot(m_server), before);

    const QString id = newUuid();
    Json body = newCollection(id, QStringLiteral("item"), {personal});
    body["source_deletions"] =
        Json::array({{{"id", toUtf8(personal)}, {"revision", 1}, {"envelope", testEnvelope()}}});
    QCOMPARE(owner->caller->post(QStringLiteral("/sharing/collections"), body).status, 200);
    // The first change of this account's personal log, taken to be the moved item.
    const Json change = owner->caller->get(QStringLiteral("/sync/changes")).body["changes"][0];
    // The archive is a new revision of the personal item, 1 becoming 2, marked deleted.
    QCOMPARE(change["revision"], 2);
    QCOMPARE(change["deleted"], true);
    QCOMPARE(change["key_id"], toUtf8(keyId));
    // The archived copy stores the envelope the client supplied in "source_deletions".
    QCOMPARE(change["envelope"], body["source_deletions"][0]["envelope"]);
    // The collection was created in the same request.
    QVERIFY(!listed(*owner, id).is_null());
  }

  // One account owns at most five shared vaults; one collection holds at most 100 people.
  void collectionsAndPeopleHaveLimits() {
    // A fresh account, so no earlier slot's vaults count against the limit.
    auto owner = person();
    QVERIFY(owner);
    // Five vaults are allowed.
    for (int i = 0; i < 5; ++i)
      QCOMPARE(owner->caller
                   ->post(QStringLiteral("/sharing/collections"),
                          newCollection(newUuid(), QStringLiteral("vault")))
                   .status,
               200);
    // The sixth vault is refused with 409.
    QCOMPARE(
        owner->caller
            ->post(QStringLiteral("/sharing/collections"), newCollection(newUuid(), QStringLiteral("vault")))
            .status,
        409);
    // A folder, created after the vault limit is reached.
    const QString id = newUuid();
    // Succeeds, so the vault limit does not block this folder.
    QCOMPARE(owner->caller->post(QStringLiteral("/sharing/collections"), newCollection(id)).status, 200);
    // Each n gives a distinct invitee address with view permission.
    const auto invite = [&](int n) {
      return owner->caller
          ->post(
              collectionPath(id, QStringLiteral("/invite")),
              {{"email", toUtf8(QStringLiteral("convidado%1@example.com").arg(n))}, {"permission", "view"}})
          .status;
    };
    // 99 invites plus the owner make 100 people.
    for (int n = 1; n < 100; ++n) QCOMPARE(invite(n), 200);  // the owner is the first of the 100
    // The 101st person would go over the limit and is refused.
    QCOMPARE(invite(100), 409);
  }

  // A single creation request carrying many items.
  void aWholeCollectionMayExceedAnOrdinaryBody() {
    auto owner = person();
    QVERIFY(owner);
    // 1,500 items of about 2 KiB: over 4 MiB in one creation, as a realistic folder takes.
    Json body = newCollection(newUuid());
    // Each item gets its own id and a 2048-sized test envelope.
    for (int i = 0; i < 1500; ++i)
      body["items"].push_back({{"id", toUtf8(newUuid())}, {"envelope", testEnvelope(2048)}});
    // Guards the premise: if the body were not over 4 MiB, a 200 below would prove nothing.
    QVERIFY(dumpJson(body).size() > std::size_t{4} * 1024 * 1024);
    // The oversized creation is still accepted.
    QCOMPARE(owner->caller->post(QStringLiteral("/sharing/collections"), body).status, 200);
  }

  // A rename must name the current revision and the current key version.
  void renameIsCompareAndSetOnTheRevision() {
    auto c = circle();
    QVERIFY(c);
    // The revision before the rename, used as the compare-and-set value.
    const qint64 revision = c->detail()["revision"].get<qint64>();
    const Json rename = {{"revision", revision}, {"key_version", 1}, {"metadata", testEnvelope()}};
    // The owner renames with a fresh metadata envelope.
    const ServiceReply renamed = c->owner().caller->put(collectionPath(c->id), rename);
    QCOMPARE(renamed.status, 200);
    // A successful rename bumps the revision by exactly one.
    QCOMPARE(renamed.body["revision"], revision + 1);
    QCOMPARE(c->detail()["metadata"], rename["metadata"]);
    // Members see the new metadata too, here the viewer through its list.
    QCOMPARE(listed(c->viewer(), c->id)["metadata"], rename["metadata"]);

    // A copy whose revision is now one behind.
    Json again = rename;
    // New metadata, so a wrongly accepted write would show up in the final check.
    again["metadata"] = testEnvelope();
    // Stale revision is refused.
    QCOMPARE(c->owner().caller->put(collectionPath(c->id), again).status, 409);  // stale revision
    // Revision now current, but key version 2 does not exist yet while the collection is at 1.
    again["revision"] = revision + 1;
    again["key_version"] = 2;
    // Key version not current is refused.
    QCOMPARE(c->owner().caller->put(collectionPath(c->id), again).status, 409);  // key version not current
    // Neither refused write changed the stored metadata.
    QCOMPARE(c->detail()["metadata"], rename["metadata"]);
  }

  // An invitation moves from pending to accepted and ends when the owner sends a grant.
  void anInvitationIsAcceptedThenGranted() {
    auto owner = person();
    auto invitee = person();
    QVERIFY(owner && invitee);
    const QString id = newUuid();
    QCOMPARE(owner->caller->post(QStringLiteral("/sharing/collections"), newCollection(id)).status, 200);
    // The address is upper-cased, yet 484 expects the invitation under the invitee's own spelling,
    // so addresses are matched without regard to case.
    const Json invite = {{"email", toUtf8(invitee->email.toUpper())}, {"permission", "edit"}};
    const ServiceReply invited = owner->caller->post(collectionPath(id, QStringLiteral("/invite")), invite);
    QCOMPARE(invited.status, 200);
    const QString invitationId = idOf(invited.body);
    // A second pending invitation for the same address is refused.
    QCOMPARE(owner->caller->post(collectionPath(id, QStringLiteral("/invite")), invite).status, 409);

    // The owner's view of sent invitations.
    Json sent = owner->caller->get(collectionPath(id)).body["invitations"];
    QCOMPARE(sent.size(), 1u);
    QCOMPARE(sent[0]["email"], toUtf8(invitee->email));
    QCOMPARE(sent[0]["state"], "pending");
    QVERIFY(sent[0]["accepted_by"].is_null());
    // The invitee's view shows the owner's sign key, so the invitee can check who invited.
    Json received = invitee->caller->get(QStringLiteral("/sharing/invitations")).body["invitations"];
    QCOMPARE(received.size(), 1u);
    QCOMPARE(received[0]["id"], toUtf8(invitationId));
    QCOMPARE(received[0]["owner_email"], toUtf8(owner->email));
    QCOMPARE(received[0]["owner_id"], toUtf8(owner->id));
    QCOMPARE(received[0]["permission"], "edit");
    QCOMPARE(received[0]["state"], "pending");
    QCOMPARE(received[0]["sign_key"], owner->identity["sign_key"]);

    const QString grantPath = collectionPath(id, QStringLiteral("/invitations/%1/grant").arg(invitationId));
    // No grant while the invitation is still pending.
    QCOMPARE(owner->caller->post(grantPath, grantBody(1)).status, 409);  // not accepted yet
    const QString respond = QStringLiteral("/sharing/invitations/%1/respond").arg(invitationId);
    // The invitee accepts.
    QCOMPARE(invitee->caller->post(respond, {{"accept", true}}).status, 200);
    // Accepting twice is refused.
    QCOMPARE(invitee->caller->post(respond, {{"accept", true}}).status, 409);
    sent = owner->caller->get(collectionPath(id)).body["invitations"];
    QCOMPARE(sent[0]["state"], "accepted");
    QCOMPARE(sent[0]["accepted_by"], toUtf8(invitee->id));
    // After acceptance the owner sees the invitee's box key and proof, which the owner needs to
    // seal a grant.
    QCOMPARE(sent[0]["box_key"], invitee->identity["box_key"]);
    QCOMPARE(sent[0]["proof"], invitee->identity["proof"]);
    // Accepted but not yet granted: the invitee does not list the collection.
    QVERIFY(listed(*invitee, id).is_null());

    // grantBody(1) names key version 1, the collection's current version.
    const Json grant = grantBody(1);
    // Now that the invitation is accepted, the grant succeeds.
    QCOMPARE(owner->caller->post(grantPath, grant).status, 200);
    // The invitee now lists the collection with the permission from the invitation and the sealed
    // key from the grant.
    const Json record = listed(*invitee, id);
    QCOMPARE(record["permission"], "edit");
    QCOMPARE(record["sealed_key"], grant["sealed_key"]);
    QCOMPARE(record["signature"], grant["signature"]);
    // The grant ends the invitation on both sides.
    QCOMPARE(owner->caller->get(collectionPath(id)).body["invitations"], Json::array());
    QCOMPARE(invitee->caller->get(QStringLiteral("/sharing/invitations")).body["invitations"], Json::array());
    // Inviting someone who is already a member is refused.
    QCOMPARE(owner->caller->post(collectionPath(id, QStringLiteral("/invite")), invite).status,
             409);  // a member
  }

  // Both ways an invitation can end before acceptance: cancelled by the owner or declined by the
  // invitee.
  void cancelledAndDeclinedInvitationsEnd() {
    auto owner = person();
    auto first = person();
    auto second = person();
    QVERIFY(owner && first && second);
    const QString id = newUuid();
    QCOMPARE(owner->caller->post(QStringLiteral("/sharing/collections"), newCollection(id)).status, 200);
    // Invites `who` with view permission and returns the invitation id.
    const auto inviteOf = [&](const SharingPerson& who) {
      return idOf(owner->caller
                      ->post(collectionPath(id, QStringLiteral("/invite")),
                             {{"email", toUtf8(who.email)}, {"permission", "view"}})
                      .body);
    };
    const QString cancelled = inviteOf(*first);
    const QString declined = inviteOf(*second);
    // The owner cancels by DELETE on the invitation under the collection.
    const QString cancelPath = collectionPath(id, QStringLiteral("/invitations/") + cancelled);
    QCOMPARE(owner->caller->call("DELETE", cancelPath).status, 200);
    // A second cancel finds nothing.
    QCOMPARE(owner->caller->call("DELETE", cancelPath).status, 404);
    // A cancelled invitation can no longer be answered.
    QCOMPARE(first->caller
                 ->post(QStringLiteral("/sharing/invitations/%1/respond").arg(cancelled), {{"accept", true}})
                 .status,
             404);
    // Declining returns 200 like accepting.
    QCOMPARE(second->caller
                 ->post(QStringLiteral("/sharing/invitations/%1/respond").arg(declined), {{"accept", false}})
                 .status,
             200);
    // Neither ended invitation remains listed.
    QCOMPARE(owner->caller->get(collectionPath(id)).body["invitations"], Json::array());
  }

  // Editors and the owner save items; viewers cannot; every save names the last revision and the
  // current key version.
  void itemsAreSavedByEditorsUnderTheCurrentKeyVersion() {
    auto c = circle();
    QVERIFY(c);
    const QString itemId = newUuid();
    const QString path = collectionPath(c->id, QStringLiteral("/items/") + itemId);
    // Revision 0 creates the item at revision 1.
    const ServiceReply created = c->editor().caller->put(path, itemWrite(0, 1));
    QCOMPARE(created.status, 200);
    QCOMPARE(created.body["revision"], 1);
    // The owner marks the item deleted; deletion is a write like any other.
    const Json edit = itemWrite(1, 1, true);
    // 1 becomes 2.
    QCOMPARE(c->owner().caller->put(path, edit).body["revision"], 2);
    // Revision 1 is now stale.
    QCOMPARE(c->editor().caller->put(path, itemWrite(1, 1)).status, 409);  // stale revision
    // Revision is current, but key version 2 does not exist yet.
    QCOMPARE(c->editor().caller->put(path, itemWrite(2, 2)).status, 409);  // not the current key version
    // Permission is checked even with otherwise valid values.
    QCOMPARE(c->viewer().caller->put(path, itemWrite(2, 1)).status, 403);
    const QString fresh = collectionPath(c->id, QStringLiteral("/items/") + newUuid());
    // An unknown item id with revision 1 is refused, since creation needs 0.
    QCOMPARE(c->editor().caller->put(fresh, itemWrite(1, 1)).status, 409);  // a new item starts from 0

    // The viewer can read the items it cannot write.
    const Json items = c->viewer().caller->get(collectionPath(c->id)).body["items"];
    const auto stored =
        std::find_if(items.begin(), items.end(), [&](const Json& item) { return idOf(item) == itemId; });
    QVERIFY(stored != items.end());
    // The stored item is the owner's deleting edit at revision 2.
    QCOMPARE((*stored)["revision"], 2);
    QCOMPARE((*stored)["deleted"], true);
    QCOMPARE((*stored)["envelope"], edit["envelope"]);
  }

  // Removing a member re-encrypts the collection under a new key version.
  void aRekeyRemovesTheMemberAndRenewsEverything() {
    auto c = circle();
    QVERIFY(c);
    // A body that removes the viewer.
    const Json body = rekeyBody(*c, c->viewer());
    const ServiceReply rekeyed =
        c->owner().caller->post(collectionPath(c->id, QStringLiteral("/rekey")), body);
    QCOMPARE(rekeyed.status, 200);
    // Key version goes from 1 to 2.
    QCOMPARE(rekeyed.body["key_version"], 2);

    const Json detail = c->detail();
    QCOMPARE(detail["key_version"], 2);
    // The collection revision goes up by one from the value the body named.
    QCOMPARE(detail["revision"], body["revision"].get<qint64>() + 1);
    QCOMPARE(detail["metadata"], body["metadata"]);
    // Owner and editor remain.
    QCOMPARE(detail["members"].size(), 2u);
    QVERIFY(memberOf(detail, c->viewer().id).is_null());
    for (const Json& item : detail["items"]) {
      QCOMPARE(item["key_version"], 2);
      // Each item was at revision 1 and the rekey rewrote it once.
      QCOMPARE(item["revision"], 2);
      // Each item's envelope is the one the rekey body supplied for that id.
      QCOMPARE(item["envelope"], body["items"][item["id"].get<std::string>()]["envelope"]);
    }
    const Json editorRecord = listed(c->editor(), c->id);
    // The editor's list entry now carries the sealed key from its new grant.
    QCOMPARE(editorRecord["sealed_key"], body["grants"][toUtf8(c->editor().id)]["sealed_key"]);
    QCOMPARE(editorRecord["key_version"], 2);

    // The removed member reads nothing and writes nothing; a save under the old version is refused.
    QVERIFY(listed(c->viewer(), c->id).is_null());
    // The removed member gets 404 rather than 403, as if the collection did not exist.
    QCOMPARE(c->viewer().caller->get(collectionPath(c->id)).status, 404);
    const QString itemPath = collectionPath(c->id, QStringLiteral("/items/") + c->itemIds[0]);
    // The removed member's write is also 404.
    QCOMPARE(c->viewer().caller->put(itemPath, itemWrite(2, 2)).status, 404);
    // The editor's save under the old key version 1 is refused.
    QCOMPARE(c->editor().caller->put(itemPath, itemWrite(2, 1)).status, 409);
    // The same save under key version 2 is stored.
    QCOMPARE(c->editor().caller->put(itemPath, itemWrite(2, 2)).status, 200);
  }

  // Each row spoils one aspect of a valid rekey body and names the status expected.
  void refusedRekeysChangeNothing_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("status");
    QTest::newRow("a remaining member left out") << QStringLiteral("drop editor grant") << 409;
    QTest::newRow("a grant for the removed member") << QStringLiteral("grant removed") << 409;
    QTest::newRow("an item left out") << QStringLiteral("drop item") << 409;
    QTest::newRow("an unknown item") << QStringLiteral("extra item") << 409;
    QTest::newRow("an item saved since it was read") << QStringLiteral("saved since") << 409;
    QTest::newRow("stale revision") << QStringLiteral("stale") << 409;
    // Removing the owner is rejected as bad input (400) rather than as a conflict.
    QTest::newRow("removing the owner") << QStringLiteral("remove owner") << 400;
    QTest::newRow("removing someone who is no member") << QStringLiteral("remove outsider") << 409;
    QTest::newRow("an item that is not an envelope") << QStringLiteral("bad envelope") << 400;
    QTest::newRow("an item as a bare envelope") << QStringLiteral("bare envelope") << 400;
  }

  // Every row expects the whole rekey to be refused with the snapshot unchanged.
  void refusedRekeysChangeNothing() {
    QFETCH(QString, change);
    QFETCH(int, status);
    auto c = circle();
    QVERIFY(c);
    // The body is built before any mutation, so the "saved since" row leaves its item revision
    // stale.
    Json body = rekeyBody(*c, c->viewer());
    // Item keys in the rekey body are UTF-8 item ids.
    const std::string firstItem = toUtf8(c->itemIds[0]);
    const QString firstItemPath = collectionPath(c->id, QStringLiteral("/items/") + c->itemIds[0]);
    // The editor's grant is removed.
    if (change == QLatin1String("drop editor grant")) body["grants"].erase(toUtf8(c->editor().id));
    // A grant is given to the member being removed.
    if (change == QLatin1String("grant removed")) body["grants"][toUtf8(c->viewer().id)] = testGrant();
    // The first item is left out of the body.
    if (change == QLatin1String("drop item")) body["items"].erase(firstItem);
    if (change == QLatin1String("extra item"))
      body["items"][toUtf8(newUuid())] = {{"revision", 1}, {"envelope", testEnvelope()}};
    if (change == QLatin1String("saved since"))  // an editor's save the refusal must keep
      QCOMPARE(c->editor().caller->put(firstItemPath, itemWrite(1, 1)).status, 200);
    // One behind the revision the body was read at.
    if (change == QLatin1String("stale")) body["revision"] = body["revision"].get<qint64>() - 1;
    // Names the owner as the member to remove.
    if (change == QLatin1String("remove owner")) body["remove_user_id"] = toUtf8(c->owner().id);
    // Names a random user who is not a member.
    if (change == QLatin1String("remove outsider")) body["remove_user_id"] = toUtf8(newUuid());
    // Removes the "nonce" field from the first item's envelope.
    if (change == QLatin1String("bad envelope")) body["items"][firstItem]["envelope"].erase("nonce");
    // Replaces the item's wrapper with an envelope alone, losing its revision field.
    if (change == QLatin1String("bare envelope")) body["items"][firstItem] = testEnvelope();
    // Taken after the "saved since" save, so that save stays part of the expected state.
    const QString before = sharingSnapshot(m_server);
    const ServiceReply refused =
        c->owner().caller->post(collectionPath(c->id, QStringLiteral("/rekey")), body);
    QCOMPARE(refused.status, status);
    QVERIFY(!refused.message().isEmpty());
    QCOMPARE(sharingSnapshot(m_server), before);
  }

  // An offer to the editor, then acceptance with fresh grants, makes the editor the owner.
  void anAcceptedTransferMakesTheNewOwner() {
    auto c = circle(QStringLiteral("vault"));
    QVERIFY(c);
    // The revision the certificate is made at and the acceptance must repeat.
    const qint64 revision = c->detail()["revision"].get<qint64>();
    const QString transferPath = collectionPath(c->id, QStringLiteral("/transfer"));
    const Json offer = {{"certificate", certificate(c->id, revision, c->owner(), c->editor())}};
    QCOMPARE(c->owner().caller->post(transferPath, offer).status, 200);
    // Any member, here the viewer, can see the pending transfer.
    const Json transfer = c->viewer().caller->get(collectionPath(c->id)).body["transfer"];
    QCOMPARE(transfer["to_user_id"], toUtf8(c->editor().id));
    QCOMPARE(transfer["certificate"], offer["certificate"]);

    const QString acceptPath = transferPath + QStringLiteral("/accept");
    Json grants = Json::object();
    // Grants for all three people, including the outgoing owner.
    for (const auto* member : {&c->owner(), &c->editor(), &c->viewer()})
      grants[toUtf8(member->id)] = testGrant();
    const Json accept = {{"revision", revision}, {"grants", grants}};
    // Only the proposed owner may accept.
    QCOMPARE(c->viewer().caller->post(acceptPath, accept).status, 403);
    Json stale = accept;
    stale["revision"] = revision - 1;
    // A revision behind the offer's is refused.
    QCOMPARE(c->editor().caller->post(acceptPath, stale).status, 409);
    Json missing = accept;
    missing["grants"].erase(toUtf8(c->viewer().id));
    // Acceptance without a grant for every member is refused.
    QCOMPARE(c->editor().caller->post(acceptPath, missing).status, 409);
    // The editor accepts with the full, current body.
    QCOMPARE(c->editor().caller->post(acceptPath, accept).status, 200);

    const Json detail = c->editor().caller->get(collectionPath(c->id)).body;
    QCOMPARE(detail["owner_id"], toUtf8(c->editor().id));
    QCOMPARE(detail["permission"], "owner");
    // The transfer keeps key version 1; only grants are renewed.
    QCOMPARE(detail["key_version"], 1);
    // The old owner stays as an editor, and the viewer keeps view.
    QCOMPARE(memberOf(detail, c->owner().id)["permission"], "edit");
    QCOMPARE(memberOf(detail, c->viewer().id)["permission"], "view");
    // The accepted certificate is appended to the ownership chain.
    QCOMPARE(detail["ownership_chain"], Json::array({offer["certificate"]}));
    QVERIFY(detail["transfer"].is_null());
    // The viewer's list entry now holds the grant the new owner sent.
    QCOMPARE(listed(c->viewer(), c->id)["sealed_key"], grants[toUtf8(c->viewer().id)]["sealed_key"]);
    const Json rename = {{"revision", detail["revision"]}, {"key_version", 1}, {"metadata", testEnvelope()}};
    // The old owner may no longer rename.
    QCOMPARE(c->owner().caller->put(collectionPath(c->id), rename).status, 403);
    // The new owner may, at the current revision.
    QCOMPARE(c->editor().caller->put(collectionPath(c->id), rename).status, 200);
  }

  // Offers are refused unless they name this collection, its current revision and a member other
  // than the owner; pending offers can be cancelled.
  void transferOffersAreCheckedAndCanBeCancelled() {
    auto c = circle(QStringLiteral("vault"), 1);
    QVERIFY(c);
    // The fourth person made by circle(…, 1) is not a member.
    SharingPerson& outsider = *c->people[3];
    const qint64 revision = c->detail()["revision"].get<qint64>();
    const QString transferPath = collectionPath(c->id, QStringLiteral("/transfer"));
    const auto offer = [&](const QString& collectionId, qint64 atRevision, const SharingPerson& to) {
      return c->owner().caller->post(
          transferPath, {{"certificate", certificate(collectionId, atRevision, c->owner(), to)}});
    };
    // The certificate names an older revision.
    QCOMPARE(offer(c->id, revision - 1, c->editor()).status, 409);
    // The certificate names another collection, refused as bad input.
    QCOMPARE(offer(newUuid(), revision, c->editor()).status, 400);
    // The recipient is not a member.
    QCOMPARE(offer(c->id, revision, outsider).status, 409);
    // The owner offers to itself.
    QCOMPARE(offer(c->id, revision, c->owner()).status, 409);
    // None of the refused offers left a pending transfer.
    QVERIFY(c->detail()["transfer"].is_null());

    QCOMPARE(offer(c->id, revision, c->editor()).status, 200);
    // A member who is neither party may not cancel.
    QCOMPARE(c->viewer().caller->call("DELETE", transferPath).status, 403);
    QCOMPARE(c->editor().caller->call("DELETE", transferPath).status, 200);  // the proposed owner declines
    QVERIFY(c->detail()["transfer"].is_null());
    // Nothing is pending any more, so cancelling again finds nothing.
    QCOMPARE(c->owner().caller->call("DELETE", transferPath).status, 404);
  }

  // The leaving account is the circle's editor and also the owner of a second collection.
  void deletingAnAccountDeletesItsCollectionsAndEndsItsMemberships() {
    auto c = circle();
    QVERIFY(c);
    SharingPerson& leaving = c->editor();
    const QString ownedId = newUuid();
    // The leaving account creates its own folder with one item.
    QCOMPARE(leaving.caller
                 ->post(QStringLiteral("/sharing/collections"),
                        newCollection(ownedId, QStringLiteral("folder"), {newUuid()}))
                 .status,
             200);
    // The circle's owner joins the leaving account's folder, so its removal can be observed from
    // another account.
    QVERIFY(!addMember(leaving, ownedId, c->owner(), QStringLiteral("view")).isEmpty());

    // Deletion is a two-step flow: start issues a challenge.
    const ServiceReply started = leaving.caller->post(QStringLiteral("/me/deletion/start"), Json::object());
    QCOMPARE(started.status, 200);
    // The code is taken from the test server for this address and purpose, so no mailbox is
    // needed.
    const Json confirm = {
        {"challenge_id", started.body["challenge_id"]},
        {"code", toUtf8(m_server.latestCode(leaving.email, QStringLiteral("account-deletion")))},
        {"confirmation", "EXCLUIR"}};
    // Confirmation completes the deletion.
    QCOMPARE(leaving.caller->post(QStringLiteral("/me/deletion/confirm"), confirm).status, 200);

    // The owned folder is gone from its member's list and detail.
    QVERIFY(listed(c->owner(), ownedId).is_null());
    QCOMPARE(c->owner().caller->get(collectionPath(ownedId)).status, 404);
    const Json detail = c->detail();
    // The deleted account no longer appears among the circle's members.
    QCOMPARE(detail["members"].size(), 2u);
    QVERIFY(memberOf(detail, leaving.id).is_null());
    const QString snapshot = sharingSnapshot(m_server);
    // No row in the snapshot still names the deleted folder or the deleted user.
    QVERIFY(!snapshot.contains(ownedId));
    QVERIFY(!snapshot.contains(leaving.id));
  }

  // Two concurrent renames at one revision: exactly one 200 and one 409.
  void twoRenamesWithTheSameRevisionOneWins() {
    auto c = circle();
    QVERIFY(c);
    const qint64 revision = c->detail()["revision"].get<qint64>();
    // Each call builds its own body with a fresh envelope, so the stored metadata shows which call
    // won.
    const auto rename = [&] {
      return SentCall{c->owner().caller.get(), "PUT", collectionPath(c->id),
                      Json{{"revision", revision}, {"key_version", 1}, {"metadata", testEnvelope()}}};
    };
    const std::vector<SentCall> calls = {rename(), rename()};
    // callTogether sends both requests at once and returns replies in call order.
    const std::vector<ServiceReply> replies = ServiceCaller::callTogether(calls);
    QCOMPARE(
        std::count_if(replies.begin(), replies.end(), [](const ServiceReply& r) { return r.status == 200; }),
        1);
    QCOMPARE(
        std::count_if(replies.begin(), replies.end(), [](const ServiceReply& r) { return r.status == 409; }),
        1);
    const Json detail = c->detail();
    // Replies match calls by index, so the 200 reply's index names the winning body.
    const std::size_t winner = replies[0].status == 200 ? 0 : 1;
    // Only one rename took effect, so the revision rose by exactly one.
    QCOMPARE(detail["revision"], revision + 1);
    // The stored metadata is the winner's, and the loser left no trace.
    QCOMPARE(detail["metadata"], (*calls[winner].body)["metadata"]);
  }

  // A save racing a rekey: whichever the service takes first is stored and the other refused, so
  // no item is left under the old key version and no save is replaced by the rekey's older copy.
  void aSaveRacingARekeyOneWinsAndNothingIsLost() {
    // Both racing requests target the collection's first item.
    auto c = circle();
    QVERIFY(c);
    // Built before the race, from the item at revision 1.
    const Json rekey = rekeyBody(*c, c->viewer());
    // A save from revision 1 under key version 1, the item's state before any rekey.
    const Json save = itemWrite(1, 1);
    const std::vector<SentCall> calls = {
        {c->owner().caller.get(), "POST", collectionPath(c->id, QStringLiteral("/rekey")), rekey},
        {c->editor().caller.get(), "PUT", collectionPath(c->id, QStringLiteral("/items/") + c->itemIds[0]),
         save}};
    const std::vector<ServiceReply> replies = ServiceCaller::callTogether(calls);
    // If the rekey won, the save names stale key version 1; if the save won, the rekey's copy of
    // the item is stale. Either way the other gets 409.
    const bool rekeyFirst = replies[0].status == 200;
    QCOMPARE(replies[rekeyFirst ? 1 : 0].status, 409);
    QCOMPARE(replies[rekeyFirst ? 0 : 1].status, 200);
    const Json detail = c->detail();
    // The key version shows which request the service took first.
    QCOMPARE(detail["key_version"], rekeyFirst ? 2 : 1);
    // The detail holds exactly two items; this picks the raced one by id.
    const Json& saved = idOf(detail["items"][0]) == c->itemIds[0] ? detail["items"][0] : detail["items"][1];
    // Either winner wrote the item once, from 1 to 2.
    QCOMPARE(saved["revision"], 2);
    QCOMPARE(saved["key_version"], detail["key_version"]);
    // The stored envelope is the winner's copy.
    QCOMPARE(saved["envelope"],
             rekeyFirst ? rekey["items"][toUtf8(c->itemIds[0])]["envelope"] : save["envelope"]);
    // Logs the order the service took.
    qInfo("the %s came first", rekeyFirst ? "rekey" : "item save");
  }

  // A grant names the key version it was made for: one made before another device's rekey seals
  // a key nobody uses any more and is refused; made again for the current version it is stored.
  void grantsNameTheKeyVersionTheyWereMadeFor_data() {
    // The row's label; the slot applies the change by name.
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("status");
    // A grant for key version 1 after the rekey to version 2.
    QTest::newRow("made before a rekey") << QStringLiteral("stale") << 409;
    // The field is removed.
    QTest::newRow("no key version") << QStringLiteral("missing") << 400;
    // The number is sent as a string.
    QTest::newRow("key version as text") << QStringLiteral("text") << 400;
  }

  // Runs once per row on a new circle with one outsider.
  void grantsNameTheKeyVersionTheyWereMadeFor() {
    QFETCH(QString, change);
    QFETCH(int, status);
    // circle(…, 1) adds the outsider as people[3].
    auto c = circle(QStringLiteral("folder"), 1);
    QVERIFY(c);
    SharingPerson& invitee = *c->people[3];
    // The outsider is invited and has accepted, but has no grant yet.
    const QString invitationId = acceptedInvitation(c->owner(), c->id, invitee, QStringLiteral("view"));
    QVERIFY(!invitationId.isEmpty());
    // The rekey moves the collection to key version 2 while the invitation waits.
    QCOMPARE(c->owner()
                 .caller->post(collectionPath(c->id, QStringLiteral("/rekey")), rekeyBody(*c, c->viewer()))
                 .status,
             200);
    // Names version 1 unless the row changes the field.
    Json grant = grantBody(1);
    if (change == QLatin1String("missing")) grant.erase("key_version");
    if (change == QLatin1String("text")) grant["key_version"] = "2";
    const QString grantPath =
        collectionPath(c->id, QStringLiteral("/invitations/%1/grant").arg(invitationId));
    // Snapshot taken just before the refused grant.
    const QString before = sharingSnapshot(m_server);
    const ServiceReply refused = c->owner().caller->post(grantPath, grant);
    QCOMPARE(refused.status, status);
    QVERIFY(!refused.message().isEmpty());
    QCOMPARE(sharingSnapshot(m_server), before);

    // A grant for version 2 is accepted afterwards, so the refusal left the invitation usable.
    const Json current = grantBody(2);
    QCOMPARE(c->owner().caller->post(grantPath, current).status, 200);
    const Json record = listed(invitee, c->id);
    // The invitee's record carries the new key version and the sealed key just sent.
    QCOMPARE(record["key_version"], 2);
    QCOMPARE(record["sealed_key"], current["sealed_key"]);
  }

  // Input the service cannot take: refused with 4xx and a message, nothing stored, service up.
  void badInputIsRefused_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    // A valid creation template. The slot fills {new}, {env}, {grant} and the other placeholders,
    // so each row changes one thing.
    const QByteArray validCreate =
        R"({"id":"{new}","kind":"folder","metadata":{env},"grant":{grant},"items":[],"source_deletions":[]})";
    QTest::newRow("malformed JSON") << QByteArray("POST") << QStringLiteral("") << QByteArray(R"({"id": )")
                                    << 400;
    QTest::newRow("not an object") << QByteArray("POST") << QStringLiteral("") << QByteArray("[]") << 400;
    // The quoted placeholder is replaced, so the id becomes the bare number 5.
    QTest::newRow("id as number") << QByteArray("POST") << QStringLiteral("")
                                  << QByteArray(validCreate).replace(R"("{new}")", "5") << 400;
    // An upper-case UUID is refused, so ids must be lower-case.
    QTest::newRow("upper-case id")
        << QByteArray("POST") << QStringLiteral("")
        << QByteArray(validCreate).replace("{new}", "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9") << 400;
    // "folder" occurs once in the template, so only the kind changes.
    QTest::newRow("unknown kind") << QByteArray("POST") << QStringLiteral("")
                                  << QByteArray(validCreate).replace("folder", "album") << 400;
    // An extra field is inserted before "items".
    QTest::newRow("unknown key") << QByteArray("POST") << QStringLiteral("")
                                 << QByteArray(validCreate).replace(R"("items")", R"("note":1,"items")")
                                 << 400;
    // Metadata given as an object that is not an envelope.
    QTest::newRow("metadata not an envelope")
        << QByteArray("POST") << QStringLiteral("")
        << QByteArray(validCreate).replace("{env}", R"({"version":1})") << 400;
    QTest::newRow("item envelope as text")
        << QByteArray("POST") << QStringLiteral("")
        << QByteArray(validCreate).replace(R"("items":[])", R"("items":[{"id":"{new2}","envelope":"x"}])")
        << 400;
    // A grant whose signature is far too short.
    QTest::newRow("grant with a short signature")
        << QByteArray("POST") << QStringLiteral("")
        << QByteArray(validCreate).replace("{grant}", R"({"sealed_key":"{sealed}","signature":"AAAA"})")
        << 400;
    // A path id that is not a UUID matches no collection route, hence 404.
    QTest::newRow("collection path id not a UUID")
        << QByteArray("GET") << QStringLiteral("/not-a-uuid") << QByteArray() << 404;
    // Upper-case item id in the path is likewise 404, not 400.
    QTest::newRow("upper-case item id in the path")
        << QByteArray("PUT") << QStringLiteral("/{c}/items/0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9")
        << QByteArray(R"({"revision":0,"key_version":1,"deleted":false,"envelope":{env}})") << 404;
    QTest::newRow("revision as text")
        << QByteArray("PUT") << QStringLiteral("/{c}/items/{new}")
        << QByteArray(R"({"revision":"0","key_version":1,"deleted":false,"envelope":{env}})") << 400;
    QTest::newRow("rename with an unknown key")
        << QByteArray("PUT") << QStringLiteral("/{c}")
        << QByteArray(R"({"revision":{rev},"key_version":1,"metadata":{env},"title":"x"})") << 400;
    QTest::newRow("invite with an address as number")
        << QByteArray("POST") << QStringLiteral("/{c}/invite")
        << QByteArray(R"({"email":7,"permission":"view"})") << 400;
    QTest::newRow("invite as owner") << QByteArray("POST") << QStringLiteral("/{c}/invite")
                                     << QByteArray(R"({"email":"x@example.com","permission":"owner"})")
                                     << 400;
    // The body is the circle's rekey padded with 2,000 extra grants.
    QTest::newRow("2,000-member grant list")
        << QByteArray("POST") << QStringLiteral("/{c}/rekey") << QByteArray("{bulk}") << 400;
    // Three MiB of leading spaces around a valid item body: refused for size, 413, not for
    // content.
    QTest::newRow("item body over the size limit")
        << QByteArray("PUT") << QStringLiteral("/{c}/items/{new}")
        << QByteArray(3 * 1024 * 1024, ' ') +
               QByteArray(R"({"revision":0,"key_version":1,"deleted":false,"envelope":{env}})")
        << 413;
    // Collections allow larger bodies, so this needs 41 MiB of padding to be refused.
    QTest::newRow("collection body over its size limit")
        << QByteArray("POST") << QStringLiteral("") << QByteArray(41 * 1024 * 1024, ' ') + validCreate << 413;
  }

  // Runs once per row on a new circle. Every row must be refused, store nothing, and leave the
  // service answering.
  void badInputIsRefused() {
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    auto c = circle();
    QVERIFY(c);
    // The rekey body supplies a current revision for {rev} and the base for {bulk}.
    const Json rekey = rekeyBody(*c, c->viewer());
    Json bulk = rekey;
    // Built for every row, though only the bulk row uses it.
    for (int i = 0; i < 2000; ++i) bulk["grants"][toUtf8(newUuid())] = testGrant();
    // QByteArray::replace changes every occurrence, so all "{new}" in the body get one shared
    // UUID.
    body.replace("{bulk}", QByteArray::fromStdString(dumpJson(bulk)))
        .replace("{env}", QByteArray::fromStdString(dumpJson(testEnvelope())))
        .replace("{grant}", QByteArray::fromStdString(dumpJson(testGrant())))
        .replace("{sealed}", QByteArray::fromStdString(testGrant()["sealed_key"].get<std::string>()))
        .replace("{rev}", QByteArray::number(rekey["revision"].get<qint64>()))
        .replace("{new2}", newUuid().toLatin1())
        .replace("{new}", newUuid().toLatin1());
    // The path gets its own "{new}" UUID, separate from the body's.
    path.replace(QStringLiteral("{c}"), c->id).replace(QStringLiteral("{new}"), newUuid());

    // Snapshot taken after setup, just before the refused call.
    const QString before = sharingSnapshot(m_server);
    // callRaw sends the bytes unchanged, so malformed JSON and oversized bodies reach the service
    // as written.
    const ServiceReply refused =
        c->owner().caller->callRaw(method, QStringLiteral("/sharing/collections") + path, body);
    QCOMPARE(refused.status, status);
    QVERIFY(!refused.message().isEmpty());
    QCOMPARE(sharingSnapshot(m_server), before);
    // The service still serves the owner's collection list after the refusal.
    QCOMPARE(c->owner().caller->get(QStringLiteral("/sharing/collections")).status, 200);
  }
};

// Defines main(), which runs every private slot in order under a QCoreApplication.
QTEST_GUILESS_MAIN(ServerSharingTest)
#include "tst_server_sharing.moc"
