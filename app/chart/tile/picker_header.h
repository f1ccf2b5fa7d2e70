#pragma once

#include <QString>

class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace qk {

// The title and search field that open the chart's list pop-ups. The title's
// colour is taken from `colourFrom`; returns the search field.
QLineEdit* addPickerHeader(QVBoxLayout* column, QWidget* owner, const QWidget* colourFrom, const QString& title,
                           const QString& searchKey, const QString& searchHint);

}  // namespace qk
