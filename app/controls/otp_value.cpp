#include "otp_value.h"

#include "vault/otp.h"

namespace kd {

OtpValueModel::OtpValueModel(QObject* parent) : OtpValueModel(Clock::system(), parent) {}

OtpValueModel::OtpValueModel(Clock& clock, QObject* parent) : QObject(parent), m_clock(&clock) {}

OtpValueModel::~OtpValueModel() = default;

void OtpValueModel::setKeyText(const QString& keyText) {
  if (keyText == m_keyText) return;
  m_keyText = keyText;
  emit keyTextChanged();
  refresh();
}

void OtpValueModel::setRunning(bool running) {
  if (running == this->running()) return;
  if (running) {
    refresh();
    scheduleRefresh();
  } else {
    m_next.reset();
  }
  emit runningChanged();
}

void OtpValueModel::setClock(Clock& clock) {
  const bool wasRunning = running();
  m_next.reset();
  m_clock = &clock;
  refresh();
  if (wasRunning) scheduleRefresh();
}

QString OtpValueModel::caption() const {
  return m_failed ? QString() : QStringLiteral("Autenticador · renova em %1s").arg(m_remaining);
}

QString OtpValueModel::failureText() {
  return QStringLiteral("Chave do autenticador inválida. Edite este acesso.");
}

void OtpValueModel::refresh() {
  try {
    const OtpCode current = totp(m_keyText, *m_clock);
    m_code = current.code;
    m_remaining = current.remaining;
    m_failed = false;
  } catch (...) {
    // Whatever went wrong, the display shows one text; the key text itself is never shown.
    m_code.clear();
    m_remaining = 0;
    m_failed = true;
  }
  emit displayChanged();
}

// The next refresh falls on the next whole second of the wall clock, where codes change.
void OtpValueModel::scheduleRefresh() {
  const qint64 intoSecond = ((m_clock->nowMs() % 1000) + 1000) % 1000;
  m_next = m_clock->schedule(1000 - intoSecond, [this] {
    refresh();
    scheduleRefresh();
  });
}

}  // namespace kd
