#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QUrl>
#include <QVariant>
#include <memory>
#include <utility>

namespace kd {

// One dialog shown above the root screen. Its QML file (`source`) draws it from this model and
// ends it with `finish` (a result) or `dismiss` (no result). The flow that opened it owns it.
// Subclasses name it `kd::DialogModel` in their base clause: the QML type registration finds a
// base type only by its qualified name, and the QML files see the base's members through it.
class DialogModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("created by the flow that shows the dialog")
  Q_PROPERTY(QUrl source READ source CONSTANT)
  Q_PROPERTY(bool dismissible READ dismissible CONSTANT)
  Q_PROPERTY(bool closesOnPressOutside READ closesOnPressOutside CONSTANT)

 public:
  // `dismissible`: Escape and a press outside (see closesOnPressOutside) close it without a result.
  DialogModel(QUrl source, bool dismissible, QObject* parent = nullptr);

  const QUrl& source() const { return m_source; }
  bool dismissible() const { return m_dismissible; }
  // Whether a press outside closes a dismissible dialog too (Escape always does).
  bool closesOnPressOutside() const { return m_closesOnPressOutside; }
  // Set before the dialog is shown, for dialogs a stray press should not close.
  void setClosesOnPressOutside(bool closes) { m_closesOnPressOutside = closes; }
  bool isFinished() const { return m_finished; }

  Q_INVOKABLE void finish(const QVariant& result);
  Q_INVOKABLE void dismiss();

 signals:
  // Emitted once; an invalid QVariant when the dialog was dismissed or closed from outside.
  void finished(const QVariant& result);

 private:
  QUrl m_source;
  bool m_dismissible;
  bool m_closesOnPressOutside = true;
  bool m_finished = false;
};

// Owns a dialog model for the flow that shows it. The model is deleted from the event loop, after
// the view that draws it has let go of it.
struct DeleteDialogLater {
  void operator()(DialogModel* model) const { model->deleteLater(); }
};
template <typename Model>
using DialogPtr = std::unique_ptr<Model, DeleteDialogLater>;
template <typename Model, typename... Args>
DialogPtr<Model> makeDialog(Args&&... args) {
  return DialogPtr<Model>(new Model(std::forward<Args>(args)...));
}

}  // namespace kd
