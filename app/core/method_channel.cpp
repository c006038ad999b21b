/*
 * Carries method calls between the shell and application ends of named channels. MethodMessenger
 * keeps one handler table per side, keyed by channel name. invoke queues the call on the event
 * loop, and deliver, run later, hands the other side's handler a reply function that fires once
 * and is itself queued back. MethodChannel::call wraps this callback in an awaitable: a shared
 * ReplySlot joins the reply with the suspended coroutine.
 */
#include "method_channel.h"

#include <QPointer>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace kd {
namespace {

// Shell maps to slot 0 of the two handler tables, and Application to slot 1.
int indexOf(MethodMessenger::Side side) {
  return side == MethodMessenger::Side::Shell ? 0 : 1;
}

MethodMessenger::Side otherSide(MethodMessenger::Side side) {
  return side == MethodMessenger::Side::Shell ? MethodMessenger::Side::Application
                                              : MethodMessenger::Side::Shell;
}

// Where the reply of one awaited call meets the coroutine waiting for it.
struct ReplySlot {
  // Filled by the reply callback and moved out once by await_resume.
  std::optional<MethodReply> reply;
  // Set only while a coroutine is suspended; cleared when the coroutine is resumed or its awaiter
  // goes away.
  std::coroutine_handle<> waiting;
};

class ReplyAwaiter {
 public:
  explicit ReplyAwaiter(std::shared_ptr<ReplySlot> slot) : m_slot(std::move(slot)) {}
  // A coroutine destroyed while it waits is not resumed by a late reply.
  ~ReplyAwaiter() { m_slot->waiting = {}; }
  ReplyAwaiter(const ReplyAwaiter&) = delete;
  ReplyAwaiter& operator=(const ReplyAwaiter&) = delete;

  // Normally false: the reply comes back through the event loop, so call has already suspended
  // before it arrives.
  bool await_ready() const noexcept { return m_slot->reply.has_value(); }
  void await_suspend(std::coroutine_handle<> handle) noexcept { m_slot->waiting = handle; }
  MethodReply await_resume() { return std::move(*m_slot->reply); }

 private:
  std::shared_ptr<ReplySlot> m_slot;
};

}  // namespace

void MethodMessenger::setHandler(const QString& channel, Side side, const MethodHandler& handler) {
  if (handler)
    m_handlers[indexOf(side)].insert(channel, handler);
  else
    m_handlers[indexOf(side)].remove(channel);
}

void MethodMessenger::invoke(const QString& channel, Side from, const QString& method,
                             const QVariant& argument, MethodResult onReply) {
  QMetaObject::invokeMethod(
      this,
      [this, channel, to = otherSide(from), method, argument, onReply = std::move(onReply)]() mutable {
        deliver(channel, to, method, argument, std::move(onReply));
      },
      Qt::QueuedConnection);
}

void MethodMessenger::deliver(const QString& channel, Side to, const QString& method,
                              const QVariant& argument, MethodResult onReply) {
  // The reply travels back through the event loop, once.
  auto pending = std::make_shared<MethodResult>(std::move(onReply));
  // Every copy of this function shares `pending`, and the exchange empties it, so a second use
  // does nothing, like a use after the messenger is gone.
  MethodResult reply = [messenger = QPointer<MethodMessenger>(this), pending](MethodReply answer) {
    if (!messenger || !*pending) return;
    MethodResult callback = std::exchange(*pending, nullptr);
    QMetaObject::invokeMethod(
        messenger.data(),
        [callback = std::move(callback), answer = std::move(answer)]() mutable {
          callback(std::move(answer));
        },
        Qt::QueuedConnection);
  };
  const auto handler = m_handlers[indexOf(to)].constFind(channel);
  if (handler == m_handlers[indexOf(to)].cend()) {
    // The same queued path answers a channel with no handler, so even this reply never arrives
    // inside invoke.
    reply(MethodReply::notImplemented());
    return;
  }
  // A copy: the handler may replace itself while it runs.
  const MethodHandler handle = *handler;
  handle(method, argument, std::move(reply));
}

QCoro::Task<MethodReply> MethodChannel::call(QString method, QVariant argument) const {
  auto slot = std::make_shared<ReplySlot>();
  invokeMethod(method, argument, [slot](MethodReply reply) {
    slot->reply = std::move(reply);
    // The handle is taken out of the slot before it is resumed, so the coroutine is resumed at
    // most once.
    if (const std::coroutine_handle<> waiting = std::exchange(slot->waiting, {})) waiting.resume();
  });
  ReplyAwaiter awaiter(slot);
  MethodReply reply = co_await awaiter;
  co_return reply;
}

}  // namespace kd
