#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "qk_ui/components/qk_help_tip.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

class QkTextView;

// What an AppTip shows: its subject and its help text. Components that take
// an optional tip take this and build the AppTip themselves.
struct AppTipSpec {
  QString label;
  QString message;
};

// The app's help tip: a QkHelpTip whose spoken label is the catalogue's
// help prefix followed by the subject.
class AppTip : public QkHelpTip {
  Q_OBJECT
 public:
  AppTip(const QString& label, const QString& message, QWidget* parent = nullptr,
         Clock* clock = nullptr);
  explicit AppTip(const AppTipSpec& spec, QWidget* parent = nullptr)
      : AppTip(spec.label, spec.message, parent) {}
  QString subject() const { return _subject; }
  // Another subject and text for the same tip.
  void setTexts(const QString& label, const QString& message);

 protected:
  bool event(QEvent* e) override;

 private:
  void relabel();
  QString _subject;
};

// A text followed by an AppTip; the text wraps or shrinks before the tip.
class TextWithTip : public QWidget {
  Q_OBJECT
 public:
  TextWithTip(const QString& text, const QString& tipLabel, const QString& tip,
              QWidget* parent = nullptr);
  void setStyle(const QkTextStyle& style);
  void setTextAlign(Qt::Alignment align);
  void setTextKey(const QString& key);
  QkTextView* textView() const { return _text; }
  AppTip* tip() const { return _tip; }

 private:
  QkTextView* _text;
  AppTip* _tip;
};

}  // namespace qk
