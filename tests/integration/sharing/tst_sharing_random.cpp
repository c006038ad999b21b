// Three people on two devices each run a seeded random sequence of sharing moves against the real
// service. Half the steps put a second move, on another device, between a move's reading of the
// service and its change, so that the change is made on state the other device has just
// overtaken. After every step each device syncs and refreshes, and what it decrypts must match a
// model of what the moves that succeeded did.
//
// KD_SHARING_SEED picks the sequence and KD_SHARING_STEPS its length; both are printed at the start
// and with every failure, which also lists the steps that led to it.
#include <QTest>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <ranges>
#include <set>
#include <vector>

#include "await_task.h"
#include "core/failures.h"
#include "core/json_fields.h"
#include "crypto/sharing_crypto.h"
#include "sharing_fixture.h"

using namespace kd;
using namespace kd::test;

namespace {

constexpr quint64 kDefaultSeed = 5;
constexpr quint64 kDefaultSteps = 20;
constexpr int kAccounts = 3;
constexpr int kDevicesPerAccount = 2;
constexpr int kDevices = kAccounts * kDevicesPerAccount;
constexpr std::size_t kMaxCollections = 3;
constexpr std::array<const char*, kAccounts> kNames = {"ana", "edu", "vera"};

quint64 setting(const char* name, quint64 fallback) {
  bool ok = false;
  const quint64 value = qEnvironmentVariable(name).toULongLong(&ok);
  return ok ? value : fallback;
}

int accountOf(int device) {
  return device / kDevicesPerAccount;
}

QString deviceName(int device) {
  return QStringLiteral("%1/%2")
      .arg(QLatin1String(kNames[accountOf(device)]))
      .arg(device % kDevicesPerAccount + 1);
}

enum class Kind { Create, Invite, Accept, Grant, Save, Remove, Offer, TakeOver };

// One person's move on one of their devices.
struct Move {
  Kind kind = Kind::Create;
  int device = 0;
  int collection = -1;  // its index in the model
  int person = -1;      // the account invited, granted, removed or offered ownership
  std::string permission;
  std::string title;  // the item saved
  bool newItem = false;
  int stamp = 0;  // unique per move: a save's password and a new item's title
  QString createdId;

