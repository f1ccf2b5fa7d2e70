#pragma once

// The API keys pane: the account's keys, revoking them, and making a new
// one (the create form, then the private key shown once). It explains why
// keys cannot be made while the account's API access is off or two-step
// verification is off.

#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "settings/api_keygen.h"
#include "settings/api_keys_api.h"
#include "settings/api_keys_form.h"
#include "settings/api_keys_private_view.h"
#include "qk_ui/components/qk_keyed_rows.h"
#include "settings/security_parts.h"
#include "qk_ui/components/qk_lifetime.h"

namespace qk {

class SettingsController;
class ApiKeyForm;
namespace v0 {
class AccountProfile;
}

// True only in the public demo on a phone theme; never on the desktop.
bool apiKeysClosedHere(const QWidget* context);
// The profile says API access is off, or the gateway refused it earlier.
bool apiAccessIsOff(const v0::AccountProfile* profile, bool refused);

using ApiKeyMaker = std::function<std::shared_ptr<GeneratedApiKey>()>;

struct ApiKeysOptions {
  ApiKeyMaker keyMaker;        // generateApiKey when empty
  SaveApiKeyFile saveFile;     // apiKeyFileSaverAt when empty
  // Saving to a file is offered only where the theme's platform is
  // Windows: never in this build, unless a test asks for it.
  bool canSaveFile = false;
  std::shared_ptr<ApiKeysApi> api;  // tests; else over the nearest connection
};

class ApiKeysContent : public QWidget {
  Q_OBJECT
 public:
  enum class Phase { loading, ready, failed };
  enum class View { list, form, privateKey };

  ApiKeysContent(SettingsController& controller, std::function<void()> openSecurity, ApiKeysOptions options = {},
                 QWidget* parent = nullptr);
  ~ApiKeysContent() override;

  Phase phase() const { return _phase; }
  View view() const { return _view; }
  const QList<ApiKeyEntry>& keys() const { return _keys; }
  std::optional<ApiKeysFailure> failure() const { return _failure; }
  std::optional<QString> listMessage() const;
  std::optional<QString> codeError() const;
  std::optional<QString> formMessage() const;
  bool creating() const { return _creating; }
  // A change is waiting for the next frame.
  bool rebuildPending() const { return _update.dirty(); }
  bool mfaRefused() const { return _mfaRefused; }
  const QSet<QString>& revoking() const { return _revoking; }
  const GeneratedApiKey* newKey() const { return _newKey.get(); }
  QString newKeyId() const { return _newKeyId; }

  static QString sentence(const AppLocalizations& l10n, ApiKeysFailure failure);
  // The revocation sentence of a known reason, else none.
  static std::optional<QString> revocationSentence(const AppLocalizations& l10n, const QString& reason);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  struct Parts;
  void build();
  void _refresh();
  void _refreshList();
  void _showForm();
  void _showPrivate();
  bool _accessOff() const;
  bool _mfaOff() const;
  bool _atCap() const;
  int _unrevoked() const;
  void _openForm();
  void _closeForm();
  void _stored();
  void _dropKey();
  QCoro::Task<void> _load(bool keepList = false);
  QCoro::Task<void> _create(ApiKeyDraft draft);
  QCoro::Task<void> _createFailed(ApiKeysFailure failure);
  QCoro::Task<void> _revoke(ApiKeyEntry key);

  SettingsController& _controller;
  std::function<void()> _openSecurity;
  ApiKeysOptions _options;
  std::shared_ptr<ApiKeysApi> _api;
  bool _started = false;
  Phase _phase = Phase::loading;
  std::optional<ApiKeysFailure> _failure;
  QList<ApiKeyEntry> _keys;
  uint64_t _generation = 0;
  View _view = View::list;
  QSet<QString> _revoking;
  std::optional<TextOf> _listMessage;
  bool _creating = false;
  std::optional<TextOf> _codeError;
  std::optional<TextOf> _formMessage;
  bool _mfaRefused = false;
  std::shared_ptr<GeneratedApiKey> _newKey;
  QString _newKeyId;
  std::shared_ptr<ApiKeyFormState> _form = std::make_shared<ApiKeyFormState>();
  std::unique_ptr<Parts> _parts;
  QkFrameUpdate _update;
  QkLifetime _life;  // last: ends before the other members go
};

}  // namespace qk
