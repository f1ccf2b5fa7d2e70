#pragma once

// How the chart's widgets take their texts: a function of the catalogue in
// force at the widget, applied again in place on every language change.

#include <QString>
#include <QWidget>

#include <functional>

#include "l10n/texts_at.h"

namespace qk {

using ChartText = std::function<QString(const AppLocalizations&)>;

// The tooltip and accessible name of `w`, kept in the language in force.
inline void bindChartTip(QWidget* w, ChartText tip) {
  qkBindTexts(w, [w, tip = std::move(tip)](const AppLocalizations& l) {
    const QString text = tip ? tip(l) : QString();
    w->setToolTip(text);
    w->setAccessibleName(text);
  });
}

}  // namespace qk
