// Renders every kit control in both themes and writes the pictures to the
// test output folder, for people to look at.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "kit_fixture.h"
#include "qk_ui/components/qk_action_sheet.h"
#include "qk_ui/components/qk_add_button.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_chip.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_key_cap.h"
#include "qk_ui/components/qk_menu.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_segmented.h"
#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/theme/qk_fonts.h"
#include "support/screen_check.h"

namespace qk {
namespace {

// Lays the items out left to right, each centred in height. The stretch at the end takes the spare
// width, so the controls are not pulled apart when the row is wider than its hint. Adding an item
// to the layout also makes the row its parent, which is why callers may pass controls made without
// one. The row itself may start with a null parent if panel() takes it in next.
QWidget* row(QWidget* parent, const QList<QWidget*>& items, int spacing = 12) {
  auto* w = new QWidget(parent);
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(8, 8, 8, 8);
  l->setSpacing(spacing);
  for (QWidget* i : items) l->addWidget(i, 0, Qt::AlignVCenter);
  l->addStretch(1);
  return w;
}

// Whether the button looks enabled follows from its having an action, so the empty lambda is
// needed even though no test here presses it. Passing false leaves the action out, and that alone
// gives the dimmed, disabled look.
QkButton* button(const QString& label, QkButtonVariant v, bool enabled = true) {
  auto* b = new QkButton(label, v);
  if (enabled) b->setOnPressed([] {});
  return b;
}

// Runs each test body once per theme. GetParam() picks the theme through the controller and also
// ends up in the file names.
class KitScreenshots : public test::KitWindow,
                       public ::testing::WithParamInterface<QkThemeMode> {
 protected:
  // This suffix keeps the light and dark runs from overwriting each other's pictures.
  QString mode() const { return GetParam() == QkThemeMode::dark ? "dark" : "light"; }
  // In the dark run the name "buttons" becomes kit-buttons-dark.png. The assertion returns from
  // save() alone: a picture that can't be written fails the test, but the caller goes on to the
  // next picture.
  void save(QWidget* w, const QString& name) {
    const QImage img = test::checkedGrab(w);
    const QString path = test::screenshotDir() + "/kit-" + name + "-" + mode() + ".png";
    ASSERT_TRUE(img.save(path)) << path.toStdString();
  }
  // A themed panel holding `content`, laid out at its size hint.
  QWidget* panel(QWidget* content) {
    // The window owns the panel. Panels are not moved or removed after use, so within a test they
    // lie over each other at the window's origin; each picture is therefore taken from the panel
    // that panel() returns, not from the window.
    auto* p = new QWidget(window.get());
    p->setAutoFillBackground(true);
    auto* l = new QVBoxLayout(p);
    l->setContentsMargins(16, 16, 16, 16);
    l->addWidget(content);
    // Without a layout in charge of the panel, its size has to be set here, after the content is
    // in and before anything is grabbed.
    p->adjustSize();
    p->show();
    return p;
  }
};

TEST_P(KitScreenshots, Controls) {
  // The theme has to be set before the controls are built, because the menu items further down
  // copy colours out of tokens() at that moment.
  controller.set(GetParam());
  window->resize(900, 700);

  // Buttons: six variants, disabled, busy, icon, key cap, icon-only.
  auto* buttons = new QWidget();
  auto* bl = new QVBoxLayout(buttons);
  bl->setSpacing(4);
  bl->addWidget(row(buttons, {button("Place order", QkButtonVariant::primary),
                              button("Secondary", QkButtonVariant::secondary),
                              button("Outlined", QkButtonVariant::outlined),
                              button("Warning", QkButtonVariant::warningOutlined),
                              button("Ghost", QkButtonVariant::ghost),
                              button("Quiet", QkButtonVariant::quiet)}));
  auto* busy = button("Sending", QkButtonVariant::primary);
  // This button has an action as well, so the picture shows the busy look and not the disabled
  // one.
  busy->setBusy(true);
  auto* withIcon = button("Confirm", QkButtonVariant::outlined);
  withIcon->setIcon(QkGlyph::check);
  withIcon->setSizes(32, 13, 8);
  auto* cap = button("Buy", QkButtonVariant::primary);
  cap->setKeyCap("F9");
  auto* cap2 = button("Cancel", QkButtonVariant::secondary);
  cap2->setKeyCap("Esc");
  auto* iconOnly = button("Close", QkButtonVariant::secondary);
  iconOnly->setIconOnly(true);
  iconOnly->setIcon(QkGlyph::close);
  bl->addWidget(row(buttons, {button("Disabled", QkButtonVariant::primary, false),
                              button("Disabled", QkButtonVariant::outlined, false), busy,
                              withIcon, cap, cap2, iconOnly}));
  auto* big = button("Continue", QkButtonVariant::primary);
  big->setSizes(44, 15, 10);
  auto* small = button("Small", QkButtonVariant::secondary);
  small->setSizes(26, 12, 8);
  auto* focused = button("Focused", QkButtonVariant::outlined);
  bl->addWidget(row(buttons, {big, small, focused}));
  QWidget* bp = panel(buttons);
  // Focus is given after panel() has put the button into the window; before that it sits in a
  // parentless tree. The tab reason makes it keyboard focus, the kind the ring is drawn for.
  focused->setFocus(Qt::TabFocusReason);
  save(bp, "buttons");

  // Icon buttons.
  auto* plain = new QkIconButton(QkGlyph::close, "Close");
  auto* boxed = new QkIconButton(QkGlyph::plus, "Add");
  boxed->setBoxed(true);
  boxed->setText("New order");
  auto* dense = new QkIconButton(QkGlyph::info, "Info");
  dense->setDense(true);
  auto* keyed = new QkIconButton(QkGlyph::lock, "Lock");
  keyed->setBoxed(true);
  keyed->setKeyCap("⌘L");
  // The null parent is temporary: panel() adds the row to its own layout and so takes it over.
  auto* ib = row(nullptr, {plain, boxed, dense, keyed});
  save(panel(ib), "icon-buttons");

  // Chips.
  auto* c1 = new QkChip("0.01");
  auto* c2 = new QkChip("0.10");
  c2->setSelected(true);
  auto* c3 = new QkChip("1.00");
  c3->setCompact(true);
  auto* c4 = new QkChip("5.00");
  c4->setLarge(true);
  c4->setSelected(true);
  auto* c5 = new QkChip();
  c5->setIcon(QkGlyph::plus);
  save(panel(row(nullptr, {c1, c2, c3, c4, c5}, 8)), "chips");

  // Segmented controls.
  auto* segs = new QWidget();
  auto* sl = new QVBoxLayout(segs);
  auto* s1 = new QkSegmented({{"Market"}, {"Limit"}, {"Stop"}});
  s1->setOnChanged([](int) {});
  auto* s2 = new QkSegmented({{"1m"}, {"5m"}, {"1h"}, {"1D"}});
  s2->setCompact(true);
  // Selection and focus are put on different segments so that one picture shows both marks apart
  // from each other.
  s2->setSelected(2);
  s2->setFocusedIndex(3);
  auto* s3 = new QkSegmented({{"Buy"}, {"Sell"}});
  s3->setFill(true);
  s3->setBoldSelected(true);
  auto* s4 = new QkSegmented({{"Inter"}, {"JetBrains Mono", "JetBrains Mono"}, {"IBM Plex Mono", "IBM Plex Mono"}});
  s4->setSelected(1);
  s4->setMinTapHeight(44);
  sl->addWidget(row(segs, {s1, s2}));
  sl->addWidget(s3);
  sl->addWidget(row(segs, {s4}));
  QWidget* sp = panel(segs);
  // Only the width changes. The two rows absorb it in their end stretch, while s3, which was added
  // straight to the column, gets the full width and shows what its fill setting does.
  sp->resize(460, sp->height());
  save(sp, "segmented");

  // Key caps, add button, remove mark, spinner.
  auto* misc = new QWidget();
  auto* ml = new QVBoxLayout(misc);
  auto* spinner = new QkSpinner(18);
  spinner->setColorRole(QkColorRole::accentText);
  ml->addWidget(row(misc, {new QkKeyCap("Esc"), new QkKeyCap("Enter"), new QkKeyCap("F9"),
                           new QkRemoveMark("Remove"), spinner}));
  auto* add = new QkAddButton("Add take profit");
  // The panel takes its size from its content, so this sets a lower bound for the picture too: at
  // least 360 + 16 + 16 = 392 wide.
  add->setMinimumWidth(360);
  ml->addWidget(add);
  save(panel(misc), "misc");

  // Menu panel.
  QList<QkMenuItem> items = {
      {.label = "Buy Limit", .hint = "2", .onTap = [] {}},
      {.label = "Sell Limit", .onTap = [] {}},
      {.label = "Buy Stop", .trailing = "+1,204.50", .trailingColor = tokens().buy, .onTap = [] {}},
      {.label = "Sell Stop (not available for this symbol)", .trailing = "−12.50",
       .trailingColor = tokens().sell, .onTap = [] {}, .enabled = false},
  };
  auto* menu = new QkMenu(44, items, 0);
  // The width is fixed so that the long label of the last item, which also has a trailing figure,
  // has to cope with 300 pixels and cannot widen the menu.
  menu->setFixedWidth(300);
  auto* mp = panel(menu);
  // Replaces the margins of 16 that panel() set, leaving more room around the menu, most of it
  // below. The panel was already sized for the old margins, so adjustSize() has to run again; the
  // width becomes 32 + 300 + 32 = 364.
  mp->layout()->setContentsMargins(32, 24, 32, 48);
  mp->adjustSize();
  save(mp, "menu");
}

TEST_P(KitScreenshots, DialogAndActionSheet) {
  controller.set(GetParam());
  // Has to come before the dialog and the sheet open, since both pictures are taken straight after
  // opening, with no wait for a transition.
  QkMotion::setReduceMotion(true);
  window->resize(520, 420);
  auto* base = new QWidget(window.get());
  auto* bl = new QVBoxLayout(base);
  bl->addWidget(row(base, {button("Place order", QkButtonVariant::primary),
                           button("Cancel", QkButtonVariant::secondary)}));
  // The base is not in a layout, so it is stretched over the window by hand. This must follow the
  // resize above, or it would cover the old size.
  base->setGeometry(window->rect());
  base->show();

  // The route calls this builder with the parent the card must have; the returned card is what the
  // dialog shows.
  QkRoute* dialog = showQkDialog(window.get(), [this](QWidget* parent) {
    auto* card = new QWidget(parent);
    card->setAutoFillBackground(true);
    QPalette pal = card->palette();
    // An auto-filled widget paints its background from the Window role, so changing that role is
    // enough to give the card the overlay colour.
    pal.setColor(QPalette::Window, tokens().color(QkColorRole::overlay));
    card->setPalette(pal);
    auto* l = new QVBoxLayout(card);
    l->setContentsMargins(20, 20, 20, 20);
    auto* ok = button("Close position", QkButtonVariant::primary);
    ok->setKeyCap("Enter");
    auto* no = button("Keep", QkButtonVariant::secondary);
    no->setKeyCap("Esc");
    l->addWidget(row(card, {no, ok}));
    card->setFixedSize(380, 120);
    return card;
  });
  save(window.get(), "dialog");
  // The next picture is again of the whole window, so the dialog has to go before the sheet opens.
  dialog->dismiss();

  showActionSheet(window.get(), "Cancel",
                  {{.label = "Today", .value = 1, .icon = QkGlyph::info},
                   {.label = "Last 7 days", .subtitle = "24 Dec – 31 Dec", .value = 7, .selected = true},
                   {.label = "Last 30 days", .value = 30}},
                  "Period");
  save(window.get(), "action-sheet");
}

// The suffix function gives readable test names, such as Themes/KitScreenshots.Controls/Dark. The
// names must be unique and made of plain letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Themes, KitScreenshots,
                         ::testing::Values(QkThemeMode::light, QkThemeMode::dark),
                         [](const auto& info) {
                           return info.param == QkThemeMode::dark ? "Dark" : "Light";
                         });

}  // namespace
}  // namespace qk