  std::string password() const { return "senha " + std::to_string(stamp); }
};

// What the service holds for one collection, as the moves that succeeded left it.
struct CollectionModel {
  QString id;
  int owner = 0;
  std::map<int, std::string> members;        // account → "owner", "edit" or "view"
  std::map<int, std::string> invited;        // pending invitations: account → permission
  std::map<int, std::string> accepted;       // accepted invitations waiting for the owner's grant
  std::optional<int> transferTo;             // the account a standing ownership offer names
  std::map<std::string, std::string> items;  // title → the password of its last stored save
};

using Model = std::vector<CollectionModel>;
using Moves = std::vector<Move>;

auto indices(const Model& model) {
  return std::views::iota(0, static_cast<int>(model.size()));
}

bool isMember(const CollectionModel& collection, int account) {
  return collection.members.contains(account);
}

// `move` once for each device of `account`.
void addForDevices(Moves& moves, int account, Move move) {
  for (int device = 0; device < kDevicesPerAccount; ++device) {
    move.device = account * kDevicesPerAccount + device;
    moves.push_back(move);
  }
}

// A move of `kind` on a collection that names `person` (or nobody), on no device yet.
Move moveOn(Kind kind, int collection, int person = -1) {
  Move move;
  move.kind = kind;
  move.collection = collection;
  move.person = person;
  return move;
}

// The moves the model allows now, per kind.

Moves createMoves(const Model& model) {
  Moves moves;
  if (model.size() < kMaxCollections)
    for (int account = 0; account < kAccounts; ++account)
      addForDevices(moves, account, moveOn(Kind::Create, -1));
  return moves;
}

Moves inviteMoves(const Model& model) {
  Moves moves;
  for (const int index : indices(model)) {
    const CollectionModel& collection = model[index];
    for (int person = 0; person < kAccounts; ++person) {
      if (isMember(collection, person) || collection.invited.contains(person) ||
          collection.accepted.contains(person))
        continue;
      Move move = moveOn(Kind::Invite, index, person);
      for (const char* permission : {"view", "edit"}) {
        move.permission = permission;
        addForDevices(moves, collection.owner, move);
      }
    }
  }
  return moves;
}

Moves acceptMoves(const Model& model) {
  Moves moves;
  for (const int index : indices(model))
    for (const auto& [person, permission] : model[index].invited)
      addForDevices(moves, person, moveOn(Kind::Accept, index, person));
  return moves;
}

Moves grantMoves(const Model& model) {
  Moves moves;
  for (const int index : indices(model))
    for (const auto& [person, permission] : model[index].accepted)
      addForDevices(moves, model[index].owner, moveOn(Kind::Grant, index, person));
  return moves;
}

// Viewers save too: the service must refuse them.
Moves saveMoves(const Model& model) {
  Moves moves;
  for (const int index : indices(model)) {
    for (const auto& [account, permission] : model[index].members) {
      Move move = moveOn(Kind::Save, index);
      move.newItem = true;
      addForDevices(moves, account, move);
      move.newItem = false;
      for (const auto& [title, password] : model[index].items) {
        move.title = title;
        addForDevices(moves, account, move);
      }
    }
  }
  return moves;
}

// Removals and offers of ownership: the owner names another member.
Moves namingMembers(const Model& model, Kind kind) {
  Moves moves;
  for (const int index : indices(model))
    for (const auto& [person, permission] : model[index].members)
      if (person != model[index].owner) addForDevices(moves, model[index].owner, moveOn(kind, index, person));
  return moves;
}

Moves removeMoves(const Model& model) {
  return namingMembers(model, Kind::Remove);
}

Moves offerMoves(const Model& model) {
  return namingMembers(model, Kind::Offer);
}

Moves takeOverMoves(const Model& model) {
  Moves moves;
  for (const int index : indices(model))
    if (model[index].transferTo)
      addForDevices(moves, *model[index].transferTo, moveOn(Kind::TakeOver, index));
  return moves;
}

// What the moves that succeeded change in the model.

void created(Model& model, const Move& move) {
  CollectionModel& collection = model.emplace_back();
  collection.id = move.createdId;
  collection.owner = accountOf(move.device);
  collection.members[collection.owner] = "owner";
}

void invited(Model& model, const Move& move) {
  model[move.collection].invited[move.person] = move.permission;
}

void accepted(Model& model, const Move& move) {
  CollectionModel& collection = model[move.collection];
  collection.accepted[move.person] = collection.invited.at(move.person);
  collection.invited.erase(move.person);
}

// A grant raises the collection's revision, which voids a standing offer of ownership.
void granted(Model& model, const Move& move) {
  CollectionModel& collection = model[move.collection];
  collection.members[move.person] = collection.accepted.at(move.person);
  collection.accepted.erase(move.person);
  collection.transferTo.reset();
}

void saved(Model& model, const Move& move) {
  model[move.collection].items[move.title] = move.password();
}

void removed(Model& model, const Move& move) {
  model[move.collection].members.erase(move.person);
  model[move.collection].transferTo.reset();
}

void offered(Model& model, const Move& move) {
  model[move.collection].transferTo = move.person;
}

// The former owner edits; open invitations end.
void tookOver(Model& model, const Move& move) {
  CollectionModel& collection = model[move.collection];
  collection.members[collection.owner] = "edit";
  collection.owner = accountOf(move.device);
  collection.members[collection.owner] = "owner";
  collection.invited.clear();
  collection.accepted.clear();
  collection.transferTo.reset();
}

class Scenario;
// A move's change, made on what its device read before.
using Change = std::function<void()>;

// The kinds of move: how often each is drawn, what the model allows, the reading on the device
// (which returns the change to make), and what success changes in the model. In the text, %1 is
// the device, %2 the person, %3 the collection and %4 the permission or the item.
struct Operation {
  Kind kind;
  const char* text;
  int weight;
  Moves (*moves)(const Model&);
  Change (*read)(Scenario&, Move&);
  void (*apply)(Model&, const Move&);
};

// The people's devices and what the test knows beyond the service.
class Scenario {
 public:
  std::vector<std::unique_ptr<SharingMember>> devices;  // kDevicesPerAccount per account, in order
  Model model;
  // Passwords of saves the service refused: nobody may ever see them.
  std::set<std::string> refusedPasswords;

