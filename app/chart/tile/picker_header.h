#pragma once

#include <QString>

#include <functional>

class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace qk {

class AppLocalizations;

// The title and search field that open the chart's list pop-ups. The title's
// colour is taken from `colourFrom`; the title and the field's hint follow
// the language in place. Returns the search field.
QLineEdit* addPickerHeader(QVBoxLayout* column, QWidget* owner, const QWidget* colourFrom,
                           std::function<QString(const AppLocalizations&)> title, const QString& searchKey,
                           std::function<QString(const AppLocalizations&)> searchHint);

}  // namespace qk
