/*
 * Tests WorkspaceCatalog, which is built from three JSON arrays (personal items, shared items,
 * collections), keeps their readable records with normalised data, and answers scope, type and
 * search queries over them. Most rows run against the fixture catalog built once from the
 * fixture's three arrays; tests needing damaged or long input build their own catalog from copies.
 * select turns a scope id into a WorkspaceSelection, falling back to "all" for ids it cannot
 * resolve, and list takes that selection with a type and a search text. Results are compared as
 * titles in order, so the catalog's sort is part of every expectation.
 */
#include <QTest>
#include <array>

#include "core/failures.h"
#include "core/json.h"
#include "vault/workspace_catalog.h"
#include "workspace_fixture.h"

using namespace kd;
using namespace Qt::StringLiterals;

namespace {

// Maps items to their data.title texts in the same order, so a comparison checks both which items
// came back and their order.
QStringList titles(const std::vector<const Json*>& items) {
  QStringList result;
  for (const Json* item : items) result.append(toQString(item->at("data").at("title").get<std::string>()));
  return result;
}

// Searches the fixture catalog's stored personal array first, then its shared one, so tests see
// the records after normalisation; an unknown id throws so a misspelled row fails instead of
// returning nothing.
const Json& itemWithId(const std::string& id) {
  for (const Json* list : {&test::workspaceFixture().personal(), &test::workspaceFixture().sharedItems()}) {
    for (const Json& item : *list) {
      if (item.at("id") == id) return item;
    }
  }
  throw std::runtime_error("no fixture item " + id);
}

// A null pointer, as select gives when the scope has no folder or collection, becomes an empty
// title so rows can expect "".
QString titleAt(const Json* object) {
  return object ? toQString(object->at("data").at("title").get<std::string>()) : QString();
}

// The eight live entries in sorted order: deleted records, records with moved_to, folders and
// trust records are absent.
const QStringList kEveryLiveEntry{u"Avulso"_s,      u"Banco"_s,    u"Café da manhã"_s, u"Cartão Azul"_s,
                                  u"Senha única"_s, u"Servidor"_s, u"Wiki"_s,          u"ÉLIDA"_s};

}  // namespace

class WorkspaceCatalogTest : public QObject {
  Q_OBJECT

