#pragma once

#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QVariantMap>

#include "core/method_channel.h"
#include "dialog_model.h"

namespace kd {

// "Atualizações do Keldora": the version, the switch of automatic checks and "Verificar agora",
// drawn from the shell program's "status" map. Each action is one call on the update channel; the
// dialog is busy while it runs and shows its failure itself. A reply that arrives after the dialog
// closed changes nothing.
class UpdateDialogModel : public kd::DialogModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("created by the update settings flow")
  Q_PROPERTY(QString versionText READ versionText CONSTANT)
  Q_PROPERTY(QString automaticTitle READ automaticTitle CONSTANT)
  Q_PROPERTY(QString automaticDescription READ automaticDescription CONSTANT)
  Q_PROPERTY(bool automatic READ automatic NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

 public:
  UpdateDialogModel(MethodChannel channel, QVariantMap status, QObject* parent = nullptr);

  QString versionText() const;
  QString automaticTitle() const;
  QString automaticDescription() const;
  bool automatic() const { return m_automatic; }
  bool busy() const { return m_busy; }
  const QString& errorText() const { return m_errorText; }

  // The switch was moved to `automatic`.
  Q_INVOKABLE void setAutomatic(bool automatic);
  // "Verificar agora": the update library's own window takes over when the check starts.
  Q_INVOKABLE void checkNow();

 signals:
  void changed();

 private:
  void begin();
  void end(const QString& errorText);

  MethodChannel m_channel;
  QVariantMap m_status;
  bool m_automatic;
  bool m_busy = false;
  QString m_errorText;
};

}  // namespace kd
