// Who may do what in sharing: every sharing route tried by an owner, an editor, a viewer, an
// invitee who has not accepted and an outsider, with every id they could guess (their
// collection's and another collection's, items and invitations of both). Every call the rules
// forbid is refused and stores nothing.
#include <QtTest>

#include "service_caller.h"
#include "sharing_people.h"
#include "sharing_snapshot.h"

using namespace kd;
using namespace kd::test;

namespace {

// The order of these values is the index into m_people, because initTestCase adds the people in
// this order; OtherOwner is last so that the loop there can run up to it, and it is never a caller
// in the matrix.
enum Person { Owner, Editor, Viewer, Invitee, Outsider, OtherOwner };

// Each name here is matched literally by allowed, bodyFor and callOf, so a route added here needs
// a branch in all three.
const QStringList kRoutes = {QStringLiteral("detail"),          QStringLiteral("rename"),
                             QStringLiteral("invite"),          QStringLiteral("cancel invitation"),
                             QStringLiteral("grant"),           QStringLiteral("save item"),
                             QStringLiteral("rekey"),           QStringLiteral("offer transfer"),
                             QStringLiteral("cancel transfer"), QStringLiteral("accept transfer"),
                             QStringLiteral("respond")};

// A collection as the matrix aims at it: its id, one of its items and one of its invitations.
struct Target {
  QString id;
  QString itemId;
  QString invitationId;
  // Whose caller bodyFor uses to read the collection's current state.
  Person owner;
};

// Whether the rules let `who` make the call: `home` says whether the collection is the one the
// caller's circle shares, `ownInvitation` whether the guessed invitation belongs to it.
bool allowed(Person who, const QString& route, bool home, bool ownInvitation) {
  // Responding is checked before `home` because it names no collection, only an invitation: only
  // the invitee answering the home invitation may do it.
  if (route == QLatin1String("respond")) return who == Invitee && ownInvitation;
  // Apart from responding, nobody may act on the other owner's collection, not even the home
  // owner.
  if (!home) return false;
  if (route == QLatin1String("detail")) return who == Owner || who == Editor || who == Viewer;
  if (route == QLatin1String("save item")) return who == Owner || who == Editor;
  // The owner may cancel or grant only the home invitation; aiming at the other collection's
  // invitation through the home collection is refused.
  if (route == QLatin1String("cancel invitation") || route == QLatin1String("grant"))
    return who == Owner && ownInvitation;
  // The home collection has a pending transfer from Owner to Editor, so either end of it may
  // cancel.
  if (route == QLatin1String("cancel transfer"))
    return who == Owner || who == Editor;  // Editor is the addressee
  if (route == QLatin1String("accept transfer")) return who == Editor;
  // What is left (rename, invite, rekey, offer transfer) is the owner's alone.
  return who == Owner;
}

}  // namespace

// Runs each account against each route with each mix of guessable ids, and checks that every
// forbidden call is refused and leaves the stored sharing state unchanged.
class ServerSharingAccessTest : public QObject {
  Q_OBJECT

  TestServer m_server;
  // Indexed by Person and filled once in initTestCase, in enum order.
  std::vector<std::unique_ptr<SharingPerson>> m_people;
  Target m_home;   // owner, editor (who has a transfer offer), viewer, invitee
  Target m_other;  // another owner's collection, with an invitation to someone else
  // These counters add up across all data rows, because QtTest runs every row on this same object;
  // cleanupTestCase reports them.
  int m_forbidden = 0;
  int m_allowed = 0;

  // Only valid once initTestCase has filled m_people.
  SharingPerson& person(Person who) { return *m_people[static_cast<std::size_t>(who)]; }

