// The change log of the account's items, paged by cursor. It holds the latest change of every
// item: the cursor is the change number of the last change a page carried.
#include <QUrlQuery>
#include <utility>

#include "server/http/api_router.h"
#include "server/http/http_error.h"
#include "server/service/routes.h"
#include "server/store/database.h"

namespace kd::server {
namespace {

// Text that is not an integer, empty text included, and negative numbers are refused with 400.
qint64 cursorOf(const QString& text) {
  bool ok = false;
  const qint64 cursor = text.toLongLong(&ok);
  if (!ok || cursor < 0)
    throw HttpError(status::kBadRequest, QStringLiteral("Cursor de sincronização inválido."));
  return cursor;
}

Json changes(Request& request, int pageSize) {
  const QUrlQuery query(request.url());
  // With no cursor the log is read from its start, since every change_seq is above 0.
  const qint64 cursor = query.hasQueryItem(QStringLiteral("cursor"))
                            ? cursorOf(query.queryItemValue(QStringLiteral("cursor")))
                            : 0;
  SqlQuery q = request.db().query(
      QStringLiteral("SELECT item_id, revision, key_id, envelope, deleted, change_seq FROM items"
                     " WHERE account_id = ? AND change_seq > ? ORDER BY change_seq LIMIT ?"));
  // One row more than a page is fetched, so the extra row tells whether more follow without a
  // count: a page size of 100 fetches 101.
  q.bind(request.accountId()).bind(cursor).bind(qint64{pageSize} + 1).exec();
  Json list = Json::array();
  // An empty page leaves the cursor where it was, so the device asks again from the same point.
  qint64 next = cursor;
  bool hasMore = false;
  while (q.next()) {
    // cmp_equal compares the unsigned list size with the signed page size without sign conversion;
    // the extra row sets has_more and is not sent.
    if (std::cmp_equal(list.size(), pageSize)) {
      hasMore = true;
      break;
    }
    list.push_back({{"item_id", toUtf8(q.text(0))},
                    {"revision", q.integer(1)},
                    {"key_id", toUtf8(q.text(2))},
                    {"envelope", parseJson(toUtf8(q.text(3)))},
                    {"deleted", q.integer(4) != 0}});
    // The cursor returned is the change_seq of the last change this page carried.
    next = q.integer(5);
  }
  return {{"changes", std::move(list)}, {"cursor", next}, {"has_more", hasMore}};
}

}  // namespace

void addSyncRoutes(ApiRouter& router, int pageSize) {
  router.add(ApiRouter::Method::Get, QStringLiteral("/sync/changes"),
             [pageSize](Request& request) { return changes(request, pageSize); });
}

}  // namespace kd::server
