#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

class QWidget;

namespace qk {

class QkRoute;

// One choice of an action sheet.
struct ActionSheetItem {
  QString label;
  QString fontFamily;  // empty: the interface font
  QString subtitle;    // empty: none
  QVariant value;
  std::optional<char32_t> icon;
  QString key;         // the row's object name, when given
  bool selected = false;
};

// Opens a bottom sheet with a title, one row per item and a cancel row. The
// route closes with the chosen item's value, or with none when cancelled.
QkRoute* showActionSheet(QWidget* context, const QString& cancelLabel,
                         const QList<ActionSheetItem>& items, const QString& title);

// The spoken label of an item row: the label, or label and subtitle joined
// as one sentence of the widget's language.
QString actionSheetSemanticLabel(const QWidget* place, const ActionSheetItem& item);

}  // namespace qk
