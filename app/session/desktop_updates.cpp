/*
 * Connects the application to the update channel. The constructor picks the environment's
 * messenger or a local unconnected one, `bind` installs a handler for "prepareForUpdate" and
 * `dispose` removes it. `show` asks for "status" and opens the update dialog from the returned
 * map.
 */
#include "desktop_updates.h"

#include "controls/update_dialog.h"
#include "core/failures.h"
#include "session/session_context.h"

namespace kd {

DesktopUpdates::DesktopUpdates(SessionContext& context)
    : m_context(context),
      m_channel(context.environment.messenger ? *context.environment.messenger : m_unconnected,
                QString::fromLatin1(kChannelName), MethodMessenger::Side::Application) {}

void DesktopUpdates::bind(std::function<bool()> prepare) const {
  m_channel.setMethodCallHandler(
      [prepare = std::move(prepare)](const QString& method, const QVariant&, const MethodResult& reply) {
        if (method == QLatin1String("prepareForUpdate"))
          reply(MethodReply::success(prepare()));
        else
          reply(MethodReply::notImplemented());
      });
}

void DesktopUpdates::dispose() const {
  m_channel.setMethodCallHandler({});
}

QCoro::Task<void> DesktopUpdates::show() const {
  // Taken before the wait: the session may be gone by the time the reply comes.
  const MethodChannel channel = m_channel;
  const QPointer<SessionState> session(&m_context.session);
  DialogHost* dialogs = &m_context.dialogs;
  auto asking = channel.call(QStringLiteral("status"));
  const MethodReply status = co_await asking;
  // An Error reply becomes a GeneralFailure carrying the reply's message; any other kind that is
  // not Success is reported as not implemented.
  if (status.kind == MethodReply::Kind::Error) throw GeneralFailure(status.message);
  if (status.kind != MethodReply::Kind::Success)
    throw TypeFailure(QStringLiteral("update status: not implemented"));
  // The session lives inside the context: while it exists, so do the dialogs.
  if (!session || !session->shown()) co_return;
  const auto dialog = makeDialog<UpdateDialogModel>(channel, status.value.toMap());
  auto showing = dialogs->show(dialog.get());
  co_await showing;
}

}  // namespace kd
