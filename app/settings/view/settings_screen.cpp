/*
 * Shows the settings page as a fixed 260-wide list of entries beside one scrolling pane, and lays
 * that page over a body widget on request. The list is built once, while a section change builds a
 * fresh pane and releases the old one. Signals from the controller, connection, saved accounts and
 * symbols mark a frame update dirty, and its sync writes the current state into the existing
 * widgets. Theme, language and link choices run as coroutines that store their outcome in the
 * screen for the next sync to show. Texts arrive through language bindings, so many widgets start
 * with empty strings.
 */
#include "settings/view/settings_screen.h"
#include "l10n/texts_at.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "legal/external_links.h"
#include "qk_ui/components/qk_heading.h"
#include "qk_ui/components/qk_keyed_rows.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_segmented.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/legal/license_dialog.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "market/price_origin.h"
#include "account/saved_accounts.h"
#include "account/security/change_password_screen.h"
#include "account/services/account_offers.h"
#include "account/services/delete_account_screen.h"
#include "core/connection/connection.h"
#include "core/connection/connection_scope.h"
#include "settings/api_keys_screen.h"
#include "settings/devices_screen.h"
#include "settings/language_rules.h"
#include "settings/security_screen.h"
#include "settings/settings_controller.h"
#include "settings/settings_scope.h"
#include "settings/view/order_sending_section.h"
#include "settings/view/settings_blocks.h"

namespace qk {

namespace {

// Passed to the translated attribution sentence as its argument, so the address stays the same in
// each language.
constexpr auto kAttributionAddress = "https://db-ip.com";


// Untranslated identifiers for object names: the trading entry becomes "settings-nav-trading" and
// its pane "settings-pane-trading". They must not change with the language; visible names come
// from sectionLabel.
QString sectionName(SettingsSection s) {
  switch (s) {
    case SettingsSection::appearance: return QStringLiteral("appearance");
    case SettingsSection::trading: return QStringLiteral("trading");
    case SettingsSection::security: return QStringLiteral("security");
    case SettingsSection::devices: return QStringLiteral("devices");
    case SettingsSection::apiKeys: return QStringLiteral("apiKeys");
    case SettingsSection::about: return QStringLiteral("about");
  }
  // Reached only by a value outside the enumerators; the object name then ends after its prefix.
  return {};
}

// fromRgba keeps the alpha byte, which constructing a QColor straight from a QRgb would drop.
QColor c(QRgb rgb) { return QColor::fromRgba(rgb); }

// A list entry of the section list.
class NavItem : public QWidget {
 public:
  // The look is painted onto a plain inner widget, while SettingsTappable around it handles taps,
  // keys and the focus ring. The tappable carries `key` as its object name and the item itself
  // carries `key` with "-item" appended, so the two can be found separately.
  NavItem(char32_t icon, const QString& label, bool selected, std::function<void()> action,
          const QString& key, QWidget* parent, std::optional<QString> note = std::nullopt)
      : QWidget(parent), _icon(icon), _label(label), _selected(selected), _note(std::move(note)) {
    auto* face = new QWidget;
    // 46 leaves space for a second, smaller line under the label; 34 fits the label alone. set()
    // must apply the same two heights when a note comes or goes.
    face->setMinimumHeight(_note ? 46 : 34);
    _face = face;
    _tap = new SettingsTappable(face, std::move(action), 8, 2, this);
    _tap->setObjectName(key);
    // The note is painted, not a widget of its own, so it has to be joined to the label here to
    // reach assistive technology.
    _tap->setAccessibleLabel(_note ? label + QStringLiteral(", ") + *_note : label);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(_tap);
    // The face has no paint code; this filter sees its paint event first and draws in its place.
    face->installEventFilter(this);
    setObjectName(key + QStringLiteral("-item"));
  }
  bool selected() const { return _selected; }
  const std::optional<QString>& note() const { return _note; }
  SettingsTappable* tappable() const { return _tap; }
  // The item's state after a change, in place.
  void set(bool selected, std::function<void()> action, std::optional<QString> note) {
    // Selection, note, height, action and accessible label change together so that what is drawn
    // and what is announced agree. An empty action makes the entry inert, because
    // SettingsTappable::active() needs one.
    _selected = selected;
    _note = std::move(note);
    _face->setMinimumHeight(_note ? 46 : 34);
    _tap->setAction(std::move(action));
    _tap->setAccessibleLabel(_note ? _label + QStringLiteral(", ") + *_note : _label);
    _face->update();
  }
  void setLabel(const QString& label) {
    _label = label;
    _tap->setAccessibleLabel(_note ? _label + QStringLiteral(", ") + *_note : _label);
    _face->update();
  }

 protected:
  // Draws the whole entry when the face is asked to paint, then returns true so the event goes no
  // further. Other events pass through untouched.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _face && event->type() == QEvent::Paint) {
      const QkColorTokens& t = QkStyleContext::qk(this);
      QPainter p(_face);
      p.setRenderHint(QPainter::Antialiasing);
      const QRectF r = QRectF(_face->rect());
      QPainterPath clip;
      clip.addRoundedRect(r, 8, 8);
      // The clip rounds the 2-wide accent bar as well, which would otherwise stick out at the left
      // corners.
      p.setClipPath(clip);
      if (_selected) {
        p.fillRect(r, c(t.selectedRow()));
        p.fillRect(QRectF(0, 0, 2, r.height()), c(t.accentText));
      }
      const QColor fg = c(_selected ? t.textPrimary : t.textSecondary);
      qkDrawIcon(p, QRectF(10, (r.height() - 15) / 2, 15, 15), _icon, 15, fg);
      const QkTextStyle s = settingsUi(13, 500);
      QFontMetricsF fm(s.font);
      // Text starts at 35, past the icon that spans 10 to 25, and ends 10 before the right edge,
      // hence the 45. A face 220 wide gives 175 for text. With a note the label takes one line
      // from y 6; without one it is centred in the full height.
      const QRectF box = _note ? QRectF(35, 6, r.width() - 45, fm.height()) : QRectF(35, 0, r.width() - 45, r.height());
      p.setFont(s.font);
      p.setPen(fg);
      p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(_label, Qt::ElideRight, box.width()));
      if (_note) {
        const QkTextStyle ns = settingsUi(11.5);
        QFontMetricsF nfm(ns.font);
        // Placed from the label box's bottom edge, so the note moves down with a taller label font
        // instead of overlapping it.
        const QRectF noteBox(35, box.bottom() + 1, r.width() - 45, nfm.height());
        p.setFont(ns.font);
        p.setPen(c(t.textSecondary));
        p.drawText(noteBox, Qt::AlignVCenter | Qt::AlignLeft, nfm.elidedText(*_note, Qt::ElideRight, noteBox.width()));
      }
      return true;
    }
    return QWidget::eventFilter(watched, event);
  }

 private:
  char32_t _icon;
  QString _label;
  bool _selected;
  std::optional<QString> _note;
  QWidget* _face;
  SettingsTappable* _tap;
};

