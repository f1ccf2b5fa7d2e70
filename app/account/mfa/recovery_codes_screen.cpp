/*
 * Shows the recovery codes with buttons to copy and save them, and a tick that unlocks Done.
 * build() makes the widgets once; later changes re-text, show or hide them. The copy and save
 * coroutines store their outcome in flags, then showStatus() brings the status rows up to date and
 * sync() the copy button, tick, Done and hint. Both coroutines hold a life token, since the screen
 * may be gone when they resume.
 */
#include "account/mfa/recovery_codes_screen.h"
#include "l10n/texts_at.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "account/screens/mfa_parts.h"
#include "brand/brand_scope.h"
#include "account/mfa/recovery_codes_file.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/sensitive_clipboard.h"
#include "core/widgets/sensitive_label.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "qk_ui/components/kit_styles.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"

namespace qk {


namespace {

// Side of the tick box. TickRow's sizeHint() and paintEvent() both place the label 12 after it and
// pick the same font size, so they have to change together.
constexpr double kBox = 22;

// A back request in any of its forms: Escape, the back key, the platform's
// back shortcut.
bool isBackKey(QKeyEvent* e) {
  // QKeySequence::Close counts too, such as Ctrl+W on Linux, because closing is refused just as
  // going back is.
  return e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back || e->matches(QKeySequence::Back) ||
         e->matches(QKeySequence::Close);
}

// An empty, hidden column without margins. Each status row sits in one together with the 12 of
// space above it, so hiding the slot removes the gap along with the row.
QWidget* slotWidget(QWidget* parent) {
  auto* s = new QWidget(parent);
  auto* l = new QVBoxLayout(s);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  s->setVisible(false);
  return s;
}

// The codes, two to a row, each centred in its half.
class CodesBox : public MfaBox {
 public:
  CodesBox(const QStringList& codes, const QString& readOut, bool phone, std::function<void(bool)> onCopied,
           QWidget* parent)
      : MfaBox(parent) {
    setObjectName(QStringLiteral("mfa-codes"));
    setAccessibleName(readOut);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 14, 16, 14);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    // Rounds up: 7 codes give (7 + 1) / 2 = 4 rows, and the eighth cell gets an empty label. Codes
    // run across before down, so the second row holds indexes 2 and 3.
    const int rows = int((codes.size() + 1) / 2);
    for (int i = 0; i < rows; ++i) {
      for (int half = 0; half < 2; ++half) {
        const int index = 2 * i + half;
        auto* label = new SensitiveLabel(index < codes.size() ? codes[index] : QString(), this);
        // Leads to the screen's _copyDone(), so a result reported by a label drives the same
        // button text and failure row as the copy button does.
        label->onCopied = onCopied;
        label->setObjectName(QStringLiteral("mfa-code-%1").arg(index));
        label->setAlignment(Qt::AlignCenter);
        _labels << label;
        grid->addWidget(label, i, half);
      }
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // Set ahead of the two bindings below, because restyle() reads it to pick the font size.
    _phone = phone;
    qkOnThemeChange(this, [this] { restyle(); });
    // The codes take a new numbers font.
    qkBindTexts(this, [this](const AppLocalizations&) { restyle(); });
  }
  int rowCount() const { return static_cast<QGridLayout*>(layout())->rowCount(); }

 private:
  void restyle() {
    const QkTextStyle style = kit::num(_phone ? 17 : 15, 500);
    const QkColorTokens& t = QkStyleContext::qk(this);
    for (QLabel* l : _labels) {
      l->setFont(style.font);
      QPalette pal = l->palette();
      pal.setColor(QPalette::WindowText, QColor::fromRgba(t.textPrimary));
      l->setPalette(pal);
    }
    update();
  }
  QList<QLabel*> _labels;
  bool _phone = false;
};

}  // namespace

// ---- tick row --------------------------------------------------------------------

TickRow::TickRow(const QString& label, bool phone, QWidget* parent) : QkPressable(parent), _label(label), _phone(phone) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(label);
  qkOnThemeChange(this, [this] { update(); });
}

// Does not call onChanged, so sync() can push the stored state back into the row without starting
// a loop.
void TickRow::setValue(bool value) {
  if (_value == value) return;
  _value = value;
  setProperty("checked", value);
  update();
}

