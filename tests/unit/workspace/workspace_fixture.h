#pragma once

#include "vault/workspace_catalog.h"

namespace kd::test {

// A catalog of a small vault with personal folders, entries of every kind, removed and archived
// records, and shared collections of every kind with their items.
WorkspaceCatalog& workspaceFixture();

// The lists the fixture catalog is built from, for catalogs built over a changed copy.
Json workspaceFixturePersonal();
Json workspaceFixtureShared();
Json workspaceFixtureCollections();

}  // namespace kd::test
