#include "core/widgets/sensitive_label.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include "core/log.h"
#include "core/sensitive_clipboard.h"

namespace qk {

namespace {

QCoro::Task<> copyConcealed(SensitiveLabel* label, QkLifeToken life, QString text) {
  bool ok = false;
  try {
    ok = co_await copySensitive(std::move(text));
  } catch (const std::exception& e) {
    logLine(QStringLiteral("sensitive clipboard: ") + QString::fromUtf8(e.what()));
  }
  if (life && label->onCopied) label->onCopied(ok);
}

bool isClipboardKey(QKeyEvent* e) {
  return e->matches(QKeySequence::Copy) || e->matches(QKeySequence::Cut) || e->matches(QKeySequence::SelectAll);
}

}  // namespace

SensitiveLabel::SensitiveLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // The label's own menu would copy to the ordinary clipboard.
  setContextMenuPolicy(Qt::PreventContextMenu);
}

bool SensitiveLabel::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(e);
    if (isClipboardKey(key)) {
      key->accept();
      return true;
    }
  }
  return QLabel::event(e);
}

void SensitiveLabel::keyPressEvent(QKeyEvent* e) {
  if (e->matches(QKeySequence::Copy)) {
    copySelection();
    e->accept();
    return;
  }
  // Nothing to cut from a label, and the text control's cut would copy.
  if (e->matches(QKeySequence::Cut)) {
    e->accept();
    return;
  }
  // The text control would also offer the whole text as the primary selection.
  if (e->matches(QKeySequence::SelectAll)) {
    setSelection(0, int(text().size()));
    e->accept();
    return;
  }
  QLabel::keyPressEvent(e);
}

void SensitiveLabel::mousePressEvent(QMouseEvent* e) {
  // A press never starts dragging an earlier selection out: it starts anew.
  if (e->button() == Qt::LeftButton && hasSelectedText()) setSelection(0, 0);
  QLabel::mousePressEvent(e);
}

void SensitiveLabel::mouseReleaseEvent(QMouseEvent* e) {
  // The text control hands the selection to the primary selection on the
  // release; the selection itself is complete by then.
  if (e->button() == Qt::LeftButton) {
    e->accept();
    return;
  }
  QLabel::mouseReleaseEvent(e);
}

void SensitiveLabel::copySelection() {
  const QString selected = selectedText();
  if (selected.isEmpty()) return;
  copyConcealed(this, _life.token(), selected);
}

}  // namespace qk