  SharingMember& device(int index) { return *devices[index]; }
  SharingMember& firstDevice(int account) { return device(account * kDevicesPerAccount); }
  std::string userId(int account) { return firstDevice(account).id(); }
  QString collectionId(const Move& move) const { return model[move.collection].id; }

  // Syncs the vault (trust records pinned on the other device arrive) and refreshes sharing; the
  // person is active, so the vault does not lock.
  SharingMember& refreshed(int index) {
    SharingMember& member = device(index);
    member.state().touch();
    awaitTask(member.state().vaultSync().sync());
    member.refresh();
    for (const Json& collection : member.client->collections())
      m_heldGrants[accountOf(index)][textField(collection, "signature")] = collection;
    return member;
  }

  // Every grant the account's devices ever loaded for the collection (their own key records).
  std::vector<Json> grantsHeld(int account, const QString& collectionId) const {
    std::vector<Json> grants;
    const auto held = m_heldGrants.find(account);
    if (held == m_heldGrants.end()) return grants;
    for (const auto& [signature, grant] : held->second)
      if (record::hasText(grant, "id", toUtf8(collectionId))) grants.push_back(grant);
    return grants;
  }

 private:
  std::map<int, std::map<std::string, Json>> m_heldGrants;
};

[[noreturn]] void notListed(const char* what) {
  throw Failure(QStringLiteral("the device does not list %1").arg(QLatin1String(what)));
}

Change readCreate(Scenario& scenario, Move& move) {
  SharingMember& device = scenario.device(move.device);
  return [&device, &move] {
    move.createdId =
        awaitTask(device.client->create(QStringLiteral("c%1").arg(move.collection + 1), std::nullopt));
  };
}

Change readInvite(Scenario& scenario, Move& move) {
  SharingMember& device = scenario.device(move.device);
  return [&device, id = scenario.collectionId(move), email = scenario.firstDevice(move.person).email,
          permission = move.permission] { invite(device, id, email, permission); };
}

Change readAccept(Scenario& scenario, Move& move) {
  SharingMember& device = scenario.refreshed(move.device);
  const Json invitation = pinInviter(device, scenario.collectionId(move));
  if (!invitation.is_object()) notListed("the invitation");
  return [&device, invitation] { acceptInvitation(device, invitation); };
}

Change readGrant(Scenario& scenario, Move& move) {
  SharingMember& device = scenario.refreshed(move.device);
  const QString id = scenario.collectionId(move);
  const Json invitation = pinInvitee(device, id, scenario.userId(move.person));
  if (!invitation.is_object()) notListed("the accepted invitation");
  return [&device, collection = device.collection(id), invitation] {
    awaitTask(device.client->grant(collection, invitation));
  };
}

Change readSave(Scenario& scenario, Move& move) {
  SharingMember& device = scenario.refreshed(move.device);
  const QString id = scenario.collectionId(move);
  const std::optional<Json> existing = move.newItem ? std::nullopt : device.sharedItem(id, move.title);
  if (!move.newItem && !existing) notListed("the item");
  const Json data{{"kind", "login"}, {"title", move.title}, {"password", move.password()}};
  return [&device, data, existing, id] { awaitTask(device.client->save(data, existing, id, false)); };
}

// The collection and the member record of the person named, as the device read them.
std::pair<Json, Json> readMember(Scenario& scenario, const Move& move) {
  SharingMember& device = scenario.refreshed(move.device);
  const QString id = scenario.collectionId(move);
  const Json member = device.member(id, scenario.userId(move.person));
  if (!member.is_object()) notListed("the member");
  return {device.collection(id), member};
}

Change readRemove(Scenario& scenario, Move& move) {
  auto [collection, member] = readMember(scenario, move);
  return [&device = scenario.device(move.device), collection, member] {
    awaitTask(device.client->revoke(collection, member));
  };
}

Change readOffer(Scenario& scenario, Move& move) {
  auto [collection, member] = readMember(scenario, move);
  return [&device = scenario.device(move.device), collection, member] {
    awaitTask(device.client->offerTransfer(collection, member));
  };
}

Change readTakeOver(Scenario& scenario, Move& move) {
  SharingMember& device = scenario.refreshed(move.device);
  return [&device, collection = device.collection(scenario.collectionId(move))] {
    awaitTask(device.client->acceptTransfer(collection));
  };
}

// There is no change of a member's permission: the service has no route for one.
const std::array<Operation, 8> kOperations = {{
    {Kind::Create, "%1 creates %3", 1, createMoves, readCreate, created},
    {Kind::Invite, "%1 invites %2 to %3 (%4)", 3, inviteMoves, readInvite, invited},
    {Kind::Accept, "%1 accepts the invitation to %3", 3, acceptMoves, readAccept, accepted},
    {Kind::Grant, "%1 grants %3 to %2", 3, grantMoves, readGrant, granted},
    {Kind::Save, "%1 saves %4 in %3", 6, saveMoves, readSave, saved},
    {Kind::Remove, "%1 removes %2 from %3", 2, removeMoves, readRemove, removed},
    {Kind::Offer, "%1 offers %3 to %2", 1, offerMoves, readOffer, offered},
    {Kind::TakeOver, "%1 takes %3 over", 2, takeOverMoves, readTakeOver, tookOver},
}};

const Operation& operationOf(Kind kind) {
  return *std::ranges::find(kOperations, kind, &Operation::kind);
}

QString describe(const Move& move) {
  return QString::fromLatin1(operationOf(move.kind).text)
      .replace(QStringLiteral("%1"), deviceName(move.device))
      .replace(QStringLiteral("%2"), move.person < 0 ? QString() : QString::fromLatin1(kNames[move.person]))
      .replace(QStringLiteral("%3"), QStringLiteral("c%1").arg(move.collection + 1))
      .replace(QStringLiteral("%4"),
               QString::fromStdString(move.kind == Kind::Save ? move.title + " = " + move.password()
                                                              : move.permission));
}

// Whether the model still allows `move`, which was drawn before another move changed the model.
bool stillAllowed(const Model& model, const Move& move) {
  const Moves allowed = operationOf(move.kind).moves(model);
  return std::ranges::any_of(allowed, [&](const Move& other) {
    return accountOf(other.device) == accountOf(move.device) && other.collection == move.collection &&
           other.person == move.person && (move.newItem || other.title == move.title);
  });
}

bool viewerSave(const Model& model, const Move& move) {
  if (move.kind != Kind::Save) return false;
  const auto& members = model[move.collection].members;
  const auto found = members.find(accountOf(move.device));
  return found != members.end() && found->second == "view";
}

}  // namespace