// The card of one setting: label block on the left and the control on its
// right from 520 of inner width; under 520 the control goes under it.
class DesktopRow : public SettingsCard {
 public:
  // An optional part is made when its argument holds a value, even an empty string. Callers that
  // fill texts later pass QString() to reserve a description or tip and nullopt to leave it out.
  // The card's own layout is deleted at the end, so body() must not be used on a DesktopRow.
  DesktopRow(const QString& label, const std::optional<QString>& description, const std::optional<QString>& tip,
             QWidget* control, QWidget* parent)
      : SettingsCard(nullptr, QMargins(16, 14, 16, 14), parent), _control(control) {
    _labels = new QWidget(this);
    auto* v = new QVBoxLayout(_labels);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    _title = new QkTextView(label, settingsUi(13, 600), QkColorRole::textPrimary, _labels);
    _title->setMode(QkTextView::Mode::singleLine);
    line->addWidget(_title);
    if (tip) {
      _tip = new AppTip(label, *tip, _labels);
      line->addWidget(_tip);
    }
    line->addStretch(1);
    v->addLayout(line);
    if (description) {
      _description = new QkTextView(*description, QkText::ui(12.5), QkColorRole::textSecondary, _labels);
      v->addWidget(_description);
    }
    // The control arrives without a parent from most call sites here; from this point it belongs
    // to the row, which positions it in place().
    _control->setParent(this);
    // The card lays out its two parts itself.
    delete body();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  }
  // New words for the same row; a part the row was made without stays absent.
  void setTexts(const QString& label, const std::optional<QString>& description, const std::optional<QString>& tip) {
    // Only existing parts are updated: a tip or description passed for a row made without one is
    // ignored. The final relayout is needed because longer words can wrap and change the height at
    // the same width.
    _title->setText(label);
    if (_tip && tip) _tip->setTexts(label, *tip);
    if (_description && description) _description->setText(*description);
    relayout();
  }
  QWidget* control() const { return _control; }
  // The 32 of horizontal padding comes off first, so a row 552 wide is the narrowest one with the
  // control beside the label; at 551 it goes below.
  bool sideBySide() const { return _inner(width()) >= 520; }
  bool hasHeightForWidth() const override { return true; }
  // Runs the same calculation as the real placement without moving anything, so the height
  // promised to the parent's layout matches what resizeEvent then uses.
  int heightForWidth(int w) const override { return place(w, false); }
  QSize sizeHint() const override { return {600, heightForWidth(600)}; }
  QSize minimumSizeHint() const override { return {200, heightForWidth(200)}; }

 protected:
  void resizeEvent(QResizeEvent*) override { place(width(), true); }
  bool event(QEvent* e) override {
    // A part took new words (wider segments, a longer label): place again.
    if (e->type() == QEvent::LayoutRequest) relayout();
    return SettingsCard::event(e);
  }

 private:
  // updateGeometry tells the parent's layout that the wanted height may differ; place then
  // arranges the parts at the present width without waiting for a resize, which may not come if
  // the size stays the same.
  void relayout() {
    updateGeometry();
    place(width(), true);
  }
  static int _inner(int w) { return w - 32; }
  // Returns the height needed at width `w` and, with `apply`, also positions the labels and the
  // control. Both uses share this code so that measuring and placing can't drift apart.
  int place(int w, bool apply) const {
    const int inner = _inner(w);
    const QSize cs = _control->sizeHint();
    if (inner >= 520) {
      // Side by side, the labels get what the control and a gap of 20 leave. At width 600 the
      // inner width is 568; a control of 200 by 32 leaves 348. If the labels need 40 of height,
      // the control sits at x 384, y 18, and the row is 68 high.
      const int lw = inner - cs.width() - 20;
      const int lh = _labels->hasHeightForWidth() ? _labels->heightForWidth(lw) : _labels->sizeHint().height();
      const int h = std::max(lh, cs.height());
      if (apply) {
        _labels->setGeometry(16, 14 + (h - lh) / 2, lw, lh);
        _control->setGeometry(16 + inner - cs.width(), 14 + (h - cs.height()) / 2, cs.width(), cs.height());
      }
      // 28 is the top and bottom padding of 14 each.
      return h + 28;
    }
    // Stacked, the labels may wrap over the full inner width. At width 400 that is 368; labels 40
    // high and a control of 200 by 32 put the control at x 184, y 64, right-aligned, in a row 110
    // high.
    const int lh = _labels->hasHeightForWidth() ? _labels->heightForWidth(inner) : _labels->sizeHint().height();
    // A control that wants more than the inner width is narrowed to it, so it can't run past the
    // card's padding: 400 wanted in 368 becomes 368.
    const int cw = std::min(cs.width(), inner);
    if (apply) {
      _labels->setGeometry(16, 14, inner, lh);
      _control->setGeometry(16 + inner - cw, 14 + lh + 10, cw, cs.height());
    }
    return lh + 10 + cs.height() + 28;
  }
  QWidget* _control;
  QWidget* _labels;
  QkTextView* _title = nullptr;
  QkTextView* _description = nullptr;
  AppTip* _tip = nullptr;
};

using TextOf = std::function<QString(const AppLocalizations&)>;

// A label on the left and a value (plain, selectable, or a link) on the
// right; the label follows the language in force.
QWidget* aboutLine(TextOf label, const QString& value, const QString& key, std::function<void()> onLink,
                   QWidget* parent) {
  auto* card = new SettingsCard(nullptr, QMargins(16, 12, 16, 12), parent);
  auto* row = new QHBoxLayout;
  row->setSpacing(20);
  auto* l = new QkTextView(QString(), settingsUi(13, 600), QkColorRole::textPrimary, card);
  l->setMode(QkTextView::Mode::singleLine);
  // The label is created empty; this binding supplies its words and replaces them when the
  // language changes. The value is passed in ready and isn't translated.
  qkBindText(l, std::move(label));
  row->addWidget(l);
  row->addStretch(1);
  // The presence of an action chooses the form: a link that runs it, or text the user can select
  // and copy.
  if (onLink) {
    auto* link = new InlineLink(value, std::move(onLink), 13, 500, card);
    if (!key.isEmpty()) link->setObjectName(key);
    row->addWidget(link);
  } else {
    auto* v = new QLabel(value, card);
    // By default QLabel guesses whether its text is rich text; plain text shows a configured value
    // exactly as written, even if it contains angle brackets.
    v->setTextFormat(Qt::PlainText);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    v->setFont(QkText::ui(13).font);
    qkFollowTextRole(v, QkColorRole::textPrimary);
    if (!key.isEmpty()) v->setObjectName(key);
    row->addWidget(v);
  }
  card->body()->addLayout(row);
  return card;
}

