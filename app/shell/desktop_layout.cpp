/*
 * Computes panel sizes from the window's dimensions with functions that change no stored state.
 * Each panel's limits function gives the range and preferred size. The shown-size functions clamp
 * a wanted size into that range for display, so a wish too big for the current window can stay in
 * the layout. A divider drag passes the same limits to resolveResize, which picks a size, a tag
 * and whether to collapse.
 */
#include "shell/desktop_layout.h"

#include <QHashFunctions>
#include <algorithm>
#include <cmath>

namespace qk {

namespace ls = layout_sizes;

namespace {
// The lower bound wins if the bounds ever cross, a case std::clamp leaves undefined.
double clampTo(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }
}  // namespace

const DesktopLayout& DesktopLayout::defaults() {
  static const DesktopLayout d;
  return d;
}

DesktopLayout DesktopLayout::copyWith(const Changes& c) const {
  DesktopLayout out = *this;
  if (c.marketWatchWidth) out.marketWatchWidth = *c.marketWatchWidth;
  if (c.marketWatchOpen) out.marketWatchOpen = *c.marketWatchOpen;
  if (c.toolboxHeight) out.toolboxHeight = *c.toolboxHeight;
  if (c.toolboxOpen) out.toolboxOpen = *c.toolboxOpen;
  if (c.infoHeight) out.infoHeight = c.infoHeight;
  if (c.infoOpen) out.infoOpen = *c.infoOpen;
  // Must follow the infoHeight assignment so that clearing wins. An empty infoHeight in the
  // changes means "keep", so it cannot clear.
  if (c.clearInfoHeight) out.infoHeight.reset();
  return out;
}

size_t qHash(const DesktopLayout& l, size_t seed) {
  QtPrivate::QHashCombine combine;
  seed = combine(seed, l.marketWatchWidth);
  seed = combine(seed, l.marketWatchOpen);
  seed = combine(seed, l.toolboxHeight);
  seed = combine(seed, l.toolboxOpen);
  seed = combine(seed, l.infoHeight ? ::qHash(*l.infoHeight) : size_t(0x9e3779b9));
  seed = combine(seed, l.infoOpen);
  return seed;
}

PanelLimits marketWatchLimits(bool ticketDocked, double windowWidth, std::optional<double> fitWidth) {
  PanelLimits l;
  // What is left once the ticket and the chart's minimum are served: a 1300 wide window leaves
  // 356. Below 1224 the panel's own minimum of 280 wins and the chart gets less than 600.
  const double room = windowWidth - ls::dockedTicketWidth - ls::chartMinBesideTicket;
  l.cappedByTicket = ticketDocked && room < ls::marketWatchMax;
  l.max = l.cappedByTicket ? std::max(ls::marketWatchMin, room) : ls::marketWatchMax;
  l.min = ls::marketWatchMin;
  l.preferred = ls::marketWatchDefault;
  // A fit size out of range is dropped, not clamped, so it offers no snap point.
  if (fitWidth && *fitWidth >= ls::marketWatchMin && *fitWidth <= l.max) l.fitSize = fitWidth;
  return l;
}

double marketWatchShownWidth(bool ticketDocked, double wantedWidth, double windowWidth) {
  const PanelLimits l = marketWatchLimits(ticketDocked, windowWidth);
  return clampTo(wantedWidth, l.min, l.max);
}

double widenedMarketWatchWidth(bool ticketDocked, double askedWidth, double currentWidth, double windowWidth) {
  const double shown = marketWatchShownWidth(ticketDocked, currentWidth, windowWidth);
  if (askedWidth <= shown) return currentWidth;
  const PanelLimits l = marketWatchLimits(ticketDocked, windowWidth);
  // The stored width never shrinks here. With 500 stored but 356 shown, asking for 400 still
  // returns 500.
  return std::max(currentWidth, std::min(askedWidth, l.max));
}

PanelLimits toolboxLimits(double availableHeight, std::optional<double> fitHeight) {
  PanelLimits l;
  l.max = std::max(ls::toolboxHeader, std::min(availableHeight - ls::freeAboveToolbox, ls::toolboxMax));
  // In a short window the minimum gives way too, keeping min <= max: 300 available makes both 150.
  l.min = std::min(ls::toolboxMin, l.max);
  l.preferred = clampTo(ls::toolboxDefault, l.min, l.max);
  if (fitHeight && *fitHeight >= l.min && *fitHeight <= l.max) l.fitSize = fitHeight;
  return l;
}

double toolboxShownHeight(double wantedHeight, double availableHeight) {
  const PanelLimits l = toolboxLimits(availableHeight);
  return clampTo(wantedHeight, l.min, l.max);
}

std::optional<double> toolboxFitHeight(std::optional<double> measured, const PanelLimits& limits) {
  if (measured && *measured >= limits.min && *measured <= limits.max) return measured;
  return std::nullopt;
}

PanelLimits infoLimits(double availableHeight, double fitHeight, double reserve) {
  PanelLimits l;
  l.max = std::max(ls::infoMin, std::min(availableHeight - reserve, fitHeight));
  l.min = ls::infoMin;
  l.preferred = clampTo(std::min(fitHeight, l.max), ls::infoMin, l.max);
  return l;
}

double stepSize(const PanelLimits& limits, double size, double delta) {
  return clampTo(size + delta, limits.min, limits.max);
}

PanelResize resolveResize(const PanelLimits& l, double x) {
  // Tested on the raw position, since clamping would hide the overshoot. With a minimum of 280,
  // 249 collapses and 250 gives 280.
  if (x < l.min - ls::collapseDistance) return {l.min, PanelTag::closed, true};
  const double clamped = clampTo(x, l.min, l.max);
  struct Candidate {
    double size;
    PanelTag tag;
  };
  Candidate candidates[2] = {{l.preferred, PanelTag::defaultSize}, {0, PanelTag::none}};
  int count = 1;
  if (l.fitSize && *l.fitSize != l.preferred) candidates[count++] = {*l.fitSize, PanelTag::fit};
  std::optional<Candidate> taken;
  double takenDistance = 0;
  for (int i = 0; i < count; ++i) {
    const Candidate& c = candidates[i];
    if (c.size < l.min || c.size > l.max) continue;
    const double distance = std::abs(x - c.size);
    if (distance > ls::snapDistance) continue;
    // Strict comparison lets the preferred size win a tie: between 316 and a fit of 320, 318 gives
    // 316 and 319 gives 320.
    if (!taken || distance < takenDistance) {
      taken = c;
      takenDistance = distance;
    }
  }
  if (taken) return {taken->size, taken->tag, false};
  PanelTag tag = PanelTag::none;
  if (clamped == l.min) tag = PanelTag::smallest;
  else if (clamped == l.max) tag = l.cappedByTicket ? PanelTag::chartKeeps : PanelTag::largest;
  return {clamped, tag, false};
}

DesktopLayout layoutToRestoreAfterReset(const DesktopLayout& current, const std::optional<DesktopLayout>& earlier) {
  // Resetting an already default layout keeps the earlier one, which would otherwise be replaced
  // by the default.
  if (earlier && current == DesktopLayout::defaults()) return *earlier;
  return current;
}

bool ticketDocks(bool ticketHeld, const DesktopLayout& layout, double windowWidth) {
  if (!ticketHeld) return false;
  const double w = std::min(layout.marketWatchOpen ? layout.marketWatchWidth : ls::marketWatchRail,
                            ls::marketWatchDefault);
  // With the default width of 316 docking starts at 1260; with the 36 rail, at 980.
  return windowWidth - w - ls::dockedTicketWidth >= ls::chartMinBesideTicket;
}

}  // namespace qk