  // A valid body of the route for the collection as it stands, so that only the caller's rights
  // decide the answer.
  Json bodyFor(const QString& route, const Target& target) {
    // The detail is read with the target owner's caller, so revision and key_version are current
    // and a refusal can only come from the caller's rights, not from a stale body.
    const Json detail =
        person(target.owner).caller->get(QStringLiteral("/sharing/collections/") + target.id).body;
    Json grants = Json::object();
    // Gives every current member a grant; rekey and accept transfer send this map.
    for (const Json& member : detail["members"]) grants[member["user_id"].get<std::string>()] = testGrant();
    if (route == QLatin1String("rename"))
      return {{"revision", detail["revision"]},
              {"key_version", detail["key_version"]},
              {"metadata", testEnvelope()}};
    if (route == QLatin1String("invite"))
      return {{"email", toUtf8(newUuid() + QStringLiteral("@example.com"))}, {"permission", "view"}};
    if (route == QLatin1String("grant")) return grantBody(detail["key_version"].get<qint64>());
    if (route == QLatin1String("save item"))
      return {{"revision", 1},
              {"key_version", detail["key_version"]},
              {"deleted", false},
              {"envelope", testEnvelope()}};
    if (route == QLatin1String("rekey")) {
      // Rekey drops the viewer from the home collection and the outsider from the other; that key
      // is then removed from the grants map.
      const QString removed = target.owner == Owner ? person(Viewer).id : person(Outsider).id;
      grants.erase(toUtf8(removed));
      return {{"remove_user_id", toUtf8(removed)},
              {"revision", detail["revision"]},
              {"metadata", testEnvelope()},
              {"grants", grants},
              {"items", rekeyedItems(detail)}};
    }
    if (route == QLatin1String("offer transfer")) {
      const Json payload = {{"collection_id", toUtf8(target.id)},   {"revision", detail["revision"]},
                            {"key_version", detail["key_version"]}, {"from", person(target.owner).identity},
                            {"to", person(Editor).identity},        {"members", Json::array()}};
      // Reuses the signature of testGrant() as the certificate's signature.
      return {{"certificate", {{"payload", dumpJson(payload)}, {"signature", testGrant()["signature"]}}}};
    }
    if (route == QLatin1String("accept transfer"))
      return {{"revision", detail["revision"]}, {"grants", grants}};
    if (route == QLatin1String("respond")) return {{"accept", true}};
    // Routes that take no body (detail, cancel invitation, cancel transfer) get null, and the call
    // is then sent without a body.
    return nullptr;
  }

  // Builds the method and path. The item and invitation ids are passed apart from the target, so
  // that one collection's path can carry another collection's ids.
  static std::pair<QByteArray, QString> callOf(const QString& route, const Target& target,
                                               const QString& itemId, const QString& invitationId) {
    const QString base = QStringLiteral("/sharing/collections/") + target.id;
    if (route == QLatin1String("detail")) return {"GET", base};
    if (route == QLatin1String("rename")) return {"PUT", base};
    if (route == QLatin1String("invite")) return {"POST", base + QStringLiteral("/invite")};
    if (route == QLatin1String("cancel invitation"))
      return {"DELETE", base + QStringLiteral("/invitations/") + invitationId};
    if (route == QLatin1String("grant"))
      return {"POST", base + QStringLiteral("/invitations/%1/grant").arg(invitationId)};
    if (route == QLatin1String("save item")) return {"PUT", base + QStringLiteral("/items/") + itemId};
    if (route == QLatin1String("rekey")) return {"POST", base + QStringLiteral("/rekey")};
    if (route == QLatin1String("offer transfer")) return {"POST", base + QStringLiteral("/transfer")};
    if (route == QLatin1String("cancel transfer")) return {"DELETE", base + QStringLiteral("/transfer")};
    if (route == QLatin1String("accept transfer")) return {"POST", base + QStringLiteral("/transfer/accept")};
    // Only "respond" falls through to here; its path carries the invitation id and no collection
    // id.
    return {"POST", QStringLiteral("/sharing/invitations/%1/respond").arg(invitationId)};
  }

 private slots:
  void initTestCase() {
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    // Creates six accounts, Owner to OtherOwner, with numbered e-mails, so that m_people[i] is the
    // Person with value i.
    for (int i = 0; i <= OtherOwner; ++i) {
      m_people.push_back(addSharingPerson(m_server, QStringLiteral("acesso%1@example.com").arg(i)));
      QVERIFY(m_people.back());
    }
    const auto create = [&](Person owner, Target& target) {
      // The invitation id is left empty here and filled below, once the invitation exists.
      target = {newUuid(), newUuid(), {}, owner};
      return person(owner).caller->post(
          QStringLiteral("/sharing/collections"),
          newCollection(target.id, QStringLiteral("vault"), {target.itemId, newUuid()}));
    };
    QCOMPARE(create(Owner, m_home).status, 200);
    QCOMPARE(create(OtherOwner, m_other).status, 200);
    QVERIFY(!addMember(person(Owner), m_home.id, person(Editor), QStringLiteral("edit")).isEmpty());
    QVERIFY(!addMember(person(Owner), m_home.id, person(Viewer), QStringLiteral("view")).isEmpty());
    const auto invite = [&](Person owner, const Target& target, const QString& email) {
      return toQString(person(owner)
                           .caller
                           ->post(QStringLiteral("/sharing/collections/%1/invite").arg(target.id),
                                  {{"email", toUtf8(email)}, {"permission", "view"}})
                           .body["id"]
                           .get<std::string>());
    };
    // The home invitation goes to the Invitee, who never accepts it, so the Invitee stays outside
    // the collection.
    m_home.invitationId = invite(Owner, m_home, person(Invitee).email);
    // The other collection's invitation goes to an address that no test account has, so no caller
    // can rightly answer it.
    m_other.invitationId = invite(OtherOwner, m_other, QStringLiteral("ninguem@example.com"));
    // A transfer from Owner to Editor is left pending, so that the cancel and accept transfer
    // routes have something to act on.
    QCOMPARE(person(Owner)
                 .caller
                 ->post(QStringLiteral("/sharing/collections/%1/transfer").arg(m_home.id),
                        bodyFor(QStringLiteral("offer transfer"), m_home))
                 .status,
             200);
  }

