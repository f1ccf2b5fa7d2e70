#pragma once

// The recovery codes, shown once after two-step verification was turned on.
//
// Inputs: the codes in the gateway's order, the file-saving operation (the
// enrolment hands it saveCodesFile) and the clock that dates the file.
// Exit: done(), emitted by "Done", which is enabled only once "I saved these
// codes" is ticked. There is no other way out: Escape, the back key or
// button and close requests are refused while the screen is shown.

#include <QPointer>
#include <cstdint>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/components/qk_lifetime.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace qk {

class MfaStatusLine;

class AppLocalizations;
class Clock;
class QkButton;

// Given a file name and a text, stores the text and gives the path.
using SaveCodesFile = std::function<QCoro::Task<QString>(QString fileName, QString text)>;

// A tappable row with a 22-point tick box and its label.
class TickRow : public QkPressable {
  Q_OBJECT
 public:
  TickRow(const QString& label, bool phone, QWidget* parent = nullptr);
  void setValue(bool value);
  bool value() const { return _value; }
  void setLabel(const QString& label);
  std::function<void(bool)> onChanged;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void onTap() override;
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  QString _label;
  bool _phone;
  bool _value = false;
};

class RecoveryCodesScreen : public QWidget {
  Q_OBJECT
 public:
  RecoveryCodesScreen(QStringList codes, SaveCodesFile saveFile, QWidget* parent = nullptr,
                      Clock* clock = nullptr);

  const QStringList& codes() const { return _codes; }
  bool ticked() const { return _ticked; }
  bool copied() const { return _copied; }
  bool copyFailed() const { return _copyFailed; }
  const std::optional<QString>& savedPath() const { return _savedPath; }
  bool saveFailed() const { return _saveFailed; }
  // "Save as file" is offered on macOS, Windows and Linux.
  static bool isDesktop();

 signals:
  void done();

 protected:
  void keyPressEvent(QKeyEvent*) override;
  void closeEvent(QCloseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  bool event(QEvent*) override;

 private:
  void _copy();
  void _save();
  QCoro::Task<void> copyNow();
  void _copyDone(bool ok);
  QCoro::Task<void> saveNow();
  void sync();
  void build();
  void showStatus();

  QStringList _codes;
  SaveCodesFile _saveFile;
  Clock* _clock;
  bool _phone;
  bool _ticked = false;
  bool _copied = false;
  bool _copyFailed = false;
  std::optional<QString> _savedPath;
  bool _saveFailed = false;
  uint64_t _saves = 0;  // saves started, the newest one's result shown

  QkButton* _copyButton = nullptr;
  QkButton* _saveButton = nullptr;
  TickRow* _tick = nullptr;
  QkButton* _done = nullptr;
  QWidget* _copyFailedSlot = nullptr;
  QWidget* _saveStatusSlot = nullptr;
  MfaStatusLine* _copyFailedLine = nullptr;
  MfaStatusLine* _saveStatusLine = nullptr;
  QWidget* _hint = nullptr;
  QkLifetime _life;  // last: ends before the other members go
};

}  // namespace qk
