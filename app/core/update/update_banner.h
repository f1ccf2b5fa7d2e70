#pragma once

// The update banner: offers a newer version, warns of a required update,
// reports a failed start, or shows the "what's new" notes once.

#include <QDateTime>
#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "core/update/update_types.h"

class QVariantAnimation;
class QGraphicsOpacityEffect;

namespace qk {

class AppLocalizations;
class QkBanner;
class QkButton;
class UpdateController;

// The label of every Update button.
QString updateActionLabel(const AppLocalizations& l10n, UpdateAction action, bool urgent);

// "Jan 5, 2026 14:30" in English, the same date and time in the interface's language.
QString updateBannerDate(const AppLocalizations& l10n, const QDateTime& local);

class UpdateBanner : public QWidget {
  Q_OBJECT
 public:
  using ToLocal = std::function<QDateTime(int64_t utcUs)>;

  UpdateBanner(UpdateController& controller, QMargins padding = {}, bool compact = false, ToLocal toLocal = {},
               QWidget* parent = nullptr);

  // The shown banner's box ("update-banner-<kind>" or "no-update-banner").
  QWidget* content() const { return _content; }
  UpdateBannerKind shownKind() const { return _shown; }

 private:
  // What one banner of a kind shows, in the texts given.
  struct Button {
    QString key;
    QString label;
    bool outlined = false;
    bool shown = true;
    std::function<void()> action;
  };
  struct Contents {
    QString title;
    QString body;
    QList<Button> buttons;  // the same keys for every state of one kind
  };
  Contents _contentsOf(const UpdateBannerState& state, const AppLocalizations& l10n) const;
  // Follows the controller: another kind gets its own parts, the same
  // kind takes its new words in place.
  void _follow();
  void _make(const UpdateBannerState& state);
  // The shown kind's words and buttons in the texts in force, in place.
  void _apply();

  UpdateController& _controller;
  QMargins _padding;
  bool _compact;
  ToLocal _toLocal;
  QPointer<QWidget> _content;
  QPointer<QkBanner> _banner;
  QList<QPointer<QkButton>> _buttons;
  UpdateBannerKind _shown = UpdateBannerKind::none;
  bool _hasShown = false;
  QVariantAnimation* _unfold = nullptr;
};

}  // namespace qk
