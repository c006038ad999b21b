#include "dialog_host.h"

#include <QCoreApplication>
#include <coroutine>

namespace kd {
namespace {

// Waits for a dialog's result. The waiting flow resumes from the event loop, never inside the
// dialog's own signal, so the flow may delete the dialog at once. A dialog destroyed without a
// result resumes the flow with none.
class DialogResult {
 public:
  explicit DialogResult(DialogModel* model) : m_model(model) {}

  bool await_ready() const noexcept { return !m_model || m_model->isFinished(); }
  void await_suspend(std::coroutine_handle<> waiting) {
    auto resume = [this, waiting](const QVariant& result) {
      QObject::disconnect(m_finished);
      QObject::disconnect(m_destroyed);
      m_result = result;
      QMetaObject::invokeMethod(
          qApp, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    };
    m_finished = QObject::connect(m_model, &DialogModel::finished, resume);
    m_destroyed = QObject::connect(m_model, &QObject::destroyed, [resume] { resume(QVariant()); });
  }
  QVariant await_resume() const { return m_result; }

 private:
  QPointer<DialogModel> m_model;
  QVariant m_result;
  QMetaObject::Connection m_finished;
  QMetaObject::Connection m_destroyed;
};

}  // namespace

QCoro::Task<QVariant> DialogHost::show(DialogModel* model) {
  if (model->isFinished()) co_return QVariant();
  QPointer<DialogModel> guard(model);
  QPointer<DialogHost> self(this);
  m_open.append(guard);
  emit dialogsChanged();
  DialogResult closing(model);
  QVariant result = co_await closing;
  if (self) self->remove(guard);
  co_return result;
}

void DialogHost::closeAll() {
  // Newest first, as a person would close them; each finish removes its entry.
  while (!m_open.isEmpty()) {
    QPointer<DialogModel> top = m_open.takeLast();
    emit dialogsChanged();
    if (top) top->dismiss();
  }
}

QList<QObject*> DialogHost::dialogs() const {
  QList<QObject*> list;
  for (const auto& model : m_open)
    if (model) list.append(model.data());
  return list;
}

void DialogHost::remove(DialogModel* model) {
  if (m_open.removeAll(model) > 0) emit dialogsChanged();
}

}  // namespace kd
