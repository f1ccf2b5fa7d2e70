#pragma once

// The private key of the API key just made, shown once: copied only
// through the concealed clipboard, or (where the theme's platform is
// Windows) saved to a text file. The view holds no copy of the key beyond
// its widgets, whose text it clears when it goes.

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include "qk_ui/components/qk_lifetime.h"

namespace qk {

class GeneratedApiKey;
class QkButton;
class SensitiveLabel;
class QkTextView;

// The suggested name, the contents → the chosen path, or none when cancelled.
using SaveApiKeyFile = std::function<QCoro::Task<std::optional<QString>>(QString, QString)>;

// The platform's save panel (one accepted type, "Text", .txt), the type
// named in the language in force at `place` (the panel is the platform's
// own window, outside every scope); the contents are written owner-only
// through a temporary file and a rename.
SaveApiKeyFile apiKeyFileSaverAt(QWidget* place);
// Writes `contents` as UTF-8 to `path`, readable by the owner only,
// replacing any file there; throws std::runtime_error on failure.
void writeApiKeyFile(const QString& path, const QString& contents);
// "qk-api-key-" + the key id keeping only ASCII letters, digits, "_", "."
// and "-" + ".txt".
QString apiKeyFileName(const QString& keyId);

// What the view shows besides the key.
struct ApiKeyPrivateState {
  bool copied = false;
  bool copyFailed = false;
  std::optional<QString> savedPath;
  bool saveFailed = false;
};

struct ApiKeyPrivateSpec {
  // Shared with the pane, which wipes it on "I stored it": a Copy or Save
  // handled after that finds it wiped, never freed.
  std::shared_ptr<GeneratedApiKey> key;
  QString keyId;
  bool canSaveFile = false;
  SaveApiKeyFile saver;
  std::function<void()> stored;
};

class ApiKeyPrivateView : public QWidget {
  Q_OBJECT
 public:
  explicit ApiKeyPrivateView(ApiKeyPrivateSpec spec, QWidget* parent = nullptr);
  ~ApiKeyPrivateView() override;
  const ApiKeyPrivateState& state() const { return _state; }
  // Shows the notes and the Copy button as the state says; an empty view
  // once the key is wiped.
  void refresh();

 private:
  void build();
  QCoro::Task<void> copy();
  QCoro::Task<void> save();

  ApiKeyPrivateSpec _spec;
  ApiKeyPrivateState _state;
  QWidget* _content = nullptr;
  SensitiveLabel* _private = nullptr;
  QkButton* _copyButton = nullptr;
  QWidget* _copyFailed = nullptr;
  QkTextView* _saveNote = nullptr;
  QkLifetime _life;  // last: ends before the other members go
};

}  // namespace qk
