#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_text_view.h"

namespace qk {

class QkButton;

struct QkDetailLine {
  QkRichText label;
  QkRichText value;
};

struct QkDetailsCardSpec {
  QString title;
  QList<QkDetailLine> lines;
  QString doneLabel;
  QString closeTooltip;
  bool asSheet = false;
  std::function<void()> onDone;
  QString doneKey;
};

// Label and value lines with a Done button, as a dialog (Escape and Enter
// both run onDone) or as a sheet (no keys of its own).
class QkDetailsCard : public QWidget {
  Q_OBJECT
 public:
  explicit QkDetailsCard(const QkDetailsCardSpec& spec, QWidget* parent = nullptr);
  QkButton* doneButton() const { return _done; }
  QSize sizeHint() const override;

 protected:
  void keyPressEvent(QKeyEvent*) override;
  void showEvent(QShowEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void done();
  QkDetailsCardSpec _spec;
  QkButton* _done = nullptr;
  bool _finished = false;
};

struct QkCountdownBarSpec {
  QString message;
  double progress = 0;  // drawn clamped to 0 … 1
  QString undoLabel;
  QString undoKeyHint = QStringLiteral("Esc");
  std::function<void()> onUndo;
};

// A message with an Undo button over a progress strip; Escape undoes.
class QkCountdownBar : public QWidget {
  Q_OBJECT
 public:
  explicit QkCountdownBar(const QkCountdownBarSpec& spec, QWidget* parent = nullptr);
  void setProgress(double progress);
  double progress() const { return _spec.progress; }
  // Width of the strip for the current width.
  double stripWidth() const;
  QkButton* undoButton() const { return _undo; }

 protected:
  void keyPressEvent(QKeyEvent*) override;
  void showEvent(QShowEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  QkCountdownBarSpec _spec;
  QkButton* _undo = nullptr;
};

// A boxed message coloured by severity.
class QkNoticeBox : public QWidget {
  Q_OBJECT
 public:
  QkNoticeBox(const QkRichText& message, std::optional<char32_t> icon, QkSeverity severity,
              QWidget* parent = nullptr);
  // Other words in place; the icon and severity stay.
  void setMessage(const QkRichText& message);
  QkTextView* textView() const { return _text; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QkTextView* _text = nullptr;
};

// A boxed note with an icon and an optional help tip.
class QkBoxNote : public QWidget {
  Q_OBJECT
 public:
  QkBoxNote(const QString& message, char32_t icon, const std::optional<AppTipSpec>& tip = {},
            QWidget* parent = nullptr);
  AppTip* tip() const { return _tip; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  AppTip* _tip = nullptr;
};

}  // namespace qk