 private slots:
  // Scope, type filter and search together, and the order of what is listed.
  void list_data() {
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expected");

    // Titles in lower-cased code-unit order: "É" sorts after every ASCII letter.
    QTest::newRow("all") << "all"
                         << "all"
                         << "" << kEveryLiveEntry;
    QTest::newRow("favorites") << "favorites"
                               << "all"
                               << "" << QStringList{u"Banco"_s, u"Wiki"_s};
    QTest::newRow("personal") << "personal"
                              << "all"
                              << ""
                              << QStringList{u"Banco"_s, u"Café da manhã"_s, u"Cartão Azul"_s, u"ÉLIDA"_s};
    QTest::newRow("shared") << "shared"
                            << "all"
                            << "" << QStringList{u"Avulso"_s, u"Senha única"_s, u"Servidor"_s, u"Wiki"_s};
    // Cartão Azul is listed although it names f-old, because f-old is deleted and a folder that is
    // not live counts as no folder.
    QTest::newRow("unfiled counts only live folders")
        << "unfiled"
        << "all"
        << "" << QStringList{u"Café da manhã"_s, u"Cartão Azul"_s};
    // Trash lists only deleted entries: the deleted folder f-old, the deleted trust record t-2 and
    // the deleted record with moved_to stay out.
    QTest::newRow("trash: no folder, trust or archived record")
        << "trash"
        << "all"
        << "" << QStringList{u"Lixo compartilhado"_s, u"zeta"_s};
    QTest::newRow("personal folder") << "f-work"
                                     << "all"
                                     << "" << QStringList{u"Banco"_s, u"ÉLIDA"_s};
    // zeta names f-home but is deleted, so only the identity entry remains in the folder.
    QTest::newRow("personal folder leaves out removed entries") << "f-home"
                                                                << "all"
                                                                << "" << QStringList{u"ÉLIDA"_s};
    QTest::newRow("collection") << "c-vault"
                                << "all"
                                << "" << QStringList{u"Servidor"_s, u"Wiki"_s};
    // Servidor names sf-proj in folder_ids while Wiki names no folder, so narrowing c-vault to
    // sf-proj drops Wiki.
    QTest::newRow("shared folder narrows its collection") << "sf-proj"
                                                          << "all"
                                                          << "" << QStringList{u"Servidor"_s};
    QTest::newRow("single-item collection") << "c-item"
                                            << "all"
                                            << "" << QStringList{u"Senha única"_s};
    QTest::newRow("empty collection") << "c-view"
                                      << "all"
                                      << "" << QStringList{};
    // A deleted folder's id does not resolve, so the listing is that of scope "all" rather than
    // empty.
    QTest::newRow("removed folder falls back to all") << "f-old"
                                                      << "all"
                                                      << "" << kEveryLiveEntry;
    QTest::newRow("unknown scope falls back to all") << "gone"
                                                     << "all"
                                                     << "" << kEveryLiveEntry;
    QTest::newRow("type note") << "all"
                               << "note"
                               << "" << QStringList{u"Café da manhã"_s};
    QTest::newRow("type card") << "all"
                               << "card"
                               << "" << QStringList{u"Cartão Azul"_s};
    QTest::newRow("type identity in folder") << "f-work"
                                             << "identity"
                                             << "" << QStringList{u"ÉLIDA"_s};
    QTest::newRow("type in trash") << "trash"
                                   << "note"
                                   << "" << QStringList{u"Lixo compartilhado"_s};
    // A lone space is not treated as an empty search, yet it still finds every entry.
    QTest::newRow("single space matches all") << "all"
                                              << "all"
                                              << " " << kEveryLiveEntry;
    // Case is folded, so "CAFÉ" finds "Café", but accents are not, so "cafe" finds nothing.
    QTest::newRow("accent is not folded") << "all"
                                          << "all"
                                          << "cafe" << QStringList{};
    QTest::newRow("accented upper case matches") << "all"
                                                 << "all"
                                                 << "CAFÉ" << QStringList{u"Café da manhã"_s};
    QTest::newRow("upper-case title found in lower case") << "all"
                                                          << "all"
                                                          << "élida" << QStringList{u"ÉLIDA"_s};
    QTest::newRow("username") << "all"
                              << "all"
                              << "ANA@" << QStringList{u"Banco"_s};
    QTest::newRow("site") << "all"
                          << "all"
                          << "banco.example" << QStringList{u"Banco"_s};
    QTest::newRow("notes") << "all"
                           << "all"
                           << "pão" << QStringList{u"Café da manhã"_s};
    // "banco ana" spans the title and the username, which matches only because the searched fields
    // are compared as one text with a single space between them.
    QTest::newRow("fields joined by one space") << "all"
                                                << "all"
                                                << "banco ana" << QStringList{u"Banco"_s};
    // The leading space is kept, and no entry's searched text contains " banco".
    QTest::newRow("search is not trimmed") << "all"
                                           << "all"
                                           << " banco" << QStringList{};
    // Banco's password value is not among the searched fields.
    QTest::newRow("password is not searched") << "all"
                                              << "all"
                                              << "segredo" << QStringList{};
    QTest::newRow("archived entries are not found") << "all"
                                                    << "all"
                                                    << "movido" << QStringList{};
    QTest::newRow("search in trash") << "trash"
                                     << "all"
                                     << "ZET" << QStringList{u"zeta"_s};
    QTest::newRow("search within collection") << "c-vault"
                                              << "all"
                                              << "wi" << QStringList{u"Wiki"_s};
  }
  // The scope id goes through select first, because list takes a resolved selection rather than a
  // raw id.
  void list() {
    QFETCH(QString, scope);
    QFETCH(QString, type);
    QFETCH(QString, search);
    QFETCH(QStringList, expected);
    const WorkspaceCatalog& catalog = test::workspaceFixture();
    QCOMPARE(titles(catalog.list(catalog.select(scope), type, search)), expected);
  }

