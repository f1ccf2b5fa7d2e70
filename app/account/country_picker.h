#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_pressable.h"

class QScrollArea;
class QVBoxLayout;

namespace qk {

class QkBareLineEdit;
class QkButton;
class QkFieldLabel;
class QkFieldMessage;
class QkFocusRing;
class QkRoute;
class QkTextView;

// The 249 officially assigned ISO 3166-1 alpha-2 codes, "AD" to "ZW".
const QStringList& officialCountryCodes();

// The codes the list offers: `offered` when it is not empty, else the
// official ones, sorted by their names in `l10n` by UTF-16 code units.
QStringList countryPickerCodes(const AppLocalizations& l10n, const QStringList& offered);

// The codes shown for a search text, in the given order: all of them for a
// blank search, else those whose lower-cased name contains the trimmed,
// lower-cased search or whose lower-cased code equals it.
QStringList shownCountryCodes(const AppLocalizations& l10n, const QStringList& codes,
                              const QString& search);

struct CountryFieldSpec {
  QString label;        // "Country of residence"
  QString placeholder;  // shown while no country is chosen
  std::optional<QString> value;
  double height = 44;   // 44 wide, 50 narrow
  QString message;      // empty: none
  std::function<void()> onTap;  // none: disabled
};

// The selection box of the country field.
class CountryFieldBox : public QkPressable {
  Q_OBJECT
 public:
  CountryFieldBox(const CountryFieldSpec& spec, QWidget* parent);
  ~CountryFieldBox() override;
  // Another state or other words for the same box; its focus stays.
  void setSpec(const CountryFieldSpec& spec);
  // The country's name in the interface language, else the placeholder.
  QString shownText() const;
  bool enabledState() const { return bool(_spec.onTap); }
  QkFocusRing* focusRing() const { return _ring; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool canTap() const override { return enabledState(); }
  void onTap() override;
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

 private:
  void syncFocus();
  CountryFieldSpec _spec;
  QPointer<QkFocusRing> _ring;
};

// The sign-up form's country field: label, box and optional message. Made
// once; a new choice, state or language reaches the same parts.
class CountryField : public QWidget {
  Q_OBJECT
 public:
  explicit CountryField(const CountryFieldSpec& spec, QWidget* parent = nullptr);
  void setSpec(const CountryFieldSpec& spec);
  CountryFieldBox* box() const { return _box; }
  // The message under the box; hidden while there is none.
  QkFieldMessage* messageView() const { return _message; }

 private:
  QkFieldLabel* _label;
  CountryFieldBox* _box;
  QkFieldMessage* _message = nullptr;
};

struct CountryListSpec {
  QStringList codes;  // already in display order
  std::optional<QString> current;
  QString title;
  QString searchHint;
  QString emptyText;
  QString cancelLabel;
};

class CountryRow;

// The searchable list of countries. Closes its own route with the chosen
// code, or with nothing for Cancel. A language change while it is open
// re-words and re-sorts the same rows, keeping the search and the
// highlighted country.
class CountryList : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kRowHeight = 48;

  CountryList(const AppLocalizations& l10n, const CountryListSpec& spec, QWidget* parent = nullptr);

  QkBareLineEdit* searchInput() const { return _search; }
  QkButton* cancelButton() const { return _cancel; }
  QScrollArea* scrollArea() const { return _scroll; }
  const QStringList& shown() const { return _shown; }
  int highlighted() const { return _highlight; }
  // The row widget of a shown code, or none.
  QWidget* rowFor(const QString& code) const;
  QWidget* emptyView() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void rebuild();
  void retext(const AppLocalizations& l10n);
  void moveTo(int target);
  void pick(const QString& code);

  const AppLocalizations* _l10n;
  CountryListSpec _spec;
  QkTextView* _title = nullptr;
  QVBoxLayout* _rowsLayout = nullptr;
  QkBareLineEdit* _search = nullptr;
  QkButton* _cancel = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _rowsHost = nullptr;
  QkTextView* _empty = nullptr;
  QList<CountryRow*> _rows;
  QStringList _shown;
  int _highlight = -1;
};

// Shows the list for the form: a 420 × 560 dialog on a wide layout, a
// bottom sheet of 90 % of the height on a narrow one. `onPicked` runs with
// the chosen code only while `context` still exists.
QkRoute* pickCountry(QWidget* context, const AppLocalizations& l10n, bool wide,
                     const QStringList& offered, const std::optional<QString>& current,
                     std::function<void(const QString&)> onPicked);

}  // namespace qk