class SharingRandomTest : public QObject {
  Q_OBJECT

  TestServer m_server;
  Scenario m_scenario;
  std::mt19937_64 m_random;
  quint64 m_seed = setting("KD_SHARING_SEED", kDefaultSeed);
  quint64 m_steps = setting("KD_SHARING_STEPS", kDefaultSteps);
  int m_stamp = 0;
  int m_refusals = 0;
  QStringList m_log;
  QStringList m_violations;

  std::size_t below(std::size_t bound) { return static_cast<std::size_t>(m_random() % bound); }

  // A kind drawn by weight among those with a move, then one of its moves.
  std::optional<Move> draw(const std::function<bool(const Move&)>& wanted) {
    std::vector<std::pair<int, Moves>> choices;
    int total = 0;
    for (const Operation& operation : kOperations) {
      Moves moves = operation.moves(m_scenario.model);
      std::erase_if(moves, [&](const Move& move) { return !wanted(move); });
      if (moves.empty()) continue;
      total += operation.weight;
      choices.emplace_back(operation.weight, std::move(moves));
    }
    if (choices.empty()) return std::nullopt;
    int pick = static_cast<int>(below(static_cast<std::size_t>(total)));
    for (auto& [weight, moves] : choices) {
      if ((pick -= weight) >= 0) continue;
      Move move = moves[below(moves.size())];
      move.stamp = ++m_stamp;
      if (move.kind == Kind::Create) move.collection = static_cast<int>(m_scenario.model.size());
      if (move.newItem) move.title = "item " + std::to_string(move.stamp);
      return move;
    }
    return std::nullopt;
  }

  void violated(const QString& invariant, const QString& detail) {
    m_violations.append(invariant + QStringLiteral(": ") + detail);
  }

