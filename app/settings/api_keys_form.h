#pragma once

// The create form of a new API key: label, scopes, an optional IP allow
// list and the two-step code. What was typed lives in ApiKeyFormState,
// which the API keys pane keeps while the form is shown, so the form can
// be rebuilt without losing it.

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "settings/api_keys_api.h"

class QPlainTextEdit;

namespace qk {

class QkBareLineEdit;
class QkButton;
class QkTextInput;
class QkTextView;
class SettingsTappable;

// The label field's filter: forbidden code points dropped, then at most 64
// code points kept; the caret collapses to min(caret, new length).
struct LabelFilterResult {
  QString text;
  int caret = 0;
  bool changed = false;
};
LabelFilterResult filterApiKeyLabel(const QString& text, int caret);

struct ApiKeyFormState {
  QString label;
  QString ip;
  QString code;
  bool read = true;
  bool trade = false;

  bool valid() const;
  // Trimmed label, "read" then "trade", the IP entries, the trimmed code.
  ApiKeyDraft draft() const;
  // Trade on with no IP entry.
  bool anyAddressWarning() const;
};

struct ApiKeyFormSpec {
  bool busy = false;
  std::function<void(ApiKeyDraft)> submit;
  std::function<void()> cancel;
  std::optional<QString> codeError;
  std::optional<QString> formMessage;
  bool publicDemo = false;
};

class ApiKeyForm : public QWidget {
  Q_OBJECT
 public:
  ApiKeyForm(std::shared_ptr<ApiKeyFormState> state, ApiKeyFormSpec spec, QWidget* parent = nullptr);
  // Hands the pane a draft when the form is valid and not busy.
  void _submit();
  void clearCode();
  // Empties every field and puts the scopes back to Read only.
  void reset();
  // Busy, the code field's message and the form's note, shown in place.
  void setStatus(bool busy, std::optional<QString> codeError, std::optional<QString> formMessage);
  const ApiKeyFormState& state() const { return *_state; }
  QkButton* cancelButton() const { return _cancel; }

 private:
  void sync();

  std::shared_ptr<ApiKeyFormState> _state;
  ApiKeyFormSpec _spec;
  QkBareLineEdit* _label = nullptr;
  QPlainTextEdit* _ip = nullptr;
  QkTextView* _ipError = nullptr;
  QWidget* _warning = nullptr;
  QkTextInput* _code = nullptr;
  QkButton* _create = nullptr;
  QkButton* _cancel = nullptr;
  QkTextView* _message = nullptr;
  QWidget* _checking = nullptr;
  std::optional<QString> _codeErrorShown;
  SettingsTappable* _readRow = nullptr;
  SettingsTappable* _tradeRow = nullptr;
};

}  // namespace qk
