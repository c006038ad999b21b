#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace kd {

// What the update window shows, and the person's answers, for the library to act on. The library
// moves it from stage to stage; QML draws it and tests drive it without QML. Each stage has a main
// button (Enter), maybe a second one, and a meaning for closing the window (Escape).
class UpdateWindowModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("created by the update library")
  Q_PROPERTY(Stage stage READ stage NOTIFY changed)
  Q_PROPERTY(QString currentVersion READ currentVersion NOTIFY changed)
  Q_PROPERTY(QString newVersion READ newVersion NOTIFY changed)
  Q_PROPERTY(QString notes READ notes NOTIFY changed)
  Q_PROPERTY(QString message READ message NOTIFY changed)
  Q_PROPERTY(double progress READ progress NOTIFY changed)
  Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
  Q_PROPERTY(QString primaryText READ primaryText NOTIFY changed)
  Q_PROPERTY(QString secondaryText READ secondaryText NOTIFY changed)

 public:
  enum class Stage {
    Checking,
    UpToDate,
    // A newer version: its notes, "Instalar" and "Agora não".
    Offer,
    Downloading,
    Verifying,
    // The app is asked whether it may close for the installer.
    WaitingToClose,
    Installing,
    Installed,
    // The package was refused; `message` says why.
    Refused,
    // The check failed; `message` says why.
    CheckFailed,
    // The download or the installer failed; `message` says why.
    Failed,
    // The app could not close now; the verified package is kept for another try.
    AppBusy,
  };
  Q_ENUM(Stage)

  // What the person asked for.
  enum class Action {
    Install,
    // "Agora não", "Fechar", Escape or closing the window where nothing is running.
    Dismiss,
    // "Cancelar" while downloading, or closing the window then.
    Cancel,
    // "Tentar novamente".
    Retry,
    // Closing the window while something runs that cannot be interrupted.
    Hide,
  };
  Q_ENUM(Action)

  explicit UpdateWindowModel(QObject* parent = nullptr) : QObject(parent) {}

  Stage stage() const { return m_stage; }
  const QString& currentVersion() const { return m_currentVersion; }
  const QString& newVersion() const { return m_newVersion; }
  const QString& notes() const { return m_notes; }
  const QString& message() const { return m_message; }
  // 0 to 1 while downloading.
  double progress() const;
  // "12,3 MB de 40,0 MB" while downloading.
  QString progressText() const;
  // The buttons' labels; empty when the stage has no such button.
  QString primaryText() const;
  QString secondaryText() const;

  // The library's side.
  void showChecking(const QString& currentVersion);
  void showUpToDate(const QString& currentVersion);
  void showOffer(const QString& currentVersion, const QString& newVersion, const QString& notes);
  void showDownloading(qint64 total);
  void setReceived(qint64 received);
  void showStage(Stage stage);
  // Refused, CheckFailed, Failed or AppBusy, with the sentence that says why.
  void showProblem(Stage stage, const QString& message);

  // The window's side: the main button (also Enter), the second button, and closing the window
  // (also Escape). Each emits `requested` with what it means in the current stage, or nothing.
  Q_INVOKABLE void pressPrimary();
  Q_INVOKABLE void pressSecondary();
  Q_INVOKABLE void close();

 signals:
  void changed();
  void requested(kd::UpdateWindowModel::Action action);

 private:
  Stage m_stage = Stage::Checking;
  QString m_currentVersion;
  QString m_newVersion;
  QString m_notes;
  QString m_message;
  qint64 m_received = 0;
  qint64 m_total = 0;
};

}  // namespace kd
