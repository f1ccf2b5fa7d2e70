#pragma once

// The floating bar over a chart while one drawing is selected: colour,
// thickness, lock, delete and a More list (copy, hide, edit text).

#include <QAbstractButton>
#include <QPointer>
#include <QRgb>
#include <QWidget>
#include <functional>
#include <optional>

#include "chart/chart_tools_state.h"
#include "qk_ui/components/qk_lifetime.h"
#include "qk_ui/theme/qk_color_tokens.h"

namespace qk {

class AppLocalizations;

// The colour names offered, in order.
const QStringList& drawingColourNames();
// The named colours of one theme brightness.
std::optional<QRgb> drawingPalette(QkBrightness brightness, const QString& name);
// The user-facing name of a colour; any other name as it stands.
QString drawingColourName(const AppLocalizations& l10n, const QString& name);
// "text": the text colour; a palette name: its colour; anything else: accentText.
QRgb drawingColourOf(const QString& name, const QkColorTokens& tokens);

struct DrawingBarActions {
  std::function<void(const ChartDrawing&)> updateDrawing;
  std::function<void(const QString& id)> removeDrawing;
  std::function<void(const QString& id)> copyDrawing;
  // The text prompt; none: askDrawingText.
  std::function<void(QWidget* context, const std::optional<QString>& initial,
                     std::function<void(std::optional<QString>)>)> askText;
};

class DrawingBar : public QWidget {
  Q_OBJECT
 public:
  enum class Popover { colour, width, more };

  DrawingBar(ChartToolsState state, DrawingBarActions actions, QWidget* parent = nullptr);
  void setState(ChartToolsState state);
  // The drawing the bar edits, or none (the bar then shows nothing).
  std::optional<ChartDrawing> drawing() const;
  // The popover shown now.
  std::optional<Popover> shownPopover() const;
  QSize sizeHint() const override;

 private:
  void rebuild();
  void toggle(Popover p, const QString& id);
  void close();
  QWidget* pill(QWidget* parent, const ChartDrawing& d);
  QWidget* colourPopover(QWidget* parent, const ChartDrawing& d);
  QWidget* widthPopover(QWidget* parent, const ChartDrawing& d);
  QWidget* morePopover(QWidget* parent, const ChartDrawing& d);

  ChartToolsState _state;
  DrawingBarActions _actions;
  std::optional<Popover> _popover;
  std::optional<QString> _popoverFor;
  QWidget* _body = nullptr;
  // Last: ends before the other members go.
  QkLifetime _life;
};

}  // namespace qk
