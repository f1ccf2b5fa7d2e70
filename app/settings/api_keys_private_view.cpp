#include "settings/api_keys_private_view.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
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

void writeApiKeyFile(const QString& path, const QString& contents) {
  QByteArray bytes = contents.toUtf8();
  const QString error = replaceFileNow(path, bytes, FileAccess::ownerOnly);
  bytes.fill('\0');
  if (!error.isEmpty()) throw std::runtime_error("the key file could not be written");
}

QCoro::Task<std::optional<QString>> saveApiKeyFile(QString suggestedName, QString contents) {
  const AppLocalizations* l = AppLocalizations::of(QApplication::activeWindow());
  const SaveFileType text{l ? l->apiKeyFileType() : QStringLiteral("Text"), {QStringLiteral("text/plain")},
                          {QStringLiteral("public.plain-text")}, {QStringLiteral("txt")}};
  QtSavePanel panel;
  auto choosing = panel.choosePath(std::move(suggestedName), text);
  const std::optional<QString> path = co_await std::move(choosing);
  if (!path) co_return std::nullopt;
  auto writing = onFileWorker([target = *path, contents] { writeApiKeyFile(target, contents); });
  co_await std::move(writing);
  co_return path;
}

ApiKeyPrivateView::ApiKeyPrivateView(ApiKeyPrivateSpec spec, QWidget* parent) : QWidget(parent), _spec(std::move(spec)) {
  setObjectName(QStringLiteral("api-key-private-view"));
  if (!_spec.state) _spec.state = std::make_shared<ApiKeyPrivateState>();
  _spec.state->shownBy = this;
  if (!_spec.saver) _spec.saver = saveApiKeyFile;
  build();
}

ApiKeyPrivateView::~ApiKeyPrivateView() {
  // Leave no copy of the key in the widgets' text.
  if (_private) _private->setText(QString());
}

void ApiKeyPrivateView::build() {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  if (!_spec.key || _spec.key->wiped()) return;
  const AppLocalizations& l = paneTexts(parentWidget() ? parentWidget() : this);
  const ApiKeyPrivateState& s = *_spec.state;
  auto* title = paneText(l.apiKeyPrivateTitle(), QStringLiteral("api-key-private-title"), 17, QkColorRole::textPrimary,
                         false, 700);
  title->setAccessibleDescription(QStringLiteral("heading"));
  col->addWidget(title);
  col->addSpacing(6);
  auto* once = new TextWithTip(l.apiKeyShownOnce(), l.apiKeyPrivateTitle(), l.apiKeyShownOnceTip(), this);
  once->setTextKey(QStringLiteral("api-key-shown-once"));
  col->addWidget(once);
  col->addSpacing(12);

  auto* card = new SettingsCard(nullptr, QMargins(16, 14, 16, 14), this);
  card->setObjectName(QStringLiteral("api-key-private-card"));
  auto* id = new QLabel(_spec.keyId, card);
  id->setObjectName(QStringLiteral("api-key-new-id"));
  id->setTextFormat(Qt::PlainText);
  id->setFont(QkText::ui(12.5).font);
  id->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  QPalette idPalette = id->palette();
  idPalette.setColor(QPalette::WindowText, QkStyleContext::qk(this).color(QkColorRole::textSecondary));
  id->setPalette(idPalette);
  card->body()->addWidget(id);
  card->body()->addSpacing(8);
  _private = new SensitiveLabel(_spec.key->privateKeyHex(), card);
  _private->setObjectName(QStringLiteral("api-key-private"));
  _private->setWordWrap(true);
  QFont mono = QkText::num(14).font;
  _private->setFont(mono);
  _private->setTextFormat(Qt::PlainText);
  QPalette keyPalette = _private->palette();
  keyPalette.setColor(QPalette::WindowText, QkStyleContext::qk(this).color(QkColorRole::textPrimary));
  _private->setPalette(keyPalette);
  _private->onCopied = [this](bool ok) {
    _spec.state->copied = ok;
    _spec.state->copyFailed = !ok;
  };
  card->body()->addWidget(_private);
  col->addWidget(card);
  col->addSpacing(12);

  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  auto* copyButton = new QkButton(s.copied ? l.apiKeyCopied() : l.apiKeyCopy(), QkButtonVariant::secondary, this);
  copyButton->setObjectName(QStringLiteral("api-key-copy"));
  if (s.copied) copyButton->setIcon(kTickGlyph);
  copyButton->setOnPressed([this] { copy(); });
  row->addWidget(copyButton);
  if (_spec.canSaveFile) {
    auto* saveButton = new QkButton(l.apiKeySave(), QkButtonVariant::secondary, this);
    saveButton->setObjectName(QStringLiteral("api-key-save"));
    saveButton->setOnPressed([this] { save(); });
    row->addWidget(saveButton);
  }
  row->addStretch(1);
  col->addLayout(row);
  if (s.copyFailed) {
    col->addSpacing(10);
    col->addWidget(new SettingsNote({.text = l.apiKeyCopyFailed(), .severity = QkSeverity::warning,
                                     .key = QStringLiteral("api-key-copy-failed")},
                                    this));
  }
  if (s.savedPath || s.saveFailed) {
    col->addSpacing(10);
    col->addWidget(paneText(s.savedPath ? l.apiKeySavedTo(*s.savedPath) : l.apiKeySaveFailed(),
                            QStringLiteral("api-key-save-note"), 13, QkColorRole::textPrimary, true));
  }
  col->addSpacing(16);
  auto* done = new QkButton(l.apiKeyStored(), QkButtonVariant::primary, this);
  done->setObjectName(QStringLiteral("api-key-stored"));
  done->setOnPressed(_spec.stored);
  auto* doneRow = new QHBoxLayout;
  doneRow->addWidget(done);
  doneRow->addStretch(1);
  col->addLayout(doneRow);
}

