#pragma once

// The working area of the main window below the toolbar: the Market Watch
// panel (or its rail), the chart pane, the toolbox along the bottom, the two
// dividers and the order ticket, docked at the right or floating over the
// chart. Laid out by hand from the shell's layout on every pass; during a
// slide only the two animated sizes change.

#include <QPointer>
#include <QWidget>

#include "shell/desktop_layout.h"

namespace qk {

class DockedTicketPanel;
class FloatingTicketPanel;
class MarketWatchRail;
class PanelDivider;
class PanelSlide;
class ShellHost;
class ShellToolboxHeader;

class ShellRegions : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kGrip = 6;

  explicit ShellRegions(ShellHost& shell, QWidget* parent = nullptr);
  ~ShellRegions() override;
  // The Market Watch panel's content (the screen, or a placeholder).
  QWidget* marketWatchScreen() const { return _mwContent; }

  // The layout pass: docking, limits, slide targets, divider parameters.
  void relayout();

  QWidget* marketWatchPanel() const { return _mwPanel; }
  QWidget* marketWatchContent() const { return _mwContent; }
  MarketWatchRail* rail() const { return _rail; }
  QWidget* chartPane() const { return _chartPane; }
  QWidget* toolboxPanel() const { return _tbPanel; }
  QWidget* toolboxBody() const { return _tbBody; }
  ShellToolboxHeader* toolboxHeader() const { return _tbHeader; }
  PanelDivider* marketWatchDivider() const { return _mwDivider; }
  PanelDivider* toolboxDivider() const { return _tbDivider; }
  DockedTicketPanel* dockedTicket() const { return _docked; }
  FloatingTicketPanel* floatingTicket() const { return _floating; }
  PanelSlide* marketWatchSlide() const { return _mwSlide; }
  PanelSlide* toolboxSlide() const { return _tbSlide; }
  const PanelLimits& marketWatchLimits() const { return _mwLimits; }
  const PanelLimits& toolboxLimits() const { return _tbLimits; }
  double shownMarketWatchWidth() const { return _mwShown; }
  double shownToolboxHeight() const { return _tbShown; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* _marketWatch();
  void _place();
  void _placeTicketPanels(bool docked);
  void _showToolboxTab();
  void _retranslate();

  ShellHost& _shell;
  QWidget* _mwPanel;
  QWidget* _mwContent;
  MarketWatchRail* _rail;
  QWidget* _chartPane;
  QWidget* _tbPanel;
  ShellToolboxHeader* _tbHeader;
  QWidget* _tbLine;
  QWidget* _tbBody;
  QList<QWidget*> _tabViews;
  PanelDivider* _mwDivider;
  PanelDivider* _tbDivider;
  QPointer<DockedTicketPanel> _docked;
  QPointer<FloatingTicketPanel> _floating;
  PanelSlide* _mwSlide;
  PanelSlide* _tbSlide;
  PanelLimits _mwLimits;
  PanelLimits _tbLimits;
  double _mwShown = 0;
  double _tbShown = 0;
  bool _docking = false;
  bool _inPass = false;
};

}  // namespace qk
