/*
 * Builds a title label and a boxed search field as children of the owner and appends them to the
 * caller's column in that order. Nothing here reacts to typing: the caller connects to the
 * returned field and does its own filtering.
 */
#include "chart/tile/picker_header.h"

#include "l10n/texts_at.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

#include "qk_ui/components/qk_field_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qk {

QLineEdit* addPickerHeader(QVBoxLayout* column, QWidget* owner, const QWidget* colourFrom,
                           std::function<QString(const AppLocalizations&)> title, const QString& searchKey,
                           std::function<QString(const AppLocalizations&)> searchHint) {
  auto* label = new QLabel(owner);
  qkBindText(label, std::move(title));
  label->setTextFormat(Qt::PlainText);
  label->setFont(QkText::ui(16, {.weight = 600}).font);
  qkFollowTextRole(label, QkColorRole::textPrimary);
  column->addWidget(label);
  // The kit's field: a rounded box around a bare line edit.
  auto* box = new QkFieldBox(owner);
  box->setFixedHeight(36);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(12, 0, 8, 0);
  auto* search = new QkBareLineEdit(box);
  search->setObjectName(searchKey);
  search->setTextStyle(QkText::ui(13.5));
  qkBareInput(search, QString(), QkText::ui(13.5));
  // The hint builder moves into the binding, so it lives on after this function returns. It feeds
  // both the drawn hint and the accessible name, which keeps the two the same in whatever language
  // is bound.
  qkBindTexts(search, [search, searchHint = std::move(searchHint)](const AppLocalizations& l) {
    search->setHint(searchHint(l), QkText::ui(13.5));
    search->setAccessibleName(searchHint(l));
  });
  row->addWidget(search, 1);
  box->setFocusSource(search);
  column->addWidget(box);
  return search;
}

}  // namespace qk
