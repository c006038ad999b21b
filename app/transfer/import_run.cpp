/*
 * Runs an import plan through the caller's hooks: new folders first, then each entry, awaiting
 * every store before the next one starts. A folder's id comes from the folders created in this run
 * or, failing that, from the vault snapshot in hooks.items. Progress is reported after each item
 * and cancellation is asked before each one. Any exception ends the run and is returned in the
 * outcome instead of propagating.
 */
#include "transfer/import_run.h"

#include <map>

#include "core/failures.h"
#include "vault/entry.h"

namespace kd {

QCoro::Task<ImportOutcome> runImport(ImportPlan plan, bool includeDuplicates, ImportRunHooks hooks) {
  const std::vector<const ImportRow*> rows = plan.rowsToCreate(includeDuplicates);
  ImportOutcome outcome;
  outcome.total = static_cast<int>(plan.newFolders.size() + rows.size());
  const auto stored = [&] {
    ++outcome.created;
    if (hooks.progress) hooks.progress(outcome.created, outcome.total);
  };
  const auto stop = [&] {
    outcome.cancelled = hooks.cancelled && hooks.cancelled();
    return outcome.cancelled;
  };
  // The folders this run created, by title.
  std::map<QString, std::string> createdFolders;
  const auto folderId = [&](const QString& title) {
    const auto created = createdFolders.find(title);
    // Created folders are matched by exact title; vault folders go through folderIdTitled, which
    // trims their titles.
    return created != createdFolders.end() ? created->second : folderIdTitled(*hooks.items, title);
  };
  try {
    for (const QString& title : plan.newFolders) {
      if (stop()) co_return outcome;
      // A folder that landed meanwhile (an earlier run) is used as it is.
      if (folderId(title).empty()) {
        Json folder = Json::object();
        folder["kind"] = "folder";
        folder["title"] = toUtf8(title);
        auto storing = hooks.store(normalizeEntry(folder));
        createdFolders[title] = co_await storing;
      }
      // A folder that already exists is counted as stored too, so created reaches total on a full
      // run.
      stored();
    }
    for (const ImportRow* row : rows) {
      if (stop()) co_return outcome;
      Json data = row->data;
      if (!row->folder.isEmpty()) {
        const std::string id = folderId(row->folder);
        // The FormatFailure thrown here is caught below, so the run ends at this row and keeps the
        // items already stored.
        if (id.empty())
          throw FormatFailure(QStringLiteral("A pasta \"%1\" não está no cofre.").arg(row->folder));
        data["folder_id"] = id;
        data["folder_ids"] = Json::array({id});
      }
      auto storing = hooks.store(std::move(data));
      co_await storing;
      stored();
    }
  } catch (...) {
    outcome.failure = std::current_exception();
  }
  co_return outcome;
}

}  // namespace kd