  void select_data() {
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QString>("resolved");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("sharedFolder");
    QTest::addColumn<QString>("collection");

    QTest::newRow("fixed scope") << "favorites"
                                 << "favorites"
                                 << "" << false << "";
    QTest::newRow("personal folder") << "f-home"
                                     << "f-home"
                                     << "Casa" << false << "";
    QTest::newRow("collection") << "c-vault"
                                << "c-vault"
                                << "" << false << "Equipe";
    // A shared folder yields both its own record and the collection it belongs to, and sets
    // sharedFolder to tell it apart from a personal folder.
    QTest::newRow("shared folder selects its collection") << "sf-proj"
                                                          << "sf-proj"
                                                          << "Projetos" << true << "Equipe";
    QTest::newRow("removed folder") << "f-old"
                                    << "all"
                                    << "" << false << "";
    QTest::newRow("collection no longer loaded") << "c-gone"
                                                 << "all"
                                                 << "" << false << "";
    // t-1 is a live record with a title, but a trust record is no scope, so it resolves to "all".
    QTest::newRow("trust record is no scope") << "t-1"
                                              << "all"
                                              << "" << false << "";
  }
  void select() {
    QFETCH(QString, scope);
    QFETCH(QString, resolved);
    QFETCH(QString, folder);
    QFETCH(bool, sharedFolder);
    QFETCH(QString, collection);
    const WorkspaceSelection selection = test::workspaceFixture().select(scope);
    QCOMPARE(selection.scope, resolved);
    QCOMPARE(titleAt(selection.folder), folder);
    QCOMPARE(selection.sharedFolder, sharedFolder);
    QCOMPARE(titleAt(selection.collection), collection);
  }

  // Labels come as fixed scopes, personal folders, collections, shared folders, then trash;
  // deleted folders, trust records and empty collections such as c-empty follow that rule too,
  // with c-empty listed and f-old not.
  void scopeLabelsInBuildOrder() {
    const std::vector<std::pair<QString, QString>> expected{
        {u"all"_s, u"Todos os acessos"_s},  {u"favorites"_s, u"Favoritos"_s}, {u"personal"_s, u"Meu cofre"_s},
        {u"shared"_s, u"Compartilhados"_s}, {u"unfiled"_s, u"Sem pasta"_s},   {u"f-work"_s, u"Trabalho"_s},
        {u"f-home"_s, u"Casa"_s},           {u"c-vault"_s, u"Equipe"_s},      {u"c-item"_s, u"Senha única"_s},
        {u"c-view"_s, u"Leitura"_s},        {u"c-empty"_s, u"Vazio"_s},       {u"sf-proj"_s, u"Projetos"_s},
        {u"trash"_s, u"Lixeira"_s}};
    QCOMPARE(test::workspaceFixture().scopeLabels(), expected);
    QCOMPARE(test::workspaceFixture().scopeLabel(u"sf-proj"_s), u"Projetos"_s);
    // A scope with no label, here a deleted folder, gives an empty string.
    QCOMPARE(test::workspaceFixture().scopeLabel(u"f-old"_s), QString());
  }

