/*
 * Shows the freshly made private key and lets the trader copy it or save it to a file. build()
 * creates the widgets once; from then on copy(), save() and the label's own copy report write
 * their result into _state and call refresh(), which turns it into labels and notes. The key
 * object is shared with the pane, so its wiped flag has to be looked at before the key is used.
 * Copying and saving are coroutines that can outlast the view: they hold their own share of the
 * key and test a life token before touching members again.
 */
#include "settings/api_keys_private_view.h"
#include "l10n/texts_at.h"

#include <QDir>
#include <QLabel>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/log.h"
#include "core/platform/file_worker.h"
#include "core/platform/save_panel.h"
#include "core/sensitive_clipboard.h"
#include "core/widgets/sensitive_label.h"
#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_heading.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "settings/api_keygen.h"
#include "settings/security_parts.h"
#include "settings/view/settings_blocks.h"

namespace qk {

namespace {

constexpr char32_t kTickGlyph = 0xF1EE;  // check

}  // namespace

// Drops what is not allowed instead of replacing it: "ab/c:1" gives "qk-api-key-abc1.txt". Path
// separators go this way, so the result is a single file name. An id with nothing left gives
// "qk-api-key-.txt".
QString apiKeyFileName(const QString& keyId) {
  QString safe;
  for (QChar c : keyId) {
    const char16_t u = c.unicode();
    const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' ||
                    u == u'.' || u == u'-';
    if (ok) safe += c;
  }
  return QStringLiteral("qk-api-key-") + safe + QStringLiteral(".txt");
}

// Does its work on the calling thread, which is why saveApiKeyFileAs() runs it through the file
// worker.
void writeApiKeyFile(const QString& path, const QString& contents) {
  QByteArray bytes = contents.toUtf8();
  const QString error = replaceFileNow(path, bytes, FileAccess::ownerOnly);
  // Zeroes this function's UTF-8 buffer before the error is looked at, so it happens on the
  // failing path as well, ahead of the throw.
  bytes.fill('\0');
  if (!error.isEmpty()) throw std::runtime_error("the key file could not be written");
}

namespace {

// The arguments are taken by value because the coroutine goes on after its caller has returned;
// references could dangle while the panel is open.
QCoro::Task<std::optional<QString>> saveApiKeyFileAs(QString typeName, QString suggestedName, QString contents) {
  const SaveFileType text{typeName, {QStringLiteral("text/plain")},
                          {QStringLiteral("public.plain-text")}, {QStringLiteral("txt")}};
  QtSavePanel panel;
  auto choosing = panel.choosePath(std::move(suggestedName), text);
  const std::optional<QString> path = co_await std::move(choosing);
  // Cancelling is not an error: it comes back as an empty result, while a failed write is thrown
  // by writeApiKeyFile().
  if (!path) co_return std::nullopt;
  // The lambda owns copies of the path and the contents, so the work on the other thread does not
  // reach into this coroutine's variables.
  auto writing = onFileWorker([target = *path, contents] { writeApiKeyFile(target, contents); });
  co_await std::move(writing);
  co_return path;
}

}  // namespace

SaveApiKeyFile apiKeyFileSaverAt(QWidget* place) {
  // The saver may be called after the widget is gone. The pointer then reads null and the type
  // name falls back to English. Since the lookup happens at each call, a language change made in
  // between is followed.
  QPointer<QWidget> at(place);
  return [at](QString suggestedName, QString contents) {
    return saveApiKeyFileAs((at ? textsAt(at) : englishTexts()).apiKeyFileType(), std::move(suggestedName),
                            std::move(contents));
  };
}

ApiKeyPrivateView::ApiKeyPrivateView(ApiKeyPrivateSpec spec, QWidget* parent) : QWidget(parent), _spec(std::move(spec)) {
  setObjectName(QStringLiteral("api-key-private-view"));
  // Filled in before the buttons exist, so save() can rely on having a saver even when the spec
  // brings none.
  if (!_spec.saver) _spec.saver = apiKeyFileSaverAt(this);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  _content = new QWidget(this);
  col->addWidget(_content);
  build();
}

ApiKeyPrivateView::~ApiKeyPrivateView() {
  // Leave no copy of the key in the widgets' text.
  if (_private) _private->setText(QString());
}

void ApiKeyPrivateView::build() {
  _copyButton = nullptr;
  _copyFailed = nullptr;
  _saveNote = nullptr;
  auto* col = new QVBoxLayout(_content);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  // With no key, or one already wiped, the view stays empty. _copyButton is null then, which the
  // later test in refresh() covers.
  if (!_spec.key || _spec.key->wiped()) return;
  const AppLocalizations& l = textsAt(parentWidget() ? parentWidget() : this);
  auto* title = paneText(l.apiKeyPrivateTitle(), QStringLiteral("api-key-private-title"), 17, QkColorRole::textPrimary,
                         false, 700);
  qkMarkHeading(title);
  col->addWidget(title);
  col->addSpacing(6);
  auto* once = new TextWithTip(l.apiKeyShownOnce(), l.apiKeyPrivateTitle(), l.apiKeyShownOnceTip(), _content);
  once->setTextKey(QStringLiteral("api-key-shown-once"));
  col->addWidget(once);
  col->addSpacing(12);

  auto* card = new SettingsCard(nullptr, QMargins(16, 14, 16, 14), _content);
  card->setObjectName(QStringLiteral("api-key-private-card"));
  auto* id = new QLabel(_spec.keyId, card);
  id->setObjectName(QStringLiteral("api-key-new-id"));
  id->setTextFormat(Qt::PlainText);
  id->setFont(QkText::ui(12.5).font);
  id->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  qkFollowTextRole(id, QkColorRole::textSecondary);
  card->body()->addWidget(id);
  card->body()->addSpacing(8);
  _private = new SensitiveLabel(_spec.key->privateKeyHex(), card);
  _private->setObjectName(QStringLiteral("api-key-private"));
  _private->setWordWrap(true);
  QFont mono = QkText::num(14).font;
  _private->setFont(mono);
  _private->setTextFormat(Qt::PlainText);
  qkFollowTextRole(_private, QkColorRole::textPrimary);
  // Copying through the label itself ends in the same state as the Copy button, so both show the
  // same tick or failure note.
  _private->onCopied = [this](bool ok) {
    _state.copied = ok;
    _state.copyFailed = !ok;
    refresh();
  };
  card->body()->addWidget(_private);
  col->addWidget(card);
  col->addSpacing(12);

  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  // Null unless the spec allows saving; the text binding below checks it.
  QkButton* saveButton = nullptr;
  _copyButton = new QkButton(l.apiKeyCopy(), QkButtonVariant::secondary, _content);
  _copyButton->setObjectName(QStringLiteral("api-key-copy"));
  // The task is not awaited here: copy() handles its own errors and its own end of life. The same
  // goes for save().
  _copyButton->setOnPressed([this] { copy(); });
  row->addWidget(_copyButton);
  if (_spec.canSaveFile) {
    saveButton = new QkButton(l.apiKeySave(), QkButtonVariant::secondary, _content);
    saveButton->setObjectName(QStringLiteral("api-key-save"));
    saveButton->setOnPressed([this] { save(); });
    row->addWidget(saveButton);
  }
  row->addStretch(1);
  col->addLayout(row);
  // The note sits in a holder that gives it its space above, so a hidden
  // note takes no room.
  _copyFailed = new QWidget(_content);
  auto* failedHolder = new QVBoxLayout(_copyFailed);
  failedHolder->setContentsMargins(0, 10, 0, 0);
  auto* copyFailedNote = new SettingsNote(
      {.text = l.apiKeyCopyFailed(), .severity = QkSeverity::warning, .key = QStringLiteral("api-key-copy-failed")},
      _copyFailed);
  failedHolder->addWidget(copyFailedNote);
  col->addWidget(_copyFailed);
  _saveNote = paneText(QString(), QStringLiteral("api-key-save-note"), 13, QkColorRole::textPrimary, true);
  _saveNote->setContentsMargins(0, 10, 0, 0);
  col->addWidget(_saveNote);
  col->addSpacing(16);
  auto* done = new QkButton(l.apiKeyStored(), QkButtonVariant::primary, _content);
  done->setObjectName(QStringLiteral("api-key-stored"));
  done->setOnPressed(_spec.stored);
  auto* doneRow = new QHBoxLayout;
  doneRow->addWidget(done);
  doneRow->addStretch(1);
  col->addLayout(doneRow);
  // A language or numbers-font change: the same widgets take the new texts
  // and the key the new numbers font.
  qkBindTexts(_content, [this, title, once, saveButton, copyFailedNote, done](const AppLocalizations&) {
    const AppLocalizations& l = textsAt(parentWidget() ? parentWidget() : this);
    setPaneText(title, l.apiKeyPrivateTitle());
    once->textView()->setText(l.apiKeyShownOnce());
    once->tip()->setTexts(l.apiKeyPrivateTitle(), l.apiKeyShownOnceTip());
    if (_private) _private->setFont(QkText::num(14).font);
    if (saveButton) saveButton->setLabel(l.apiKeySave());
    copyFailedNote->setText(l.apiKeyCopyFailed());
    done->setLabel(l.apiKeyStored());
    // The Copy button's label and the save note depend on _state, so refresh() sets them in the
    // new language, not this binding directly.
    refresh();
  });
}

void ApiKeyPrivateView::refresh() {
  // The pane may have wiped the shared key since the last call. This view learns of it here, by
  // asking the key.
  if (!_spec.key || _spec.key->wiped()) {
    // Wiped: nothing of the key stays on screen.
    if (_private) _private->setText(QString());
    _content->hide();
    return;
  }
  if (!_copyButton) return;
  const AppLocalizations& l = textsAt(parentWidget() ? parentWidget() : this);
  _copyButton->setLabel(_state.copied ? l.apiKeyCopied() : l.apiKeyCopy());
  _copyButton->setIcon(_state.copied ? std::optional<char32_t>(kTickGlyph) : std::nullopt);
  _copyFailed->setVisible(_state.copyFailed);
  // With neither a path nor a failure the next line still gives the note the failure text, so the
  // note must be hidden in that case.
  _saveNote->setVisible(_state.savedPath || _state.saveFailed);
  setPaneText(_saveNote, _state.savedPath ? l.apiKeySavedTo(*_state.savedPath) : l.apiKeySaveFailed());
}

QCoro::Task<void> ApiKeyPrivateView::copy() {
  // Its own share: the pane may drop the key while the copy is under way.
  std::shared_ptr<GeneratedApiKey> key = _spec.key;
  if (!key || key->wiped()) co_return;
  // Taken before the first await, while the view certainly exists.
  const QkLifeToken life = _life.token();
  bool ok = false;
  try {
    auto copying = copySensitive(key->privateKeyHex());
    ok = co_await std::move(copying);
  } catch (const std::exception& e) {
    // Logs the type of the exception but not its message, so no text from the failed call, which
    // had the key in hand, goes to the log.
    logLine(QStringLiteral("api keys: private key not copied: ") + typeNameOf(typeid(e)));
    ok = false;
  }
  // The view may have been deleted during the await. No member may be used between the await and
  // this test.
  if (!life) co_return;
  _state.copied = ok;
  // The two flags are set as opposites, so a successful retry removes the failure note and a
  // failed one takes away the tick.
  _state.copyFailed = !ok;
  refresh();
}

QCoro::Task<void> ApiKeyPrivateView::save() {
  std::shared_ptr<GeneratedApiKey> key = _spec.key;
  if (!key || key->wiped()) co_return;
  const QkLifeToken life = _life.token();
  // Copied into the coroutine, like the key, so it outlives the view if that closes while the
  // panel is open.
  SaveApiKeyFile saver = _spec.saver;
  std::optional<QString> path;
  bool failed = false;
  try {
    // The file gets the hex key followed by one newline.
    auto saving = saver(apiKeyFileName(_spec.keyId), key->privateKeyHex() + u'\n');
    path = co_await std::move(saving);
    // A cancelled panel leaves _state as it was, so a note about an earlier save stays in place.
    if (!path) co_return;
  } catch (const std::exception& e) {
    logLine(QStringLiteral("api keys: private key file not written: ") + typeNameOf(typeid(e)));
    failed = true;
  }
  // The panel stays open a while: the view may be gone by now.
  if (!life) co_return;
  // A failure also clears the path of an earlier save. refresh() looks at the path first, so a
  // path left behind would keep saying "saved" after the second attempt failed.
  _state.savedPath = failed ? std::nullopt : path;
  _state.saveFailed = failed;
  refresh();
}

}  // namespace qk