  // Records the outcome of a move; `fresh` when nothing changed the service since its device read it.
  void settle(const Move& move, const QString& failure, bool fresh) {
    const Model& model = m_scenario.model;
    const bool mustRefuse = viewerSave(model, move);
    if (!failure.isEmpty()) {
      ++m_refusals;
      if (move.kind == Kind::Save) m_scenario.refusedPasswords.insert(move.password());
      if (fresh && !mustRefuse) violated(QStringLiteral("a move on fresh state is refused"), failure);
    } else if (mustRefuse) {
      violated(QStringLiteral("only owners and editors save"), QStringLiteral("a viewer's save was stored"));
    } else if (move.kind != Kind::Create && !stillAllowed(model, move)) {
      violated(QStringLiteral("an overtaken move is refused"), QStringLiteral("the service accepted it"));
    } else {
      operationOf(move.kind).apply(m_scenario.model, move);
    }
    m_log.last() += QStringLiteral("\n    %1 → %2")
                        .arg(describe(move), failure.isEmpty() ? QStringLiteral("done") : failure);
  }

  // Reads, lets the intruder (if any) run from its reading to its change, then changes.
  void play(Move& move, std::optional<Move> intruder) {
    Change change;
    QString failure = failureOf([&] { change = operationOf(move.kind).read(m_scenario, move); });
    if (intruder) {
      m_log.last() += QStringLiteral("\n    %1: read").arg(describe(move));
      play(*intruder, std::nullopt);
    }
    if (failure.isEmpty()) failure = failureOf(change);
    settle(move, failure, !intruder);
  }

  // What each device decrypts of `collection`, against the model.
  void checkView(int index, const CollectionModel& collection, int number) {
    SharingMember& device = m_scenario.device(index);
    const Json loaded = device.collection(collection.id);
    const QString where = QStringLiteral("%1, c%2").arg(deviceName(index)).arg(number);
    const auto membership = collection.members.find(accountOf(index));
    if (membership == collection.members.end()) {
      if (!loaded.is_null()) violated(QStringLiteral("only members load a collection"), where);
      return;
    }
    if (!loaded.is_object()) {
      violated(QStringLiteral("every current member decrypts every item"),
               where + QStringLiteral(" not loaded"));
      return;
    }
    if (!record::hasText(loaded, "permission", membership->second) ||
        !record::hasText(loaded, "owner_id", m_scenario.userId(collection.owner)))
      violated(QStringLiteral("members hold the permission granted"),
               where + QStringLiteral(" holds %1 from %2, granted %3 from %4")
                           .arg(qTextOrEmpty(loaded, "permission"), qTextOrEmpty(loaded, "owner_id"),
                                QString::fromStdString(membership->second),
                                QString::fromStdString(m_scenario.userId(collection.owner))));

    std::map<std::string, std::string> shown;
    for (const Json& item : device.client->items())
      if (record::hasText(item, "collection", toUtf8(collection.id)))
        shown[textOrEmpty(objectOrEmpty(item, "data"), "title")] =
            textOrEmpty(objectOrEmpty(item, "data"), "password");
    std::set<std::string> titles;
    for (const auto& [title, password] : shown) titles.insert(title);
    for (const auto& [title, password] : collection.items) titles.insert(title);
    for (const std::string& title : titles) {
      const auto seen = shown.find(title);
      const auto stored = collection.items.find(title);
      const QString item = where + QStringLiteral(", ") + QString::fromStdString(title);
      if (seen == shown.end())
        violated(QStringLiteral("every current member decrypts every item"),
                 item + QStringLiteral(" is missing"));
      else if (m_scenario.refusedPasswords.contains(seen->second))
        violated(QStringLiteral("a refused save is not shown"),
                 item + QStringLiteral(" shows ") + QString::fromStdString(seen->second));
      else if (stored == collection.items.end())
        violated(QStringLiteral("no save is lost silently"), item + QStringLiteral(" was never saved"));
      else if (seen->second != stored->second)
        violated(
            QStringLiteral("no save is lost silently"),
            item + QStringLiteral(" shows %1, the last save reported stored is %2")
                       .arg(QString::fromStdString(seen->second), QString::fromStdString(stored->second)));
    }
  }

