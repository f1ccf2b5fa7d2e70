#pragma once

#include "chart/indicator_settings/indicator_controls.h"
#include "chart/indicator_settings/indicator_edit_session.h"
#include "qk_ui/components/qk_lifetime.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QScrollArea;

namespace qk {

class AppLocalizations;
class ChartAdapter;
class IndicatorInputsTab;
class IndicatorVisibilityTab;
class IndicatorPopover;
class QkButton;
class QkRoute;
class QkTextView;

// The edit of one indicator instance: title, numbers line, three tabs and
// the footer with the defaults menu, Cancel and Ok. It owns the session and
// cancels it however it is closed, unless Ok committed.
class IndicatorSettingsWindow : public QWidget {
  Q_OBJECT
 public:
  enum class Tab { inputs, style, visibility };

  IndicatorSettingsWindow(std::unique_ptr<IndicatorEditSession> session, QString symbol,
                          QString timeframeText, bool sheet, QWidget* parent = nullptr);
  ~IndicatorSettingsWindow() override;

  IndicatorEditSession& session() const { return *_session; }
  Tab tab() const { return _tab; }
  void showTab(Tab tab);
  bool sheet() const { return _sheet; }
  bool defaultsOpen() const { return _defaultsOpen; }
  bool savedShown() const { return _saved; }
  QString title() const;
  QString numbersLine() const;
  QWidget* shownTab() const { return _tabContent; }
  QSize sizeHint() const override;
  // The first input of a dialog, else the window itself.
  void takeInitialFocus();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void _ok();
  void _cancel();
  void _openDefaults();
  void _setDefaultsOpen(bool open);
  void _sync();
  void _build();
  void _applyTexts(const AppLocalizations& l10n);
  void _refit();
  void _queueRefit();

  std::unique_ptr<IndicatorEditSession> _session;
  QString _symbol;
  QString _timeframeText;
  bool _sheet;
  Tab _tab = Tab::inputs;
  bool _defaultsOpen = false;
  bool _saved = false;
  bool _refitQueued = false;
  QkTextView* _title = nullptr;
  IndicatorPressable* _close = nullptr;
  QkTextView* _numbers = nullptr;
  QList<IndicatorPressable*> _tabs;
  QScrollArea* _tabArea = nullptr;
  QWidget* _tabContent = nullptr;
  IndicatorPressable* _defaults = nullptr;
  QWidget* _defaultsGlyph = nullptr;
  QkTextView* _savedNote = nullptr;
  QkButton* _cancelButton = nullptr;
  QkButton* _okButton = nullptr;
  QPointer<IndicatorPopover> _defaultsPopover;
  // Last: ends before the other members go.
  QkLifetime _life;
};

// True when a window of this size shows the settings as a bottom sheet.
bool indicatorSettingsAsSheet(QSize window);

// Opens the settings of instance `instanceId` over the window of `context`;
// none (and nothing shown) when the chart no longer holds it. `closed` runs
// when the window has gone.
QkRoute* showIndicatorSettings(QWidget* context, ChartAdapter& bridge, const QString& instanceId,
                               IndicatorDefaultsSaver defaults, const QString& symbol,
                               const QString& timeframeText, std::function<void()> closed = {});

}  // namespace qk
