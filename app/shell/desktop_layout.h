#pragma once

// The main window's panel sizes and open flags, the size limits of each
// panel for the current window, and the pure functions that turn a divider
// position into a size with a snap tag.

#include <cstddef>
#include <optional>

namespace qk {

namespace layout_sizes {
inline constexpr double marketWatchMin = 280;
inline constexpr double marketWatchMax = 560;
inline constexpr double marketWatchDefault = 316;
inline constexpr double marketWatchRail = 36;
inline constexpr double dockedTicketWidth = 344;
inline constexpr double chartMinBesideTicket = 600;
inline constexpr double toolboxMax = 440;
inline constexpr double toolboxMin = 180;
inline constexpr double toolboxDefault = 250;
inline constexpr double toolboxHeader = 34;
inline constexpr double freeAboveToolbox = 150;
inline constexpr double infoMin = 96;
inline constexpr double snapDistance = 8;
inline constexpr double collapseDistance = 30;
}  // namespace layout_sizes

struct DesktopLayout {
  double marketWatchWidth = layout_sizes::marketWatchDefault;
  bool marketWatchOpen = true;
  double toolboxHeight = layout_sizes::toolboxDefault;
  bool toolboxOpen = true;
  std::optional<double> infoHeight;
  bool infoOpen = false;

  // The one default layout.
  static const DesktopLayout& defaults();

  struct Changes {
    std::optional<double> marketWatchWidth = {};
    std::optional<bool> marketWatchOpen = {};
    std::optional<double> toolboxHeight = {};
    std::optional<bool> toolboxOpen = {};
    std::optional<double> infoHeight = {};
    std::optional<bool> infoOpen = {};
    // Drops the info height, whatever infoHeight says.
    bool clearInfoHeight = false;
  };
  DesktopLayout copyWith(const Changes& c) const;

  friend bool operator==(const DesktopLayout&, const DesktopLayout&) = default;
};

size_t qHash(const DesktopLayout& layout, size_t seed = 0);

struct PanelLimits {
  double min = 0;
  double max = 0;
  double preferred = 0;
  std::optional<double> fitSize;
  bool cappedByTicket = false;
  friend bool operator==(const PanelLimits&, const PanelLimits&) = default;
};

enum class PanelTag { none, defaultSize, fit, smallest, largest, chartKeeps, closed };

struct PanelResize {
  double size = 0;
  PanelTag tag = PanelTag::none;
  bool collapse = false;
  friend bool operator==(const PanelResize&, const PanelResize&) = default;
};

PanelLimits marketWatchLimits(bool ticketDocked, double windowWidth, std::optional<double> fitWidth = std::nullopt);
double marketWatchShownWidth(bool ticketDocked, double wantedWidth, double windowWidth);
double widenedMarketWatchWidth(bool ticketDocked, double askedWidth, double currentWidth, double windowWidth);

PanelLimits toolboxLimits(double availableHeight, std::optional<double> fitHeight = std::nullopt);
double toolboxShownHeight(double wantedHeight, double availableHeight);
std::optional<double> toolboxFitHeight(std::optional<double> measured, const PanelLimits& limits);

PanelLimits infoLimits(double availableHeight, double fitHeight, double reserve);

double stepSize(const PanelLimits& limits, double size, double delta);
PanelResize resolveResize(const PanelLimits& limits, double position);

DesktopLayout layoutToRestoreAfterReset(const DesktopLayout& current, const std::optional<DesktopLayout>& earlier);

// The docking rule: a held ticket docks when the chart keeps its minimum
// width beside it; the wanted Market Watch width counts, at most 316.
bool ticketDocks(bool ticketHeld, const DesktopLayout& layout, double windowWidth);

}  // namespace qk