// A tappable card: label on the left, an icon on the right.
QWidget* tapCard(TextOf label, char32_t icon, const QString& key, std::function<void()> action, QWidget* parent) {
  // Made without a parent because the card is handed to the tappable wrapper below, which is what
  // gets `parent` and is returned.
  auto* card = new SettingsCard(nullptr, QMargins(16, 12, 16, 12));
  auto* row = new QHBoxLayout;
  auto* l = new QkTextView(QString(), settingsUi(13, 600), QkColorRole::textPrimary, card);
  l->setMode(QkTextView::Mode::singleLine);
  row->addWidget(l, 1);
  // The icon is ordinary text: one code point turned into a string and drawn in the icon font at
  // size 15.
  row->addWidget(new QkTextView(QString::fromUcs4(&icon, 1),
                                QkText::withFamily(QkText::ui(15), QkFonts::iconFamily()),
                                QkColorRole::textSecondary, card));
  card->body()->addLayout(row);
  auto* tap = new SettingsTappable(card, std::move(action), 12, 2, parent);
  tap->setObjectName(key);
  // One binding serves both the visible label and the accessible one, so they can't end up in
  // different languages.
  qkBindTexts(tap, [tap, l, label = std::move(label)](const AppLocalizations& t) {
    const QString text = label(t);
    l->setText(text);
    tap->setAccessibleLabel(text);
  });
  return tap;
}

QString sectionLabel(const AppLocalizations& l, SettingsSection s) {
  switch (s) {
    case SettingsSection::appearance: return l.settingsAppearance();
    case SettingsSection::trading: return l.settingsTrading();
    case SettingsSection::security: return l.settingsSecurity();
    case SettingsSection::devices: return l.settingsDevices();
    case SettingsSection::apiKeys: return l.settingsApiKeys();
    case SettingsSection::about: return l.settingsAbout();
  }
  // A value outside the enumerators falls back to the first section's label, so a heading or entry
  // isn't left blank.
  return l.settingsAppearance();
}

// The optional says whether the section's heading carries a help tip; API keys and About have
// none.
std::optional<QString> sectionTip(const AppLocalizations& l, SettingsSection s) {
  switch (s) {
    case SettingsSection::appearance: return l.settingsAppearanceTip();
    case SettingsSection::trading: return l.settingsTradingTip();
    case SettingsSection::security: return l.settingsSecurityTip();
    case SettingsSection::devices: return l.settingsDevicesTip();
    case SettingsSection::apiKeys:
    case SettingsSection::about: return std::nullopt;
  }
  return std::nullopt;
}

// The pane's heading, in the language in force.
SettingsPaneHeading* paneHeading(SettingsSection section, QWidget* parent) {
  // Starts without words or tip; the binding below fills both and repeats that on each language
  // change.
  auto* heading = new SettingsPaneHeading(QString(), std::nullopt, parent);
  qkBindTexts(heading, [heading, section](const AppLocalizations& l) {
    heading->setTexts(sectionLabel(l, section), sectionTip(l, section));
  });
  return heading;
}

void select(QkSegmented* control, int index) {
  // A missing control is allowed, since the language choice doesn't exist with fewer than two
  // languages. Comparing first leaves a control alone when it already shows the index, so frequent
  // syncs do no needless work.
  if (control && control->selected() != index) control->setSelected(index);
}

}  // namespace

// The Appearance pane: its controls are made once; the controller's state
// and the language in force reach them in place.
class SettingsAppearancePane : public QWidget {
 public:
  // Builds each row with empty words, then hands over to the text binding at the end, which fills
  // in words, options and selection. User changes go out through the setOnChanged callbacks to the
  // view or controller, and the resulting state comes back through sync().
  SettingsAppearancePane(SettingsScreen* view, QWidget* parent) : QWidget(parent), _view(view) {
    setObjectName(QStringLiteral("settings-appearance"));
    SettingsController& ctl = view->controller();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    // Language: the offered languages are fixed for the controller's life.
    _offered = ctl.languages();
    QWidget* languageControl = nullptr;
    // With fewer than two languages there is nothing to choose, so the row shows a plain name.
    // Exactly one of _languageName and _language is set, and later code must check before using
    // either.
    if (_offered.size() < 2) {
      _languageName = new QkTextView(QString(), QkText::ui(13), QkColorRole::textPrimary);
      _languageName->setMode(QkTextView::Mode::singleLine);
      _languageName->setObjectName(QStringLiteral("language-name"));
      languageControl = _languageName;
    } else {
      _language = new QkSegmented();
      _language->setObjectName(QStringLiteral("language-segmented"));
      // The index is resolved by chooseLanguage against the controller's list, so the segments
      // have to keep the order of _offered.
      _language->setOnChanged([view](int i) { view->chooseLanguage(i); });
      languageControl = _language;
    }
    _languageRow = new DesktopRow(QString(), std::nullopt, std::nullopt, languageControl, this);
    col->addWidget(_languageRow);
    // The empty tip string matters: a note made without a tip can't gain one later, and applyTexts
    // supplies the real tip text.
    _languageNote = new SettingsNote({.text = QString(), .tip = QString(), .icon = SettingsGlyph::notSynced,
                                      .key = QStringLiteral("language-not-synced")},
                                     this);
    _languageNote->hide();
    col->addWidget(_languageNote);

    // Theme.
    _theme = new QkSegmented();
    _theme->setObjectName(QStringLiteral("theme-segmented"));
    _theme->setOnChanged([view](int i) { view->chooseTheme(i == 1); });
    // The empty string reserves the description that applyTexts fills; nullopt leaves this row
    // without a tip.
    _themeRow = new DesktopRow(QString(), QString(), std::nullopt, _theme, this);
    col->addWidget(_themeRow);
    _themeNote = new SettingsNote(
        {.text = QString(), .icon = SettingsGlyph::notSynced, .key = QStringLiteral("theme-not-synced")}, this);
    _themeNote->hide();
    col->addWidget(_themeNote);

    // Density.
    _density = new QkSegmented();
    _density->setObjectName(QStringLiteral("density-segmented"));
    // Density goes straight to the controller with no outcome kept, so unlike language and theme
    // it has no "not synced" note.
    _density->setOnChanged(
        [view](int i) { view->controller().setDensity(i == 1 ? QkDensity::compact : QkDensity::standard); });
    _densityRow = new DesktopRow(QString(), std::nullopt, QString(), _density, this);
    col->addWidget(_densityRow);

    // Numbers font: each option drawn in its own family.
    QList<QkSegment> fonts;
    QStringList fontKeys;
    _fonts = NumberFont::values();
    for (NumberFont f : _fonts) {
      fonts.append({f.shortLabel(), f.family()});
      // Indexed by the member's integer value, so the names must follow the enum's order and cover
      // each member. They end up in object keys such as "number-font-inter" and aren't shown to
      // the user.
      const char* names[] = {"inter", "jetBrainsMono", "ibmPlexMono", "robotoMono", "sourceCodePro"};
      fontKeys.append(QStringLiteral("number-font-") + QLatin1String(names[int(NumberFont::Member(f))]));
    }
    _numberFont = new QkSegmented(fonts);
    _numberFont->setObjectName(QStringLiteral("number-font-segmented"));
    _numberFont->setKeys(fontKeys);
    // The callback keeps its own copy of the list the segments were made from, so an index means
    // the same font in both. An index outside the list gives inter.
    _numberFont->setOnChanged([view, all = _fonts](int i) {
      view->controller().setNumberFont(all.value(i, NumberFont::inter));
    });
    _numberFontRow = new DesktopRow(QString(), std::nullopt, QString(), _numberFont, this);
    col->addWidget(_numberFontRow);

    // Price display speed.
    _rate = new QkSegmented();
    _rate->setObjectName(QStringLiteral("display-rate-segmented"));
    _rate->setOnChanged([view](int i) {
      // Index 0 is live, 1 is calm and anything else calmer. sync() holds the reverse mapping, and
      // applyTexts lists the segments in this order; the three have to change together.
      view->controller().setDisplayRate(i == 0 ? DisplayRate::live : i == 1 ? DisplayRate::calm : DisplayRate::calmer);
    });
    _rateRow = new DesktopRow(QString(), QString(), QString(), _rate, this);
    col->addWidget(_rateRow);

    // Layout.
    if (view->_inputs.onResetLayout) {
      // The row exists only when the view was given a reset action. Otherwise _layoutRow and
      // _reset stay null, which applyTexts checks.
      _reset = new QkButton(QString(), QkButtonVariant::secondary);
      _reset->setObjectName(QStringLiteral("layout-reset-button"));
      _reset->setSizes(32, 13, 8);
      _reset->setOnPressed(view->_inputs.onResetLayout);
      _layoutRow = new DesktopRow(QString(), std::nullopt, QString(), _reset, this);
      _layoutRow->setObjectName(QStringLiteral("layout-row"));
      col->addWidget(_layoutRow);
    }
    // Words come first because the text-labelled segmented controls have no options until
    // applyTexts sets them; sync then selects among options that exist.
    qkBindTexts(this, [this](const AppLocalizations& l) {
      applyTexts(l);
      sync();  // the language in use is part of the state shown
    });
  }

