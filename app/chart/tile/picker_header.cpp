#include "chart/tile/picker_header.h"

#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qk {

QLineEdit* addPickerHeader(QVBoxLayout* column, QWidget* owner, const QWidget* colourFrom, const QString& title,
                           const QString& searchKey, const QString& searchHint) {
  auto* label = new QLabel(title, owner);
  label->setTextFormat(Qt::PlainText);
  label->setFont(QkText::ui(16, {.weight = 600}).font);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, QkStyleContext::color(colourFrom, QkColorRole::textPrimary));
  label->setPalette(pal);
  column->addWidget(label);
  auto* search = new QLineEdit(owner);
  search->setObjectName(searchKey);
  search->setPlaceholderText(searchHint);
  column->addWidget(search);
  return search;
}

}  // namespace qk