  // Nothing the service holds for `collection` opens with a key of someone who is no longer a
  // member: a removal re-encrypted everything under a key they never received.
  void checkRemovedKeys(const CollectionModel& collection, int number) {
    Json detail;
    for (int account = 0; account < kAccounts; ++account) {
      if (isMember(collection, account)) continue;
      SharingMember& holder = m_scenario.firstDevice(account);
      for (const Json& grant : m_scenario.grantsHeld(account, collection.id)) {
        if (detail.is_null())
          detail = m_scenario.firstDevice(collection.owner)
                       .call(QStringLiteral("/sharing/collections/") + collection.id);
        const GuardedKey key =
            SharingCrypto::openGrant(holder.client->identity(), objectField(grant, "owner"), grant);
        const std::string id = toUtf8(collection.id);
        auto opens = [&](const Json& envelope, const std::string& associatedData) {
          return failureOf([&] { holder.client->crypto().decryptJson(envelope, key, associatedData); })
              .isEmpty();
        };
        const QString whose = QStringLiteral("%1's key version %2 of c%3")
                                  .arg(QLatin1String(kNames[account]))
                                  .arg(integerFieldRequired(grant, "key_version"))
                                  .arg(number);
        if (opens(objectField(detail, "metadata"),
                  SharingCrypto::collectionAAD(id, integerFieldRequired(detail, "key_version"))))
          violated(QStringLiteral("a removed member's keys open nothing"),
                   whose + QStringLiteral(" opens the title"));
        for (const Json& item : arrayField(detail, "items"))
          if (opens(
                  objectField(item, "envelope"),
                  SharingCrypto::itemAAD(id, textField(item, "id"), integerFieldRequired(item, "key_version"),
                                         integerFieldRequired(item, "revision"))))
            violated(QStringLiteral("a removed member's keys open nothing"),
                     whose + QStringLiteral(" opens item ") + QString::fromStdString(textField(item, "id")));
      }
    }
  }

  void checkInvariants() {
    for (int index = 0; index < kDevices; ++index) {
      const QString failure = failureOf([&] { m_scenario.refreshed(index); });
      if (!failure.isEmpty()) {
        violated(QStringLiteral("every current member decrypts every item"),
                 deviceName(index) + QStringLiteral(" cannot refresh: ") + failure);
        continue;
      }
      for (std::size_t number = 0; number < m_scenario.model.size(); ++number)
        checkView(index, m_scenario.model[number], static_cast<int>(number + 1));
    }
    for (std::size_t number = 0; number < m_scenario.model.size(); ++number)
      checkRemovedKeys(m_scenario.model[number], static_cast<int>(number + 1));
  }

  QString report(quint64 step) const {
    return QStringLiteral("KD_SHARING_SEED=%1, step %2 of %3:\n  %4\nsteps:\n%5")
        .arg(m_seed)
        .arg(step)
        .arg(m_steps)
        .arg(m_violations.join(QStringLiteral("\n  ")), m_log.join(QLatin1Char('\n')));
  }

 private slots:
  void initTestCase() {
    qInfo("KD_SHARING_SEED=%llu KD_SHARING_STEPS=%llu", static_cast<unsigned long long>(m_seed),
          static_cast<unsigned long long>(m_steps));
    m_random.seed(m_seed);
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    for (const char* person : kNames) {
      auto first = newMember(m_server, QStringLiteral("%1@example.com").arg(QLatin1String(person)));
      QVERIFY(first);
      auto second = otherDevice(m_server, *first);
      QVERIFY(second);
      m_scenario.devices.push_back(std::move(first));
      m_scenario.devices.push_back(std::move(second));
    }
    for (int index = 0; index < kDevices; ++index) m_scenario.refreshed(index);  // publishes the identities
  }

  void invariantsHoldAfterEveryStep() {
    for (quint64 step = 1; step <= m_steps; ++step) {
      const std::optional<Move> drawn = draw([](const Move&) { return true; });
      QVERIFY(drawn);
      Move move = *drawn;
      std::optional<Move> intruder;
      if (move.kind != Kind::Create && below(2) == 0)
        intruder = draw([&](const Move& other) {
          return other.kind != Kind::Create && other.device != move.device &&
                 other.collection == move.collection;
        });
      m_log.append(QStringLiteral("  %1:").arg(step));
      try {
        play(move, intruder);
        checkInvariants();
      } catch (const std::exception& failure) {
        violated(QStringLiteral("the step could not run"), QString::fromUtf8(failure.what()));
      }
      if (!m_violations.isEmpty()) QFAIL(qPrintable(report(step)));
    }
    qInfo("%llu steps, %d moves, %d of them refused", static_cast<unsigned long long>(m_steps), m_stamp,
          m_refusals);
  }
};

QTEST_MAIN(SharingRandomTest)
#include "tst_sharing_random.moc"
