#include "workspace_fixture.h"

namespace kd::test {
namespace {

// A small vault: personal folders (one removed), a trust record, entries of every kind, a removed
// entry, archived ones, and a shared vault with a folder, a single-item collection holding its
// item, a read-only collection, an empty single-item collection and an item of a collection that
// is not loaded. Folder and trust records that are removed must still never be listed.
const char* const kPersonal = R"([
  {"id":"f-work","revision":1,"data":{"kind":"folder","title":"Trabalho"}},
  {"id":"f-home","revision":1,"data":{"kind":"folder","title":"Casa"}},
  {"id":"f-old","revision":2,"deleted":true,"data":{"kind":"folder","title":"Antiga"}},
  {"id":"t-1","revision":1,"data":{"kind":"trust","title":"Identidade verificada"}},
  {"id":"t-2","revision":2,"deleted":true,"data":{"kind":"trust","title":"Identidade removida"}},
  {"id":"p-bank","revision":3,"data":{"kind":"login","title":"Banco","username":"ana@example.com",
    "password":"segredo","favorite":true,"folder_id":"f-work","uris":[{"uri":"https://banco.example","match":"domain"}]}},
  {"id":"p-cafe","revision":1,"data":{"kind":"note","title":"Café da manhã","notes":"Receita de pão"}},
  {"id":"p-card","revision":1,"data":{"kind":"card","title":"Cartão Azul","folder_ids":["f-old"]}},
  {"id":"p-elida","revision":1,"data":{"kind":"identity","title":"ÉLIDA","folder_ids":["f-home","f-work"]}},
  {"id":"p-zeta","revision":4,"deleted":true,"data":{"kind":"login","title":"zeta","folder_id":"f-home"}},
  {"id":"p-moved","revision":2,"data":{"kind":"login","title":"Movido","moved_to":"c-vault"}},
  {"id":"p-moved-gone","revision":3,"deleted":true,"data":{"title":"Movido e excluído","moved_to":"c-item"}}
])";

const char* const kShared = R"([
  {"id":"sf-proj","collection":"c-vault","permission":"owner","data":{"kind":"folder","title":"Projetos"}},
  {"id":"s-server","collection":"c-vault","permission":"owner",
    "data":{"kind":"login","title":"Servidor","folder_ids":["sf-proj"]}},
  {"id":"s-wiki","collection":"c-vault","permission":"owner","data":{"kind":"login","title":"Wiki","favorite":true}},
  {"id":"s-trash","collection":"c-vault","permission":"owner","deleted":true,
    "data":{"kind":"note","title":"Lixo compartilhado"}},
  {"id":"s-single","collection":"c-item","permission":"edit","data":{"kind":"login","title":"Senha única"}},
  {"id":"s-orphan","collection":"c-gone","permission":"edit","data":{"kind":"login","title":"Avulso"}}
])";

const char* const kCollections = R"([
  {"id":"c-vault","kind":"vault","permission":"owner","data":{"title":"Equipe"}},
  {"id":"c-item","kind":"item","permission":"edit","data":{"title":"Senha única"}},
  {"id":"c-view","kind":"folder","permission":"view","data":{"title":"Leitura"}},
  {"id":"c-empty","kind":"item","permission":"owner","data":{"title":"Vazio"}}
])";

}  // namespace

WorkspaceCatalog& workspaceFixture() {
  static WorkspaceCatalog catalog(workspaceFixturePersonal(), workspaceFixtureShared(),
                                  workspaceFixtureCollections());
  return catalog;
}

Json workspaceFixturePersonal() {
  return parseJson(kPersonal);
}

Json workspaceFixtureShared() {
  return parseJson(kShared);
}

Json workspaceFixtureCollections() {
  return parseJson(kCollections);
}

}  // namespace kd::test
