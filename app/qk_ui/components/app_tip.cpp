/*
 * Keeps a help tip's spoken label in step with the language catalogue, and pairs such a tip with a
 * text in one row. The bare subject is stored apart from the label, so relabel can rebuild the
 * label from it at construction, on new texts and on the events that can change the catalogue.
 */
#include "qk_ui/components/app_tip.h"

#include <QEvent>
#include <QHBoxLayout>

#include "l10n/app_localizations.h"
#include "l10n/texts_at.h"
#include "qk_ui/components/qk_text_view.h"

namespace qk {

AppTip::AppTip(const QString& label, const QString& message, QWidget* parent, Clock* clock)
    : QkHelpTip(label, message, false, parent, clock), _subject(label) {
  setObjectName(QStringLiteral("app-tip"));
  relabel();
}

void AppTip::setTexts(const QString& label, const QString& message) {
  _subject = label;
  setMessage(message);
  relabel();
}

void AppTip::relabel() {
  setLabel(textsAt(this).appTipLabel(_subject));
}

bool AppTip::event(QEvent* e) {
  // The catalogue in force is known once the tip sits in its screen.
  if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show || e->type() == QEvent::LanguageChange) relabel();
  return QkHelpTip::event(e);
}

TextWithTip::TextWithTip(const QString& text, const QString& tipLabel, const QString& tip,
                         QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("text-with-tip"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  _text = new QkTextView(text, QkText::ui(13), QkColorRole::textPrimary, this);
  _tip = new AppTip(tipLabel, tip, this);
  row->addWidget(_text, 1);
  row->addWidget(_tip, 0, Qt::AlignVCenter);
  // Maximum lets the row shrink below its size hint but not grow past it, so spare width goes to
  // the neighbours and the tip stays right beside the text.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
}

void TextWithTip::setStyle(const QkTextStyle& style) { _text->setBaseStyle(style); }
void TextWithTip::setTextAlign(Qt::Alignment align) { _text->setAlignment(align); }
void TextWithTip::setTextKey(const QString& key) { _text->setObjectName(key); }

}  // namespace qk
