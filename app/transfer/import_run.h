#pragma once

#include <QCoroTask>
#include <exception>
#include <functional>

#include "core/json.h"
#include "transfer/import_plan.h"

namespace kd {

// What an import run is given. Every item goes through `store`, the normal saving of one new
// personal item without the refresh of the list, which completes once the item is stored and
// gives its id; the list is refreshed once, after the run.
struct ImportRunHooks {
  std::function<QCoro::Task<std::string>(Json data)> store;
  // The vault's items (a stable address) as they were before the run.
  const Json* items = nullptr;
  // Called after every stored item: how many of how many.
  std::function<void(int done, int total)> progress;
  // Asked before every item: true stops the run there.
  std::function<bool()> cancelled;
};

// How a run ended: `created` items stored (folders included) of `total`; a run stopped by a
// failure holds it, a cancelled one says so. What was stored stays, whole.
struct ImportOutcome {
  int created = 0;
  int total = 0;
  bool cancelled = false;
  std::exception_ptr failure;
};

// Creates the plan's new folders, then its entries one by one, each filed in its folder.
// Never throws: a failure ends the run and is returned.
[[nodiscard]] QCoro::Task<ImportOutcome> runImport(ImportPlan plan, bool includeDuplicates,
                                                   ImportRunHooks hooks);

}  // namespace kd