void ApiKeyPrivateView::rebuildLater() {
  // Later: the press that asked for it may still be on the stack.
  QTimer::singleShot(0, this, [this] {
    if (_private) _private->setText(QString());
    _private = nullptr;
    qkRebuildKeeping(this, [this] { build(); });
  });
}

QCoro::Task<void> ApiKeyPrivateView::copy() {
  if (!_spec.key || _spec.key->wiped()) co_return;
  std::shared_ptr<ApiKeyPrivateState> state = _spec.state;
  bool ok = false;
  try {
    auto copying = copySensitive(_spec.key->privateKeyHex());
    ok = co_await std::move(copying);
  } catch (const std::exception& e) {
    logLine(QStringLiteral("api keys: private key not copied: ") + typeNameOf(typeid(e)));
    ok = false;
  }
  state->copied = ok;
  state->copyFailed = !ok;
  // The pane may have built the view again meanwhile: the one shown now tells.
  if (state->shownBy) state->shownBy->rebuildLater();
}

QCoro::Task<void> ApiKeyPrivateView::save() {
  if (!_spec.key || _spec.key->wiped()) co_return;
  std::shared_ptr<ApiKeyPrivateState> state = _spec.state;
  SaveApiKeyFile saver = _spec.saver;
  std::optional<QString> path;
  bool failed = false;
  try {
    auto saving = saver(apiKeyFileName(_spec.keyId), _spec.key->privateKeyHex() + u'\n');
    path = co_await std::move(saving);
    if (!path) co_return;
  } catch (const std::exception& e) {
    logLine(QStringLiteral("api keys: private key file not written: ") + typeNameOf(typeid(e)));
    failed = true;
  }
  state->savedPath = failed ? std::nullopt : path;
  state->saveFailed = failed;
  // The panel stays open a while: the pane may have built the view again
  // meanwhile, so the one shown now tells.
  if (state->shownBy) state->shownBy->rebuildLater();
}

}  // namespace qk
