#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

namespace kd {

// The answer to one method call: a value, an error (a code and a message), or "not implemented".
struct MethodReply {
  enum class Kind { Success, Error, NotImplemented };

  static MethodReply success(QVariant value = {}) { return {Kind::Success, std::move(value), {}, {}}; }
  static MethodReply error(QString code, QString message) {
    return {Kind::Error, {}, std::move(code), std::move(message)};
  }
  static MethodReply notImplemented() { return {Kind::NotImplemented, {}, {}, {}}; }

  Kind kind = Kind::NotImplemented;
  QVariant value;
  QString code;
  QString message;
};

// Sends the reply of one call; only its first use counts.
using MethodResult = std::function<void(MethodReply)>;
// Answers the calls that arrive on one end of a channel: the method's name, its one argument (an
// invalid QVariant when none), and how to reply (at once or later).
using MethodHandler =
    std::function<void(const QString& method, const QVariant& argument, MethodResult reply)>;

// The transport of named method channels between the shell program and the application module,
// both on the UI thread. A call made on one end reaches the handler of the other end from the event
// loop, never inside the call; so does the reply. A call to an end without a handler is answered
// "not implemented". Calls and replies still travelling when the messenger goes away are dropped.
class MethodMessenger : public QObject {
  Q_OBJECT
 public:
  enum class Side { Shell, Application };

  using QObject::QObject;

  // Installs (or, with an empty handler, removes) the handler of `side`'s end of `channel`.
  void setHandler(const QString& channel, Side side, const MethodHandler& handler);
  void invoke(const QString& channel, Side from, const QString& method, const QVariant& argument,
              MethodResult onReply);

 private:
  void deliver(const QString& channel, Side to, const QString& method, const QVariant& argument,
               MethodResult onReply);

  QHash<QString, MethodHandler> m_handlers[2];
};

// One end of a named channel: what each side holds.
class MethodChannel {
 public:
  MethodChannel(MethodMessenger& messenger, QString name, MethodMessenger::Side side)
      : m_messenger(&messenger), m_name(std::move(name)), m_side(side) {}

  void setMethodCallHandler(const MethodHandler& handler) const {
    m_messenger->setHandler(m_name, m_side, handler);
  }
  void invokeMethod(const QString& method, const QVariant& argument, MethodResult onReply) const {
    m_messenger->invoke(m_name, m_side, method, argument, std::move(onReply));
  }
  // The same call, awaited.
  [[nodiscard]] QCoro::Task<MethodReply> call(QString method, QVariant argument = {}) const;

 private:
  MethodMessenger* m_messenger;
  QString m_name;
  MethodMessenger::Side m_side;
};

}  // namespace kd
