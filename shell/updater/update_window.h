#pragma once

#include <QObject>
#include <memory>

class QQuickView;

namespace kd {

class UpdateWindowModel;

// The update library's own top-level window, "Atualização do Keldora", drawing `model` with the
// app's theme and controls (the app's QML module must be loaded, as it is once the app runs).
// Closing it by the window manager is left to the model, like Escape.
class UpdateWindow : public QObject {
  Q_OBJECT
 public:
  explicit UpdateWindow(UpdateWindowModel& model);
  ~UpdateWindow() override;

  // Shows the window in front and gives it the keyboard.
  void show();
  void hide();
  bool isVisible() const;
  QQuickView& view() { return *m_view; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  UpdateWindowModel& m_model;
  std::unique_ptr<QQuickView> m_view;
};

}  // namespace kd