  // The controller's state and the view's outcomes, on the same controls.
  void sync() {
    SettingsController& ctl = _view->controller();
    // English stands in when there is no localization scope or when its locale matches no known
    // language.
    AppLanguage inUse = AppLanguage::en;
    if (auto* scope = LocalizationScope::of(this)) inUse = AppLanguage::fromLocale(scope->locale()).value_or(AppLanguage::en);
    if (_languageName) _languageName->setText(languageName(textsAt(this), inUse));
    // indexOf gives -1 when the language in use isn't among the offered ones; max turns that into
    // the first segment.
    select(_language, std::max(0, int(_offered.indexOf(inUse))));
    // The outcome holds a value only after a save that didn't end as saved, so the note appears
    // then and goes away with the next successful save.
    _languageNote->setVisible(bool(_view->_languageOutcome));
    select(_theme, ctl.themeController().value() == QkThemeMode::light ? 1 : 0);
    _themeNote->setVisible(bool(_view->_themeOutcome));
    select(_density, ctl.density() == QkDensity::compact ? 1 : 0);
    select(_numberFont, std::max(0, int(_fonts.indexOf(ctl.numberFont()))));
    const DisplayRate rate = ctl.displayRate().value();
    select(_rate, rate == DisplayRate::live ? 0 : rate == DisplayRate::calm ? 1 : 2);
  }

 private:
  // Parts a row was made without are passed as nullopt here, matching the constructor calls above.
  // A row that gains a tip or description needs both places changed.
  void applyTexts(const AppLocalizations& l) {
    _languageRow->setTexts(l.settingsLanguageLabel(), std::nullopt, std::nullopt);
    if (_language) {
      QList<QkSegment> names;
      // Built in the order of _offered, which sync() relies on when it turns the language in use
      // into an index.
      for (AppLanguage a : _offered) names.append({languageName(l, a), {}});
      _language->setSegments(names);
      _language->setSemanticLabel(l.settingsLanguageLabel());
    }
    _languageNote->setTexts(l.settingsLanguageNote(), l.settingsLanguageNoteTip());
    _themeRow->setTexts(l.settingsThemeLabel(), l.settingsThemeDescription(), std::nullopt);
    _theme->setSegments({{l.settingsThemeDark(), {}}, {l.settingsThemeLight(), {}}});
    _theme->setSemanticLabel(l.settingsThemeLabel());
    _themeNote->setText(l.settingsThemeNote());
    _densityRow->setTexts(l.settingsDensityLabel(), std::nullopt, l.settingsDensityTip());
    _density->setSegments({{l.settingsDensityStandard(), {}}, {l.settingsDensityCompact(), {}}});
    _density->setSemanticLabel(l.settingsDensityLabel());
    _numberFontRow->setTexts(l.settingsNumberFontLabel(), std::nullopt, l.settingsNumberFontTip());
    // Only the spoken label is translated: the segments show the fonts' own short labels, set once
    // in the constructor.
    _numberFont->setSemanticLabel(l.settingsNumberFontLabel());
    _rateRow->setTexts(l.settingsDisplayRateLabel(), l.settingsDisplayRateDescription(), l.settingsDisplayRateTip());
    _rate->setSegments({{l.settingsDisplayRateLive(), {}},
                        {l.settingsDisplayRateCalm(), {}},
                        {l.settingsDisplayRateCalmer(), {}}});
    _rate->setKeys({QStringLiteral("display-rate-live"), QStringLiteral("display-rate-calm"),
                    QStringLiteral("display-rate-calmer")});
    _rate->setSemanticLabel(l.settingsDisplayRateLabel());
    if (_layoutRow) {
      _layoutRow->setTexts(l.settingsLayoutLabel(), std::nullopt, l.settingsLayoutTip());
      _reset->setLabel(l.settingsLayoutReset());
    }
  }

  SettingsScreen* _view;
  QList<AppLanguage> _offered;
  QList<NumberFont> _fonts;
  DesktopRow* _languageRow = nullptr;
  QkTextView* _languageName = nullptr;
  QkSegmented* _language = nullptr;
  SettingsNote* _languageNote = nullptr;
  DesktopRow* _themeRow = nullptr;
  QkSegmented* _theme = nullptr;
  SettingsNote* _themeNote = nullptr;
  DesktopRow* _densityRow = nullptr;
  QkSegmented* _density = nullptr;
  DesktopRow* _numberFontRow = nullptr;
  QkSegmented* _numberFont = nullptr;
  DesktopRow* _rateRow = nullptr;
  QkSegmented* _rate = nullptr;
  DesktopRow* _layoutRow = nullptr;
  QkButton* _reset = nullptr;
};