  void listsShowOnlyWhatACallerBelongsTo() {
    // An invitee who has not accepted is not yet a member, so, like the outsider, it lists no
    // collections.
    for (const Person who : {Invitee, Outsider}) {
      const Json list = person(who).caller->get(QStringLiteral("/sharing/collections")).body;
      QCOMPARE(list["collections"], Json::array());
    }
    QCOMPARE(person(Outsider).caller->get(QStringLiteral("/sharing/invitations")).body["invitations"],
             Json::array());
    const Json received =
        person(Invitee).caller->get(QStringLiteral("/sharing/invitations")).body["invitations"];
    QCOMPARE(received.size(), 1u);
    QCOMPARE(received[0]["id"], toUtf8(m_home.invitationId));
    // Only the owner sees a collection's invitations.
    const QString detail = QStringLiteral("/sharing/collections/") + m_home.id;
    // A viewer's detail of the same collection shows no invitations.
    QCOMPARE(person(Viewer).caller->get(detail).body["invitations"], Json::array());
    QCOMPARE(person(Owner).caller->get(detail).body["invitations"].size(), 1u);
  }

  void forbiddenCallsAreRefusedAndChangeNothing_data() {
    QTest::addColumn<int>("who");
    QTest::addColumn<QString>("route");
    const QStringList names = {QStringLiteral("owner"), QStringLiteral("editor"), QStringLiteral("viewer"),
                               QStringLiteral("invitee"), QStringLiteral("outsider")};
    // Runs only up to Outsider, so OtherOwner never calls; `names` has exactly these five entries,
    // indexed by Person.
    for (int who = Owner; who <= Outsider; ++who)
      for (const QString& route : kRoutes)
        QTest::addRow("%s: %s", qPrintable(names[who]), qPrintable(route)) << who << route;
  }

  void forbiddenCallsAreRefusedAndChangeNothing() {
    QFETCH(int, who);
    QFETCH(QString, route);
    const Person caller = static_cast<Person>(who);
    // An id that a route does not use is left at the home value, so no two loop rounds send the
    // same call. For example, "save item" by the viewer tries 2 collections × 2 items × 1
    // invitation = 4 calls, and "respond" tries 1 × 1 × 2 = 2.
    const bool usesItem = route == QLatin1String("save item");
    const bool usesInvitation = route == QLatin1String("cancel invitation") ||
                                route == QLatin1String("grant") || route == QLatin1String("respond");
    const bool usesCollection = route != QLatin1String("respond");
    const std::vector<const Target*> both = {&m_home, &m_other};
    const std::vector<const Target*> homeOnly = {&m_home};
    for (const Target* target : usesCollection ? both : homeOnly) {
      for (const Target* itemOf : usesItem ? both : homeOnly) {
        for (const Target* invitationOf : usesInvitation ? both : homeOnly) {
          // Allowed calls are counted but not made. Forbidden calls change nothing, so every row
          // starts from the state that initTestCase left.
          if (allowed(caller, route, target == &m_home, invitationOf == &m_home)) {
            ++m_allowed;
            continue;
          }
          const auto [method, path] = callOf(route, *target, itemOf->itemId, invitationOf->invitationId);
          // The body is built before the snapshot is taken, so the GET it makes is not part of the
          // comparison.
          const Json body = bodyFor(route, *target);
          const QString before = sharingSnapshot(m_server);
          const ServiceReply reply = person(caller).caller->call(
              method, path, body.is_null() ? std::nullopt : std::optional<Json>(body));
          // Any 4xx code passes; only the 5xx range and success fail.
          QVERIFY2(reply.status >= 400 && reply.status < 500,
                   qPrintable(
                       QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(method), path).arg(reply.status)));
          QVERIFY(!reply.message().isEmpty());
          // Compares the whole sharing state before and after the call: a refused call must not
          // store even part of its change.
          QCOMPARE(sharingSnapshot(m_server), before);
          ++m_forbidden;
        }
      }
    }
  }

  void cleanupTestCase() {
    // The total is forbidden plus allowed calls across every row.
    qInfo("authorization matrix: %d calls (5 accounts x %lld routes x the ids each could guess)",
          m_forbidden + m_allowed, static_cast<long long>(kRoutes.size()));
    qInfo("%d forbidden and refused without a change, %d allowed and left to the route tests", m_forbidden,
          m_allowed);
  }
};

QTEST_GUILESS_MAIN(ServerSharingAccessTest)
#include "tst_server_sharing_access.moc"
