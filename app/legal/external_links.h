#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/clock.h"
#include "qk_ui/components/qk_pressable.h"

class QLabel;

namespace qk {

// Opens `link` in the system browser or mail program, waiting at most 10 s.
// True when the system accepted it; every failure and the silence give false
// with one diagnostic line. Never throws.
QCoro::Task<bool> openExternalLink(QString link, Clock& clock = Clock::system());
inline constexpr std::chrono::seconds kExternalLinkLimit{10};

// The address alone for a "mailto" link, the whole link otherwise.
QString addressShownFor(const QString& link);
// The link `text` denotes when it is an "https" or "http" link with a host.
std::optional<QUrl> webLink(const QString& text);
// A "mailto" link with the address as its path.
QUrl mailtoLink(const QString& address);

// An underlined link text in the accent text colour; a tap runs the action.
class InlineLink : public QkPressable {
  Q_OBJECT
 public:
  InlineLink(const QString& text, std::function<void()> onTap, double size = 13, int weight = 500,
             QWidget* parent = nullptr);
  void setText(const QString& text);
  const QString& text() const { return _text; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void onTap() override;
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  QString _text;
  std::function<void()> _onTap;
  double _size;
  int _weight;
};

// Shown when the browser could not be opened: a caption and the address as
// selectable plain text.
class LinkOpenFailedNote : public QWidget {
  Q_OBJECT
 public:
  // `caption` is "Could not open your browser. Copy this address:" in the
  // user's language.
  LinkOpenFailedNote(const QString& caption, const QString& address,
                     QMargins padding = QMargins(), QWidget* parent = nullptr);
  QString address() const;
  QLabel* addressLabel() const { return _address; }
  // Another caption (a new language) or address for the same note.
  void setCaption(const QString& caption);
  void setAddress(const QString& address);

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* e) override;

 private:
  void applyTheme();
  QString _caption;
  QWidget* _captionBox = nullptr;
  QLabel* _address = nullptr;
};

}  // namespace qk