QSize TickRow::sizeHint() const {
  const QkTextStyle style = kit::ui(_phone ? 15 : 13.5);
  return {int(kBox + 12 + std::ceil(style.width(_label))), 44};
}

// Asks for the opposite value without changing the row. The owner's handler stores it and returns
// it through setValue(); with no handler the tick does not move.
void TickRow::onTap() {
  if (onChanged) onChanged(!_value);
}

void TickRow::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    activate();
    return;
  }
  QkPressable::keyPressEvent(e);
}

void TickRow::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The 1.5 pen straddles the path, so the path is inset by half of that: it runs from 0.75 to
  // 21.25, and the stroke fills 0 to 22 exactly.
  const QRectF box(0.75, (height() - kBox) / 2.0 + 0.75, kBox - 1.5, kBox - 1.5);
  if (_value) {
    p.setPen(QPen(QColor::fromRgba(t.accentText), 1.5));
    p.setBrush(QColor::fromRgba(t.accent));
    p.drawRoundedRect(box, 6, 6);
    qkDrawIcon(p, box, QkGlyph::check, 16, QColor::fromRgba(t.onAccent));
  } else {
    p.setPen(QPen(QColor::fromRgba(t.borderStrong), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 6, 6);
  }
  const QkTextStyle style = kit::ui(_phone ? 15 : 13.5);
  style.draw(p, kBox + 12, (height() - style.lineHeight()) / 2.0, _label, QColor::fromRgba(t.textPrimary));
  if (hasFocus()) {
    p.setPen(QPen(QColor::fromRgba(t.accentText), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
  }
}

// ---- screen ----------------------------------------------------------------------

RecoveryCodesScreen::RecoveryCodesScreen(QStringList codes, SaveCodesFile saveFile, QWidget* parent, Clock* clock)
    : QWidget(parent),
      _codes(std::move(codes)),
      _saveFile(std::move(saveFile)),
      _clock(clock ? clock : &Clock::system()),
      _phone(mfaIsPhone(parent)) {
  setObjectName(QStringLiteral("mfa-codes-screen"));
  build();
}

void TickRow::setLabel(const QString& label) {
  _label = label;
  setAccessibleName(label);
  // The width in sizeHint() depends on the label, so the layout has to be told to ask again.
  updateGeometry();
  update();
}

// Also runs on a language change, which is why the texts are looked up here from the flags and not
// kept from the moment of the result.
void RecoveryCodesScreen::showStatus() {
  _copyFailedSlot->setVisible(_copyFailed);
  // saveNow() sets the flag and the path from one result, so after a save exactly one of them
  // holds. Before the first save neither does, and the slot stays hidden.
  if (_saveFailed) {
    _saveStatusLine->setGlyph(gate_glyph::alert);
    _saveStatusLine->setText(textsAt(this).mfaCodesSaveFailed());
  } else if (_savedPath) {
    _saveStatusLine->setGlyph(QkGlyph::check);
    _saveStatusLine->setText(textsAt(this).mfaCodesSaved(*_savedPath));
  }
  _saveStatusSlot->setVisible(_saveFailed || _savedPath);
}

void RecoveryCodesScreen::build() {
  const AppLocalizations& l = textsAt(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // The body is built here, at once, so the screen's parts exist before it shows.
  QVBoxLayout* body = nullptr;
  auto* frame = new MfaFrame(
      420, true, BrandScope::maybeOf(this), [&body](QVBoxLayout* column, bool) { body = column; }, nullptr, this);
  outer->addWidget(frame);
  // Makes sure the lambda above has run and set `body`, which is null until then and is used from
  // the next lines on.
  frame->ensureBuilt();

  auto* heading = new MfaHeading(l.mfaCodesTitle(), l.mfaCodesBody(), _phone, l.mfaCodesTip(), frame);
  body->addWidget(heading);
  body->addSpacing(20);
  auto* codes = new CodesBox(_codes, l.mfaCodesReadOut(), _phone, [this](bool ok) { _copyDone(ok); }, frame);
  body->addWidget(codes);
  body->addSpacing(12);

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(12);
  _copyButton = new QkButton(l.mfaCodesCopy(), QkButtonVariant::secondary, frame);
  _copyButton->setObjectName(QStringLiteral("mfa-codes-copy"));
  _copyButton->setExpand(true);
  _copyButton->setSizes(_phone ? 50 : 40, _phone ? 16 : 14, 8);
  _copyButton->setOnPressed([this] { _copy(); });
  buttons->addWidget(_copyButton, 1);
  // Without this branch _saveButton stays null, so later code has to test it first, as the text
  // binding below does.
  if (isDesktop()) {
    _saveButton = new QkButton(l.mfaCodesSave(), QkButtonVariant::secondary, frame);
    _saveButton->setObjectName(QStringLiteral("mfa-codes-save"));
    _saveButton->setIcon(QkGlyph::download);
    _saveButton->setExpand(true);
    _saveButton->setSizes(_phone ? 50 : 40, _phone ? 16 : 14, 8);
    _saveButton->setOnPressed([this] { _save(); });
    buttons->addWidget(_saveButton, 1);
  }
  body->addLayout(buttons);

  // Both status lines are made here and shown or re-texted later.
  _copyFailedSlot = slotWidget(frame);
  _copyFailedLine = new MfaStatusLine(l.mfaCopyFailed(), _phone, MfaStatusLine::Leading::icon, gate_glyph::alert,
                                      _copyFailedSlot);
  _copyFailedLine->setObjectName(QStringLiteral("mfa-copy-failed"));
  static_cast<QVBoxLayout*>(_copyFailedSlot->layout())->addSpacing(12);
  _copyFailedSlot->layout()->addWidget(_copyFailedLine);
  body->addWidget(_copyFailedSlot);
  _saveStatusSlot = slotWidget(frame);
  _saveStatusLine = new MfaStatusLine(QString(), _phone, MfaStatusLine::Leading::icon, gate_glyph::alert,
                                      _saveStatusSlot);
  _saveStatusLine->setObjectName(QStringLiteral("mfa-codes-save-status"));
  static_cast<QVBoxLayout*>(_saveStatusSlot->layout())->addSpacing(12);
  _saveStatusSlot->layout()->addWidget(_saveStatusLine);
  body->addWidget(_saveStatusSlot);

  body->addSpacing(20);
  _tick = new TickRow(l.mfaCodesTick(), _phone, frame);
  _tick->setObjectName(QStringLiteral("mfa-codes-tick"));
  // The state lives in the screen, not in the row: sync() hands it back to the row and switches
  // Done and the hint to match.
  _tick->onChanged = [this](bool v) {
    _ticked = v;
    sync();
  };
  body->addWidget(_tick);
  body->addSpacing(16);
  _done = new QkButton(l.mfaCodesDone(), QkButtonVariant::primary, frame);
  _done->setObjectName(QStringLiteral("mfa-codes-done"));
  _done->setExpand(true);
  _done->setSizes(_phone ? 50 : 40, _phone ? 16 : 14, 8);
  body->addWidget(_done);
  _hint = new MfaHint(l.mfaCodesDoneHint(), _phone, frame);
  _hint->setObjectName(QStringLiteral("mfa-codes-done-hint"));
  body->addWidget(_hint);
  // A language or numbers-font change: the same widgets take the new texts.
  qkBindTexts(this, [this, heading, codes](const AppLocalizations& l) {
    heading->setTexts(l.mfaCodesTitle(), l.mfaCodesBody(), l.mfaCodesTip());
    codes->setAccessibleName(l.mfaCodesReadOut());
    if (_saveButton) _saveButton->setLabel(l.mfaCodesSave());
    _copyFailedLine->setText(l.mfaCopyFailed());
    _tick->setLabel(l.mfaCodesTick());
    _done->setLabel(l.mfaCodesDone());
    static_cast<MfaHint*>(_hint)->setText(l.mfaCodesDoneHint());
    // The copy button and the save status have texts that depend on state, so these two calls
    // renew them instead of the lines above.
    showStatus();
    sync();
  });
}


bool RecoveryCodesScreen::isDesktop() {
#if defined(Q_OS_IOS) || defined(Q_OS_ANDROID)
  return false;
#else
  return true;
#endif
}

void RecoveryCodesScreen::sync() {
  const AppLocalizations& l = textsAt(this);
  _copyButton->setLabel(_copied ? l.mfaCodesCopied() : l.mfaCodesCopy());
  _copyButton->setIcon(_copied ? QkGlyph::check : QkGlyph::copy);
  _tick->setValue(_ticked);
  if (_ticked) {
    _done->setOnPressed([this] { emit done(); });
  } else {
    // Unticking takes the action away again, so done() is emitted only while the tick is set.
    _done->setOnPressed({});
  }
  _hint->setVisible(!_ticked);
}

// The task is not awaited: a QCoro task starts at once and runs on after its handle is dropped.
// The outcome comes back through _copyDone().
void RecoveryCodesScreen::_copy() { copyNow(); }

QCoro::Task<void> RecoveryCodesScreen::copyNow() {
  // Taken before the wait, while the screen surely exists. The test after it keeps the resumed
  // code from touching a screen that has gone.
  const QkLifeToken life = _life.token();
  // Stays false when the copy throws, so an exception and a plain refusal both end in the failure
  // row.
  bool ok = false;
  try {
    // One code per line with no line feed after the last, unlike the file's text.
    auto copy = copySensitive(_codes.join(QLatin1Char('\n')));
    ok = co_await std::move(copy);
  } catch (const std::exception& e) {
    logLine(QStringLiteral("mfa: recovery codes not copied: ") + QString::fromUtf8(e.what()));
  }
  if (life) _copyDone(ok);
}

// The latest result replaces the earlier one: a failed copy after a good one also turns the button
// back from its copied label and check icon.
void RecoveryCodesScreen::_copyDone(bool ok) {
  _copied = ok;
  _copyFailed = !ok;
  showStatus();
  sync();
}

void RecoveryCodesScreen::_save() { saveNow(); }

QCoro::Task<void> RecoveryCodesScreen::saveNow() {
  const QkLifeToken life = _life.token();
  // Numbers this press. With two saves running, the first returns holding 1 while _saves is 2, so
  // it leaves the screen's state alone even if it ends last.
  const uint64_t save = ++_saves;
  // The clock counts microseconds and Qt wants milliseconds, hence / 1000. The local date is used,
  // so shortly after midnight the file carries the user's new day and not the UTC one.
  const QDate today = QDateTime::fromMSecsSinceEpoch(_clock->nowUs() / 1000).toLocalTime().date();
  const QString name = recoveryCodesFileName(today);
  // Name and text are made before the first wait, so nothing after it needs the screen's texts or
  // codes to write the file.
  const QString text = recoveryCodesFileText(textsAt(this).mfaCodesFileHeader(), _codes);
  std::optional<QString> path;
  QString error;
  try {
    auto saving = _saveFile(name, text);
    path = co_await std::move(saving);
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  } catch (...) {
    // Catches what is not a std::exception as well, so that the press still ends in the failure
    // row; nobody awaits this task to receive an exception.
    error = QStringLiteral("unknown error");
  }
  // Logged ahead of the checks below, so a failure leaves a line even when the screen is gone or a
  // newer save has begun. It uses locals only.
  if (!path) logLine(QStringLiteral("mfa: recovery codes file not written: ") + error);
  // A later press's save has the say, however the two end.
  if (!life || save != _saves) co_return;
  // A failed save also clears the path of an earlier good one, so the row speaks for the newest
  // save alone.
  _savedPath = path;
  _saveFailed = !path;
  showStatus();
  sync();
}

void RecoveryCodesScreen::keyPressEvent(QKeyEvent* e) {
  // No way back: the codes are shown only this once.
  if (isBackKey(e)) {
    // Accepting the key stops it from travelling on to the parent widgets.
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

bool RecoveryCodesScreen::event(QEvent* e) {
  // Shortcuts above this screen (a window's Escape or back) never see these keys.
  if (e->type() == QEvent::ShortcutOverride && isBackKey(static_cast<QKeyEvent*>(e))) {
    // Accepting the override makes Qt send the key as an ordinary press instead of matching it to
    // shortcuts. keyPressEvent() then swallows that press, so the two handlers must agree on the
    // keys, which isBackKey() ensures.
    e->accept();
    return true;
  }
  return QWidget::event(e);
}

// close() is refused even after done() was emitted, so the owner has to hide or delete the screen
// to take it away.
void RecoveryCodesScreen::closeEvent(QCloseEvent* e) { e->ignore(); }

void RecoveryCodesScreen::mousePressEvent(QMouseEvent* e) {
  // Accepted so that the press does not pass up to a parent that might go back on it; other
  // buttons keep the default handling.
  if (e->button() == Qt::BackButton) {
    e->accept();
    return;
  }
  QWidget::mousePressEvent(e);
}

}  // namespace qk