// The About pane: its lines are made once; a failed link and the symbol list
// show or hide their notes in place.
class SettingsAboutPane : public QWidget {
 public:
  // Builds the lines from the view's inputs as they are at this moment; only words, the
  // failed-link note and the demo price note change afterwards.
  SettingsAboutPane(SettingsScreen* view, QWidget* parent) : QWidget(parent), _view(view) {
    setObjectName(QStringLiteral("settings-about"));
    const SettingsScreenInputs& in = view->_inputs;
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    QPointer<SettingsScreen> self(view);
    // Makes a click action for one link. The link is copied into the action and the view is held
    // through QPointer, so a click delivered after the view is gone does nothing.
    auto opener = [self](const QString& link) {
      return [self, link] {
        if (self) self->openLink(link);
      };
    };
    col->addWidget(aboutLine([](const AppLocalizations& l) { return l.settingsAboutVersion(); }, in.appVersion,
                             QStringLiteral("about-version"), {}, this));
    if (const auto& b = in.brand) {
      // Shows the bare address as the link's text but opens its mailto form.
      if (!b->supportEmail.isEmpty()) {
        col->addWidget(aboutLine([](const AppLocalizations& l) { return l.settingsAboutSupportEmail(); },
                                 b->supportEmail, QStringLiteral("about-support-email"),
                                 opener(mailtoLink(b->supportEmail).toString()), this));
      }
      // The phone number gets no action, so aboutLine shows it as selectable text.
      if (!b->supportPhone.isEmpty()) {
        col->addWidget(aboutLine([](const AppLocalizations& l) { return l.settingsAboutSupportPhone(); },
                                 b->supportPhone, {}, {}, this));
      }
      if (!b->supportWebsite.isEmpty()) {
        TextOf label = [](const AppLocalizations& l) { return l.settingsAboutSupportWebsite(); };
        // If webLink gives no link for the configured website, the words are still shown, as
        // selectable text without an action.
        if (auto web = webLink(b->supportWebsite)) {
          col->addWidget(aboutLine(label, b->supportWebsite, QStringLiteral("about-support-website"),
                                   opener(web->toString()), this));
        } else {
          col->addWidget(aboutLine(label, b->supportWebsite, {}, {}, this));
        }
      }
      // Without a usable link the whole card is left out, since unlike the website it has no text
      // of its own worth showing. The terms card follows the same rule.
      if (auto privacy = webLink(b->privacyUrl)) {
        col->addWidget(tapCard([](const AppLocalizations& l) { return l.settingsPrivacyPolicy(); },
                               SettingsGlyph::externalLink, QStringLiteral("about-privacy-policy"),
                               opener(privacy->toString()), this));
      }
      if (auto terms = webLink(b->termsUrl)) {
        col->addWidget(tapCard([](const AppLocalizations& l) { return l.settingsTermsOfUse(); },
                               SettingsGlyph::externalLink, QStringLiteral("about-terms-of-use"),
                               opener(terms->toString()), this));
      }
    }
    col->addWidget(tapCard([](const AppLocalizations& l) { return l.settingsThirdPartyNotices(); },
                           SettingsGlyph::chevronRight, QStringLiteral("settings-third-party-notices"),
                           [self] {
                             if (!self) return;
                             const SettingsScreenInputs& in = self->_inputs;
                             // An opener supplied in the inputs replaces the built-in licence
                             // dialog entirely.
                             if (in.openLicences) {
                               in.openLicences(self);
                               return;
                             }
                             const AppLocalizations& texts = textsAt(self);
                             const QString name = in.brand ? in.brand->displayName : QString();
                             // With a display name the title is name and version, so "Demo" and
                             // "1.2" give "Demo 1.2"; without one it is the generic notices title.
                             const QString title = name.isEmpty() ? texts.settingsThirdPartyNotices()
                                                                  : name + QStringLiteral(" ") + in.appVersion;
                             showQkLicenses(self, title, texts.settingsLicencesClose());
                           },
                           this));
    // Made once and kept hidden; sync() gives it the address and shows it after a link fails to
    // open.
    _failed = new LinkOpenFailedNote(QString(), QString(), QMargins(), this);
    _failed->setObjectName(QStringLiteral("about-link-failed"));
    _failed->hide();
    col->addWidget(_failed);
    // Both notes exist only in a public demo, so the pointers stay null elsewhere and are checked
    // before use. The price note starts hidden because it also depends on the symbol list.
    if (in.publicDemo) {
      _demo = new SettingsNote({.text = QString(), .key = QStringLiteral("about-demo-notice")}, this);
      col->addWidget(_demo);
      _demoPrice = new SettingsNote({.text = QString(), .key = QStringLiteral("about-demo-price-note")}, this);
      _demoPrice->hide();
      col->addWidget(_demoPrice);
    }
    _attribution = new SettingsNote({.text = QString(), .key = QStringLiteral("about-attribution")}, this);
    col->addWidget(_attribution);
    qkBindTexts(this, [this](const AppLocalizations& l) {
      _failed->setCaption(l.linkOpenFailedCopyAddress());
      if (_demo) _demo->setText(l.settingsDemoNotice());
      if (_demoPrice) _demoPrice->setText(l.settingsDemoPriceNote());
      _attribution->setText(l.settingsAttribution(QString::fromLatin1(kAttributionAddress)));
    });
    // Needed at creation too: the failed link is stored in the view and outlasts a section change,
    // so a new pane has to show one that is already there.
    sync();
  }

  void sync() {
    const std::optional<QString>& failed = _view->_failedLink;
    // The address is set only when there is one; on success the note is just hidden.
    if (failed) _failed->setAddress(*failed);
    _failed->setVisible(bool(failed));
    if (_demoPrice) {
      // SymbolList is tested like a pointer before it is dereferenced, so having no symbol source
      // or no list yet keeps the note hidden.
      const SymbolList symbols = _view->_inputs.symbols ? _view->_inputs.symbols->value() : SymbolList();
      _demoPrice->setVisible(symbols && demoPriceNoteApplies(*symbols));
    }
  }

 private:
  SettingsScreen* _view;
  LinkOpenFailedNote* _failed = nullptr;
  SettingsNote* _demo = nullptr;
  SettingsNote* _demoPrice = nullptr;
  SettingsNote* _attribution = nullptr;
};