  // A later label for the same id replaces the title and keeps the first position; a folder
  // whose id is a fixed scope's cannot take that scope's place in the list.
  void laterScopeLabelReplacesEarlier() {
    // The folder "dup" and the collection "dup" share an id, so the collection's title replaces
    // the folder's in the folder's slot; the folder with id "trash" neither adds a row nor renames
    // Lixeira.
    const WorkspaceCatalog catalog(parseJson(R"([{"id":"dup","data":{"kind":"folder","title":"Pasta"}},
                      {"id":"trash","data":{"kind":"folder","title":"Minha lixeira"}}])"),
                                   Json::array(), parseJson(R"([{"id":"dup","data":{"title":"Coleção"}}])"));
    const std::vector<std::pair<QString, QString>> expected{
        {u"all"_s, u"Todos os acessos"_s},  {u"favorites"_s, u"Favoritos"_s}, {u"personal"_s, u"Meu cofre"_s},
        {u"shared"_s, u"Compartilhados"_s}, {u"unfiled"_s, u"Sem pasta"_s},   {u"dup"_s, u"Coleção"_s},
        {u"trash"_s, u"Lixeira"_s}};
    QCOMPARE(catalog.scopeLabels(), expected);
  }

  // folders lists only live personal folders; entries lists personal then shared entries in input
  // order, deleted and moved ones included, but no folders or trust records.
  void derivedLists() {
    const WorkspaceCatalog& catalog = test::workspaceFixture();
    QCOMPARE(titles(catalog.folders()), (QStringList{u"Trabalho"_s, u"Casa"_s}));
    QCOMPARE(titles(catalog.entries()),
             (QStringList{u"Banco"_s, u"Café da manhã"_s, u"Cartão Azul"_s, u"ÉLIDA"_s, u"zeta"_s,
                          u"Movido"_s, u"Movido e excluído"_s, u"Servidor"_s, u"Wiki"_s,
                          u"Lixo compartilhado"_s, u"Senha única"_s, u"Avulso"_s}));
    // Records are copied with their data normalised; the record around the data is kept.
    const Json& card = itemWithId("p-card");
    // The fixture gives p-card no schema; the stored copy gains schema 2 while revision and the
    // folder_ids naming a deleted folder stay as they were.
    QVERIFY(card.at("revision") == Json(1));
    QVERIFY(card.at("data").at("schema") == Json(2));
    QVERIFY(card.at("data").at("folder_ids") == Json::array({"f-old"}));
    // p-moved-gone has no kind in the fixture; normalisation gives it "login".
    QVERIFY(itemWithId("p-moved-gone").at("data").at("kind") == Json("login"));

    // A null collection asks for personal folders; a collection gives its shared folders, and the
    // single-item collection has none.
    QCOMPARE(titles(catalog.foldersFor(nullptr)), (QStringList{u"Trabalho"_s, u"Casa"_s}));
    QCOMPARE(titles(catalog.foldersFor(catalog.select(u"c-vault"_s).collection)), QStringList{u"Projetos"_s});
    QCOMPARE(titles(catalog.foldersFor(catalog.select(u"c-item"_s).collection)), QStringList{});
    QCOMPARE(catalog.unreadableIds(), QStringList{});
  }

  // An item whose data is not an entry is left out and its id reported; every other item is
  // listed as before.
  void unreadableItemsAreLeftOut_data() {
    QTest::addColumn<QString>("data");
    QTest::addColumn<bool>("shared");
    QTest::newRow("array") << "[1,2]" << false;
    QTest::newRow("text") << R"("texto")" << false;
    QTest::newRow("number") << "42" << false;
    QTest::newRow("null") << "null" << false;
    QTest::newRow("boolean") << "true" << false;
    QTest::newRow("shared item's array") << "[1,2]" << true;
  }
  // The damaged record goes in at position 1 so it sits between valid items, not at an edge of the
  // list.
  void unreadableItemsAreLeftOut() {
    QFETCH(QString, data);
    QFETCH(bool, shared);
    Json personal = test::workspaceFixturePersonal();
    Json sharedItems = test::workspaceFixtureShared();
    Json damaged{{"id", "x-damaged"}, {"revision", 1}, {"data", parseJson(data.toStdString())}};
    // A collection field puts the damaged record on the shared path, with the id of a loaded
    // collection.
    if (shared) damaged["collection"] = "c-vault";
    Json& list = shared ? sharedItems : personal;
    list.insert(list.begin() + 1, std::move(damaged));
    const WorkspaceCatalog catalog(personal, sharedItems, test::workspaceFixtureCollections());
    // Skipping the damaged record must leave listing, entries and scope labels exactly as in the
    // undamaged fixture.
    QCOMPARE(titles(catalog.list(catalog.select(u"all"_s), u"all"_s, QString())), kEveryLiveEntry);
    QCOMPARE(titles(catalog.entries()), titles(test::workspaceFixture().entries()));
    QCOMPARE(catalog.scopeLabels(), test::workspaceFixture().scopeLabels());
    QCOMPARE(catalog.unreadableIds(), QStringList{u"x-damaged"_s});
  }

  // A long list is prepared in two halves: the result keeps the list's order, and damaged records
  // of both halves are reported in list order.
  void longListKeepsItsOrder() {
    // Damaged records at 10 and 900 sit far apart in the 1200, and the expected ids keep that
    // order.
    Json personal = Json::array();
    QStringList expectedTitles;
    for (int index = 0; index < 1200; ++index) {
      const std::string id = "item-" + std::to_string(index);
      if (index == 10 || index == 900) {
        personal.push_back({{"id", id}, {"revision", 1}, {"data", "danificado"}});
        continue;
      }
      // Equal titles in pairs: the sort keeps list order between them.
      const std::string title = "Título " + std::to_string(10000 + index / 2);
      personal.push_back({{"id", id}, {"revision", 1}, {"data", {{"kind", "note"}, {"title", title}}}});
      expectedTitles.append(toQString(title));
    }
    const WorkspaceCatalog catalog(personal, Json::array(), Json::array());
    QCOMPARE(catalog.unreadableIds(), (QStringList{u"item-10"_s, u"item-900"_s}));
    QCOMPARE(titles(catalog.entries()), expectedTitles);
    const std::vector<const Json*> listed = catalog.list(catalog.select(u"all"_s), u"all"_s, QString());
    QCOMPARE(titles(listed), expectedTitles);
    // item-0 and item-1 share a title, so item-0 coming first shows the sort kept input order
    // between them.
    QCOMPARE(qTextOrEmpty(*listed[0], "id"), u"item-0"_s);
    QCOMPARE(qTextOrEmpty(*listed[1], "id"), u"item-1"_s);

    // An item that is not an object throws TypeFailure, while an object whose data is not an entry
    // is only left out and reported.
    personal[1100] = 7;
    QVERIFY_THROWS_EXCEPTION(TypeFailure, WorkspaceCatalog(personal, Json::array(), Json::array()));
  }

  // Each keystroke lists what a new catalog lists for the same text: longer texts look among the
  // last listing's entries, a shorter text, another filter or another scope among all of them.
  // The list is long enough to be filtered on two threads.
  void typingListsWhatANewCatalogLists() {
    Json personal = Json::array();
    for (int index = 0; index < 1200; ++index) {
      // Titles run from "Título 10000" to "Título 11199"; every third item is a login and every
      // seventh a favorite, giving the type and scope filters something to narrow.
      personal.push_back({{"id", "item-" + std::to_string(index)},
                          {"revision", 1},
                          {"data",
                           {{"kind", index % 3 == 0 ? "login" : "note"},
                            {"title", "Título " + std::to_string(10000 + index)},
                            {"favorite", index % 7 == 0}}}});
    }
    const WorkspaceCatalog typed(personal, Json::array(), Json::array());
    // Grows the search from "1" to "1055", shrinks it to "10", changes case, then type, then
    // scope, repeats one text unchanged, and ends with a text matching nothing.
    const QList<std::array<QString, 3>> keystrokes{{u"all"_s, u"all"_s, QString()},
                                                   {u"all"_s, u"all"_s, u"1"_s},
                                                   {u"all"_s, u"all"_s, u"10"_s},
                                                   {u"all"_s, u"all"_s, u"105"_s},
                                                   {u"all"_s, u"all"_s, u"1055"_s},
                                                   {u"all"_s, u"all"_s, u"10"_s},
                                                   {u"all"_s, u"all"_s, u"TÍTULO 101"_s},
                                                   {u"all"_s, u"login"_s, u"título 101"_s},
                                                   {u"all"_s, u"login"_s, u"título 1011"_s},
                                                   {u"favorites"_s, u"login"_s, u"título 1011"_s},
                                                   {u"favorites"_s, u"login"_s, u"título 10"_s},
                                                   {u"all"_s, u"all"_s, u"título 10"_s},
                                                   {u"all"_s, u"all"_s, u"título 10"_s},
                                                   {u"all"_s, u"all"_s, u"título 10x"_s}};
    for (const auto& [scope, type, text] : keystrokes) {
      // A fresh catalog has listed nothing before, so its result is the reference for what the
      // reused catalog must give.
      const WorkspaceCatalog fresh(personal, Json::array(), Json::array());
      const QStringList expected = titles(fresh.list(fresh.select(scope), type, text));
      QCOMPARE(titles(typed.list(typed.select(scope), type, text)), expected);
    }
    // Every title contains "1", so after the narrower searches above all 1200 entries must come
    // back; a result taken from an earlier narrowed listing would be shorter.
    QCOMPARE(typed.list(typed.select(u"all"_s), u"all"_s, u"1"_s).size(), std::size_t{1200});
  }

  // Each argument must be an array and each item an object; an object, null or a number in their
  // place throws TypeFailure.
  void notArraysAreRefused() {
    QVERIFY_THROWS_EXCEPTION(TypeFailure, WorkspaceCatalog(Json::object(), Json::array(), Json::array()));
    QVERIFY_THROWS_EXCEPTION(TypeFailure, WorkspaceCatalog(Json::array(), Json::array(), Json()));
    QVERIFY_THROWS_EXCEPTION(TypeFailure, WorkspaceCatalog(Json::array({1}), Json::array(), Json::array()));
  }

  void source_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one folder") << "p-bank"
                                << "Trabalho";
    // p-elida names f-home first, but the titles follow the personal folder list, where Trabalho
    // comes before Casa, joined by " · ".
    QTest::newRow("folders in list order") << "p-elida"
                                           << "Trabalho · Casa";
    QTest::newRow("no folder") << "p-cafe"
                               << "Sem pasta";
    // f-old is deleted, so an item naming only it falls back to "Sem pasta".
    QTest::newRow("only a removed folder") << "p-card"
                                           << "Sem pasta";
    QTest::newRow("collection title") << "s-server"
                                      << "Equipe";
    // c-gone is not among the collections, so the generic shared label is used.
    QTest::newRow("collection not loaded") << "s-orphan"
                                           << "Compartilhado";
  }
  void source() {
    QFETCH(QString, id);
    QFETCH(QString, expected);
    QCOMPARE(test::workspaceFixture().source(itemWithId(id.toStdString())), expected);
  }

  void acceptsNewItems_data() {
    QTest::addColumn<QString>("scope");
    QTest::addColumn<bool>("expected");
    QTest::newRow("all") << "all" << true;
    QTest::newRow("trash") << "trash" << true;
    QTest::newRow("personal folder") << "f-work" << true;
    QTest::newRow("shared vault") << "c-vault" << true;
    QTest::newRow("shared folder of a vault") << "sf-proj" << true;
    // An item collection that already holds its item accepts no more, while the empty c-empty
    // does; a view-only collection refuses.
    QTest::newRow("item collection holding its item") << "c-item" << false;
    QTest::newRow("empty item collection") << "c-empty" << true;
    QTest::newRow("view collection") << "c-view" << false;
  }
  void acceptsNewItems() {
    QFETCH(QString, scope);
    QFETCH(bool, expected);
    QCOMPARE(test::workspaceFixture().acceptsNewItems(test::workspaceFixture().select(scope)), expected);
  }

  void isEditable_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("writesAllowed");
    QTest::addColumn<bool>("expected");
    // An item with no collection field is personal and editable exactly when writes are allowed.
    QTest::newRow("personal") << R"({"id":"a"})" << true << true;
    QTest::newRow("personal, writes not allowed") << R"({"id":"a"})" << false << false;
    QTest::newRow("shared with edit") << R"({"collection":"c","permission":"edit"})" << true << true;
    QTest::newRow("shared as owner") << R"({"collection":"c","permission":"owner"})" << true << true;
    // Shared items need "edit" or "owner"; "view" refuses even when writes are allowed.
    QTest::newRow("shared with view") << R"({"collection":"c","permission":"view"})" << true << false;
    QTest::newRow("shared, writes not allowed")
        << R"({"collection":"c","permission":"edit"})" << false << false;
  }
  void isEditable() {
    QFETCH(QString, item);
    QFETCH(bool, writesAllowed);
    QFETCH(bool, expected);
    QCOMPARE(kd::isEditable(parseJson(item.toStdString()), writesAllowed), expected);
  }

  void kindLabels() {
    QCOMPARE(kindLabel("login"), u"Login"_s);
    QCOMPARE(kindLabel("note"), u"Nota segura"_s);
    QCOMPARE(kindLabel("card"), u"Cartão"_s);
    QCOMPARE(kindLabel("identity"), u"Identidade"_s);
    // A kind that is not an entry, such as folder, has no label and gives an empty string.
    QCOMPARE(kindLabel("folder"), QString());
  }
};

QTEST_APPLESS_MAIN(WorkspaceCatalogTest)
#include "tst_workspace_catalog.moc"
