#pragma once

#include <QList>
#include <QString>
#include <deque>
#include <optional>
#include <string>

#include "await_task.h"
#include "core/failures.h"
#include "core/json.h"
#include "storage/pin_prompt.h"

namespace kd::test {

// A PIN prompt that answers from a script and remembers how it was asked.
class ScriptedPrompt {
 public:
  // Queues the next answers: a PIN text, or none for a cancelled dialog.
  void answer(std::optional<std::string> pin) { m_answers.push_back(std::move(pin)); }
  // Called while the prompt is open, before it answers (e.g. a lock).
  void whileOpen(std::function<void()> action) { m_whileOpen = std::move(action); }
  const QList<bool>& asked() const { return m_asked; }
  int pending() const { return static_cast<int>(m_answers.size()); }

  PinPrompt prompt() {
    return [this](bool creating) { return respond(creating); };
  }

 private:
  QCoro::Task<std::optional<SecretBytes>> respond(bool creating) {
    m_asked.append(creating);
    if (m_whileOpen) std::exchange(m_whileOpen, nullptr)();
    if (m_answers.empty()) co_return std::nullopt;
    std::optional<std::string> pin = std::move(m_answers.front());
    m_answers.pop_front();
    if (!pin) co_return std::nullopt;
    co_return SecretBytes::fromText(*pin);
  }

  std::deque<std::optional<std::string>> m_answers;
  QList<bool> m_asked;
  std::function<void()> m_whileOpen;
};

// A complete saved access as the device writes it.
inline Json sampleRecord(const std::string& token = "token-1") {
  return Json{{"version", 1},
              {"uid", "5b0e4c3a-7d1f-4a8e-9c61-2f4b8d9e0a17"},
              {"email", "ana@example.com"},
              {"token", token},
              {"ring", Json{{"version", 2}, {"key_id", "k1"}}},
              {"root", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="},
              {"recovery", nullptr}};
}

// A document as text, so that comparisons print what differs.
inline QString show(const Json& value) {
  return QString::fromStdString(dumpJson(value));
}
inline QString show(const std::optional<Json>& value) {
  return value ? show(*value) : QStringLiteral("none");
}

// The text of the failure `task` raises, or "" when it completes.
template <typename T>
QString failureOf(QCoro::Task<T> task) {
  try {
    awaitTask(std::move(task));
  } catch (const Failure& failure) {
    return failure.text();
  }
  return {};
}

}  // namespace kd::test