// The view's waits; each checks that the view still exists when it resumes.
struct SettingsScreenTasks {
  // Starts the save through the controller, waits, then records the outcome. `life` is passed by
  // value and so stays in the coroutine's frame, where it can be tested after the wait even if the
  // view was destroyed meanwhile.
  static QCoro::Task<void> theme(SettingsScreen* view, QkLifeToken life, QkThemeMode mode) {
    auto writing = view->controller().setTheme(mode);
    const SettingsSave outcome = co_await std::move(writing);
    // Nothing after the wait may touch `view` before this check.
    if (!life) co_return;
    // A successful save clears an earlier failure; any other outcome is kept, and its presence
    // alone makes the note visible.
    view->_themeOutcome = outcome == SettingsSave::saved ? std::nullopt : std::optional(outcome);
    // The pane isn't touched directly, because the user may have moved to another section during
    // the wait; the sync updates whichever pane is there.
    view->_update->markDirty();
  }
  static QCoro::Task<void> language(SettingsScreen* view, QkLifeToken life, AppLanguage language) {
    auto writing = view->controller().setLanguage(language);
    const SettingsSave outcome = co_await std::move(writing);
    if (!life) co_return;
    view->_languageOutcome = outcome == SettingsSave::saved ? std::nullopt : std::optional(outcome);
    view->_update->markDirty();
  }
  // `link` is taken by value because the caller's reference may be gone once the coroutine has
  // been suspended.
  static QCoro::Task<void> link(SettingsScreen* view, QkLifeToken life, QString link, uint64_t generation) {
    // Copied into the coroutine's frame, so the function object stays alive during the wait even
    // if the view and its inputs don't.
    std::function<QCoro::Task<bool>(QString)> opener = view->_inputs.openLink;
    bool opened = false;
    if (opener) {
      auto opening = opener(link);
      opened = co_await std::move(opening);
    } else {
      auto opening = openExternalLink(link);
      opened = co_await std::move(opening);
    }
    // Only the most recent click may report. If link 1 is still opening when link 2 is clicked,
    // the generation is 2 and the late result of 1 is dropped, so it can't show or clear a note
    // belonging to 2.
    if (!life || generation != view->_linkGeneration) co_return;
    if (opened) view->_failedLink.reset();
    else view->_failedLink = addressShownFor(link);
    view->_update->markDirty();
  }
};

// Pointers to the list's widgets, kept so later changes can be made in place. They don't own
// anything: the widgets are children of _nav.
struct SettingsScreen::NavParts {
  QkTextView* title = nullptr;
  NavItem* account = nullptr;
  NavItem* deleteAccount = nullptr;
  NavItem* logOut = nullptr;
  QList<std::pair<SettingsSection, NavItem*>> sections;
};

