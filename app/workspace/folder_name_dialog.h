#pragma once

#include <QtQml/qqmlregistration.h>
#include <QString>

#include "controls/dialog_model.h"

namespace kd {

// Asks for the name of a folder, a shared vault or a collection. "Cancelar", Escape and closeAll
// finish without a result; confirming finishes with {"title": the name trimmed, "shared": whether
// the "Pasta compartilhada" box was ticked (only where it is offered)}. An empty name is answered
// too: the caller says what is missing. A press outside does not close it.
class FolderNameDialogModel : public kd::DialogModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("opened by the vault workspace")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString fieldLabel READ fieldLabel CONSTANT)
  Q_PROPERTY(QString initialName READ initialName CONSTANT)
  Q_PROPERTY(bool offerSharedChoice READ offerSharedChoice CONSTANT)
  Q_PROPERTY(QString confirmLabel READ confirmLabel CONSTANT)
  Q_PROPERTY(int maxLength READ maxLength CONSTANT)

 public:
  static constexpr int kMaxLength = 100;

  FolderNameDialogModel(QString title, QString fieldLabel, QString initialName, bool offerSharedChoice,
                        QString confirmLabel, QObject* parent = nullptr);

  const QString& title() const { return m_title; }
  const QString& fieldLabel() const { return m_fieldLabel; }
  const QString& initialName() const { return m_initialName; }
  bool offerSharedChoice() const { return m_offerSharedChoice; }
  const QString& confirmLabel() const { return m_confirmLabel; }
  static int maxLength() { return kMaxLength; }

  // Finishes with the name (cut to the field's limit, then trimmed) and the shared choice.
  Q_INVOKABLE void confirm(const QString& name, bool shared);
  Q_INVOKABLE void cancel() { dismiss(); }

 private:
  QString m_title;
  QString m_fieldLabel;
  QString m_initialName;
  bool m_offerSharedChoice;
  QString m_confirmLabel;
};

}  // namespace kd