SettingsScreen::SettingsScreen(SettingsSection section, SettingsScreenInputs inputs, QWidget* parent)
    : QWidget(parent), _section(section), _inputs(std::move(inputs)) {
  setObjectName(QStringLiteral("settings-screen"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  _nav = new QWidget(this);
  _nav->setObjectName(QStringLiteral("settings-nav"));
  // paintEvent fills the same 260 with the surface colour; the two numbers have to match.
  _nav->setFixedWidth(260);
  row->addWidget(_nav);
  _scroll = new QScrollArea(this);
  _scroll->setObjectName(QStringLiteral("settings-pane-scroll"));
  // Lets the scroll area size the page to its viewport, so the pane's rows get a real width to
  // choose their arrangement from.
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Leaves the viewport unpainted so that the background drawn by the screen's paintEvent shows
  // through.
  _scroll->viewport()->setAutoFillBackground(false);
  row->addWidget(_scroll, 1);

  // Every change the view follows only marks it dirty; the next frame
  // brings the list and the shown pane up to date in place. The trading
  // and security panes follow the controller themselves.
  _update = std::make_unique<QkFrameUpdate>(this, [this] { syncNow(); });
  auto dirty = [this] { _update->markDirty(); };
  SettingsController& ctl = controller();
  connect(&ctl, &SettingsController::changed, this, dirty);
  connect(&ctl.themeController(), &ObservableBase::changed, this, dirty);
  // The lookup begins at the parent when there is one. Without a connection scope the page still
  // works; it just follows neither profile nor protocol version, which decide the delete-account
  // entry.
  if (ConnectionScope* scope = ConnectionScope::maybeOf(parent ? parent : this)) {
    connect(&scope->connection().profile(), &ObservableBase::changed, this, dirty);
    connect(&scope->connection().protocolVersion(), &ObservableBase::changed, this, dirty);
  }
  if (SavedAccounts* saved = SavedAccountsScope::maybeOf(parent ? parent : this))
    connect(saved, &SavedAccounts::changed, this, dirty);
  if (_inputs.symbols) connect(_inputs.symbols, &ObservableBase::changed, this, dirty);
  qkOnThemeChange(this, [this] { update(); });
  buildNav();
  makePane();
}

// Defined here because NavParts is a complete type only in this file, and destroying it needs the
// full definition.
SettingsScreen::~SettingsScreen() = default;

// Looked up on each call instead of being stored. The cast is there because the lookup takes a
// non-const widget while this method is const.
SettingsController& SettingsScreen::controller() const { return SettingsScope::of(const_cast<SettingsScreen*>(this)); }

void SettingsScreen::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.fillRect(rect(), c(t.bg));
  p.fillRect(QRect(0, 0, 260, height()), c(t.surface));
  // Drawn in column 259, the last one inside the list's 260, so the pane's area starts right at
  // 260.
  p.fillRect(QRect(259, 0, 1, height()), c(t.divider));
}

void SettingsScreen::showSection(SettingsSection section) {
  // Choosing the section already shown keeps its pane, and with it the scroll position and
  // anything typed there.
  if (section == _section) return;
  _section = section;
  syncNav();
  makePane();
}

// Runs from the frame update. At most one of the two pane pointers is set, because makePane clears
// both and then sets only the one for the current section.
void SettingsScreen::syncNow() {
  syncNav();
  if (_appearance) _appearance->sync();
  if (_about) _about->sync();
}

// Creates the entries once, in display order. Section entries start unselected and inert; the text
// binding at the end runs retextNav, which finishes with syncNav, and that supplies selection,
// actions and notes.
void SettingsScreen::buildNav() {
  const AppLocalizations& l = textsAt(this);
  _navParts = std::make_unique<NavParts>();
  auto* navCol = new QVBoxLayout(_nav);
  navCol->setContentsMargins(16, 20, 16, 20);
  navCol->setSpacing(2);
  _navList = navCol;
  auto* title = new QkTextView(l.settingsTitle(), settingsUi(17, 700), QkColorRole::textPrimary, _nav);
  qkMarkHeading(title);
  _navParts->title = title;
  _navList->addWidget(title);
  _navList->addSpacing(14);
  auto key = [](const QString& name) { return QStringLiteral("settings-nav-") + name; };
  // The account and log-out actions come from the inputs once, here; syncNav doesn't touch these
  // two entries. An empty callback leaves its entry inert.
  _navParts->account = new NavItem(SettingsGlyph::account, l.settingsNavAccount(), false, _inputs.onAccount,
                                   key(QStringLiteral("account")), _nav);
  _navList->addWidget(_navParts->account);
  // Has no action yet: syncNav decides whether the entry is shown and for which login.
  _navParts->deleteAccount = new NavItem(SettingsGlyph::deleteAccount, l.settingsNavDeleteAccount(), false, {},
                                         key(QStringLiteral("delete-account")), _nav);
  _navList->addWidget(_navParts->deleteAccount);
  const struct {
    SettingsSection section;
    char32_t icon;
  } sections[] = {{SettingsSection::appearance, SettingsGlyph::appearance},
                  {SettingsSection::trading, SettingsGlyph::trading},
                  {SettingsSection::security, SettingsGlyph::security},
                  {SettingsSection::devices, SettingsGlyph::devices},
                  {SettingsSection::apiKeys, SettingsGlyph::apiKeys},
                  {SettingsSection::about, SettingsGlyph::about}};
  for (const auto& s : sections) {
    auto* item = new NavItem(s.icon, sectionLabel(l, s.section), false, {}, key(sectionName(s.section)), _nav);
    _navParts->sections.push_back({s.section, item});
    _navList->addWidget(item);
  }
  _navList->addSpacing(12);
  _navParts->logOut = new NavItem(SettingsGlyph::logOut, l.settingsNavLogOut(), false, _inputs.onLogOut,
                                  key(QStringLiteral("log-out")), _nav);
  _navList->addWidget(_navParts->logOut);
  _navList->addStretch(1);
  qkBindTexts(_nav, [this](const AppLocalizations& t) { retextNav(t); });
}

void SettingsScreen::retextNav(const AppLocalizations& l) {
  if (!_navParts) return;
  _navParts->title->setText(l.settingsTitle());
  _navParts->account->setLabel(l.settingsNavAccount());
  _navParts->deleteAccount->setLabel(l.settingsNavDeleteAccount());
  for (const auto& [section, item] : _navParts->sections) item->setLabel(sectionLabel(l, section));
  _navParts->logOut->setLabel(l.settingsNavLogOut());
  syncNav();  // the API keys entry's note is worded too
}

// Recomputes each changeable part of the list from current state, so it can be called at any time
// and in any number. Callers are the frame update, a section change and a language change.
void SettingsScreen::syncNav() {
  if (!_navParts) return;
  const AppLocalizations& l = textsAt(this);
  const std::optional<QString> login = deleteAccountLogin();
  _navParts->deleteAccount->setVisible(bool(login));
  if (login) {
    // The login is copied into the action, so the delete screen opens for the account the entry
    // was offered for. Each sync replaces the action, while the MFA state is read at the moment of
    // the click.
    const QString offered = *login;
    _navParts->deleteAccount->set(false, _life.guard([this, offered] {
      DeleteAccountScreen::open(this, offered, controller().mfaKnown() == MfaKnown::on);
    }), std::nullopt);
  }
  for (const auto& [section, item] : _navParts->sections) {
    const SettingsSection target = section;
    std::function<void()> action = [this, target] { showSection(target); };
    std::optional<QString> note;
    // Three cases: where keys are closed here, the entry explains this and loses its action; where
    // API access is off, it shows a note but still opens the section; otherwise it has no note.
    if (section == SettingsSection::apiKeys) {
      if (apiKeysClosedHere(this)) {
        note = l.apiKeysDesktopLine();
        action = {};
      } else if (apiAccessOff()) {
        note = l.settingsApiKeysOffNote();
      }
    }
    item->set(section == _section, std::move(action), std::move(note));
  }
}

// Builds the pane for _section, swaps it into the scroll area and releases the previous one. It
// runs once from the constructor and then on each section change.
void SettingsScreen::makePane() {
  // Built under this view so every part finds the screen's scopes at once.
  auto* page = new QWidget(this);
  // Kept hidden while it is a direct child of the screen, so a half-built page can't appear over
  // the list.
  page->hide();
  page->setObjectName(QStringLiteral("settings-pane-") + sectionName(_section));
  page->setAutoFillBackground(false);
  auto* outer = new QHBoxLayout(page);
  outer->setContentsMargins(32, 28, 32, 32);
  auto* col = new QVBoxLayout;
  col->setSpacing(0);
  outer->addLayout(col, 1);
  outer->addStretch(0);
  auto* content = new QWidget(page);
  // Lines stop growing at 760 so they stay readable in a wide window; the page itself still fills
  // the scroll area.
  content->setMaximumWidth(760);
  auto* cl = new QVBoxLayout(content);
  cl->setContentsMargins(0, 0, 0, 0);
  cl->setSpacing(0);
  cl->addWidget(paneHeading(_section, content));
  // Cleared before the switch because these may point into the pane about to be released; a later
  // sync would otherwise call into a deleted widget.
  _appearance = nullptr;
  _about = nullptr;
  switch (_section) {
    case SettingsSection::appearance:
      _appearance = new SettingsAppearancePane(this, content);
      cl->addWidget(_appearance);
      break;
    case SettingsSection::trading:
      cl->addWidget(new OrderSendingSection(controller(), content));
      break;
    case SettingsSection::security:
      // The callback is wrapped by the view's life guard, since the content calls it later, on a
      // user action.
      cl->addWidget(new SecurityContent(&controller(), _life.guard([this] { openChangePassword(); }), content));
      break;
    case SettingsSection::devices:
      cl->addWidget(new DevicesContent(content));
      break;
    case SettingsSection::apiKeys:
      // This pane can send the user to Security, which means it may trigger its own replacement
      // while one of its handlers is still running.
      cl->addWidget(new ApiKeysContent(controller(), _life.guard([this] { showSection(SettingsSection::security); }),
                                       {}, content));
      break;
    case SettingsSection::about:
      _about = new SettingsAboutPane(this, content);
      cl->addWidget(_about);
      break;
  }
  col->addWidget(content);
  col->addStretch(1);
  // Must come before setWidget, which deletes the widget it replaces at once. Taking it out first
  // hands ownership back, so it can be released later.
  QWidget* old = _scroll->takeWidget();
  _scroll->setWidget(page);
  // The page was hidden explicitly above, and setWidget doesn't undo that.
  page->show();
  _pane = page;
  // Null on the first call. Later, deleteLater waits for the event loop, because the click that
  // led here may come from inside the old pane.
  if (old) {
    old->hide();
    old->deleteLater();
  }
}

// Gives the login the delete-account entry is for, or nothing when the entry must stay hidden.
// Without a connection there is nothing to offer.
std::optional<QString> SettingsScreen::deleteAccountLogin() const {
  ConnectionScope* scope = ConnectionScope::maybeOf(this);
  if (!scope) return std::nullopt;
  Connection& c = scope->connection();
  std::optional<QString> login;
  // Sources are tried in order: the current saved account, then the connection's login name, then
  // the server's. The first one with a value wins, and deleteAccountLoginOffered then decides with
  // the profile and protocol version.
  if (SavedAccounts* saved = SavedAccountsScope::maybeOf(this))
    if (const auto id = saved->currentId())
      if (const auto account = saved->byId(*id)) login = account->login;
  if (!login) login = c.loginName();
  if (!login) login = c.serverLoginName();
  return deleteAccountLoginOffered(login, c.profile().value().get(), c.protocolVersion().value());
}

bool SettingsScreen::apiAccessOff() const {
  // Holds a share of the profile so the raw pointer passed below stays valid during the call.
  // Without a connection it is null, and the controller's refused flag is the only other input.
  std::shared_ptr<const v0::AccountProfile> profile;
  if (ConnectionScope* scope = ConnectionScope::maybeOf(this)) profile = scope->connection().profile().value();
  return apiAccessIsOff(profile.get(), controller().apiAccessRefused());
}

void SettingsScreen::openChangePassword() {
  auto* screen = new ChangePasswordScreen(controller().mfaKnown() == MfaKnown::on, this);
  // The signal comes from the screen itself, so it is hidden at once and deleted only after its
  // handler returns. The bool it reports isn't used here.
  connect(screen, &ChangePasswordScreen::left, screen, [screen](bool) {
    screen->hide();
    screen->deleteLater();
  });
  coverAsPage(this, screen);
}

void SettingsScreen::chooseTheme(bool light) {
  // The returned task isn't awaited; the outcome reaches the page through _themeOutcome and the
  // next sync.
  SettingsScreenTasks::theme(this, _life.token(), light ? QkThemeMode::light : QkThemeMode::dark);
}

void SettingsScreen::chooseLanguage(int index) {
  const QList<AppLanguage> offered = controller().languages();
  // An index outside the offered list is ignored and nothing is saved.
  if (index < 0 || index >= offered.size()) return;
  SettingsScreenTasks::language(this, _life.token(), offered[index]);
}

void SettingsScreen::openLink(const QString& link) {
  // Incrementing before the call gives this click the newest number, which makes results of
  // earlier clicks stale.
  SettingsScreenTasks::link(this, _life.token(), link, ++_linkGeneration);
}

// ---- SettingsView ----

namespace {

// The settings view's close control: a 32 px box on the raised colour with a
// 1 px strong border and 8 px corners around a 16 px close icon in the text
// colour, all read at paint time.
class SettingsCloseButton : public QkIconButton {
 public:
  SettingsCloseButton(const QString& label, QWidget* parent) : QkIconButton(QkGlyph::close, label, parent) {
    setIconSize(kIcon);
    setFixedSize(kSide, kSide);
    setCursor(Qt::PointingHandCursor);
  }
  static constexpr int kSide = 32;
  static constexpr double kIcon = 16;

 protected:
  void paintEvent(QPaintEvent*) override {
    const QkColorTokens& t = QkStyleContext::qk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the centre of the 1-wide pen on pixel centres, so the border stays
    // sharp. The radius of 7.5 along that centre line gives 8 at the outer edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(t.color(QkColorRole::borderStrong), 1));
    p.setBrush(t.color(QkColorRole::surfaceRaised));
    p.drawRoundedRect(box, 7.5, 7.5);
    // Centres the icon: (32 - 16) / 2 leaves 8 on each side.
    const QRectF icon((width() - kIcon) / 2.0, (height() - kIcon) / 2.0, kIcon, kIcon);
    qkDrawIcon(p, icon, QkGlyph::close, kIcon, t.color(QkColorRole::textPrimary));
  }
};

}  // namespace

// Attaches itself to `body` as a hidden overlay and watches it for resizes, since no layout keeps
// the two the same size. The screen and close button exist only between open() and close().
SettingsView::SettingsView(QWidget* body) : QWidget(body) {
  setObjectName(QStringLiteral("settings-view"));
  body->installEventFilter(this);
  setGeometry(body->rect());
  hide();
  qkFollowTexts(this, [this] {
    // There is no button while the view is closed; open() gives a new one its words in the
    // language then in force.
    if (!_close) return;
    const AppLocalizations& l = textsAt(this);
    _close->setSemanticLabel(l.settingsCloseLabel());
    _close->setToolTip(l.settingsCloseLabel());
  });
}

// Takes effect at the next open(): a screen already showing was given its own copy.
void SettingsView::setInputs(SettingsScreenInputs inputs) { _inputs = std::move(inputs); }

// Opens a fresh screen on `section`, replacing one that is already open without emitting closed().
// The inputs are copied, so the view can be opened again with the same ones.
void SettingsView::open(SettingsSection section) {
  if (_screen) {
    _screen->hide();
    _screen->deleteLater();
  }
  if (_close) {
    delete _close;
    _close = nullptr;
  }
  _screen = new SettingsScreen(section, _inputs, this);
  _screen->setGeometry(rect());
  const AppLocalizations& l = textsAt(this);
  _close = new SettingsCloseButton(l.settingsCloseLabel(), this);
  _close->setObjectName(QStringLiteral("settings-close"));
  _close->setToolTip(l.settingsCloseLabel());
  _close->setOnPressed([this] { close(); });
  // 12 from the right edge and 10 from the top: in a view 1000 wide the button starts at x 956.
  // resizeEvent repeats this calculation and has to stay equal to it.
  _close->move(width() - SettingsCloseButton::kSide - 12, 10);
  setGeometry(parentWidget()->rect());
  show();
  // Lifts the view above the body's other children; the close button is raised last so that the
  // screen, which fills the view, doesn't cover it.
  raise();
  _screen->show();
  _close->show();
  _close->raise();
}

void SettingsView::close() {
  // Closing a view that isn't open does nothing and, in particular, emits no second closed().
  if (!_screen) return;
  _screen->hide();
  // Deleted at once, so waits still running find their life token expired and stop before touching
  // the screen.
  delete _screen.data();
  // Released after the event: the close control may be what is handling it.
  if (_close) {
    _close->hide();
    // The button lives on until the event loop runs; without its name, a search for
    // "settings-close" can't find the outgoing one.
    _close->setObjectName(QString());
    _close->deleteLater();
  }
  _close = nullptr;
  hide();
  // Comes last, when the view is already hidden and its parts are released, so a handler may call
  // open() again.
  emit closed();
}

bool SettingsView::eventFilter(QObject* watched, QEvent* event) {
  // Only the parent's resize is acted on, and the event is still passed on, so the body handles it
  // as usual. The new geometry leads to resizeEvent, which moves the screen and button.
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

void SettingsView::resizeEvent(QResizeEvent*) {
  if (_screen) _screen->setGeometry(rect());
  if (_close) _close->move(width() - SettingsCloseButton::kSide - 12, 10);
}

// Keeps the scope's locale equal to the controller's. The lambda holds references, but the
// connection ends when either object is destroyed, because the scope is its context and the
// controller its sender.
void followAppLocale(LocalizationScope& scope, SettingsController& controller) {
  auto apply = [&scope, &controller] {
    // When the controller has no locale, the scope keeps the one it has.
    if (auto locale = controller.appLocale()) scope.setLocale(*locale);
  };
  QObject::connect(&controller, &SettingsController::changed, &scope, apply);
  // Applies the present choice right away, since the signal only reports later changes.
  apply();
}

}  // namespace qk
