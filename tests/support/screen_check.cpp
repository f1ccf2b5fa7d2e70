/*
 * Renders a widget tree once and judges the result from two sides: the live geometry of its
 * widgets and the pixels of the grabbed image. screenProblems settles pending layouts, grabs the
 * root, then walks the root and its visible descendants through the text, overlap and window
 * checks. Each check appends readable lines to one shared list and returns nothing, so one pass
 * reports many faults together. checkedGrab turns that list into a test failure.
 */
#include "support/screen_check.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QSet>
#include <QWidget>
#include <gtest/gtest.h>

#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_segmented.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_fonts.h"

namespace qk::test {

namespace {

constexpr double kSlack = 0.5;  // sub-pixel rounding of measured text

QString nameOf(const QWidget* w) {
  QString name = QString::fromLatin1(w->metaObject()->className());
  if (!w->objectName().isEmpty()) name += QStringLiteral(" \"") + w->objectName() + QStringLiteral("\"");
  return name;
}

QString sizeOf(const QWidget* w) { return QStringLiteral("%1×%2").arg(w->width()).arg(w->height()); }

// Shown on screen, as far as `root` goes.
bool shownBelow(const QWidget* w, const QWidget* root) { return w == root || w->isVisibleTo(root); }

// True only for widgets beneath a scroll area's viewport. The walk starts at the parent, so the
// viewport itself does not count and must still fit the window.
bool insideScrolledContent(const QWidget* w, const QWidget* root) {
  for (const QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget()) {
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget()); area && area->viewport() == p)
      return true;
  }
  return false;
}

// The widgets `layout` places, its nested layouts included.
void collectLaidOut(QLayout* layout, QSet<QWidget*>& out) {
  // Spacer items have neither a widget nor a layout and drop out here.
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (QWidget* w = item->widget()) out.insert(w);
    else if (QLayout* inner = item->layout()) collectLaidOut(inner, out);
  }
}

// Each widget is judged by one branch only: the text view and label branches return before the
// size hint test at the end.
void checkText(const QWidget* w, QStringList& problems) {
  if (auto* view = qobject_cast<const QkTextView*>(w)) {
    // The view paints over its whole rectangle.
    if (view->plainText().isEmpty() || view->mode() == QkTextView::Mode::elide) return;
    if (view->mode() == QkTextView::Mode::singleLine) {
      if (view->naturalWidth() > view->width() + kSlack)
        problems << QStringLiteral("text cut: %1 \"%2\" needs %3 px across, has %4")
                        .arg(nameOf(w), view->plainText())
                        .arg(view->naturalWidth(), 0, 'f', 1)
                        .arg(view->width());
    } else if (view->heightFor(view->width()) > view->height() + kSlack) {
      problems << QStringLiteral("text cut: %1 \"%2\" needs %3 px down at %4 px across, has %5")
                      .arg(nameOf(w), view->plainText())
                      .arg(view->heightFor(view->width()), 0, 'f', 1)
                      .arg(view->width())
                      .arg(view->height());
    }
    return;
  }
  if (auto* label = qobject_cast<const QLabel*>(w)) {
    // Rich text is left out because measuring its string would count the markup as drawn
    // characters.
    if (label->text().isEmpty() || label->textFormat() == Qt::RichText) return;
    const QRect box = label->contentsRect();
    const QFontMetricsF fm(label->font());
    if (label->wordWrap()) {
      const int needs = label->heightForWidth(label->width());
      if (needs > label->height())
        problems << QStringLiteral("text cut: %1 \"%2\" needs %3 px down, has %4")
                        .arg(nameOf(w), label->text())
                        .arg(needs)
                        .arg(label->height());
    } else {
      // Without word wrap only explicit newlines break the text, so the longest line decides:
      // "Buy\nTake profit" is judged by "Take profit". The contents rectangle leaves out the
      // label's frame and margins.
      double widest = 0;
      for (const QString& line : label->text().split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(line));
      if (widest > box.width() + kSlack)
        problems << QStringLiteral("text cut: %1 \"%2\" needs %3 px across, has %4")
                        .arg(nameOf(w), label->text())
                        .arg(widest, 0, 'f', 1)
                        .arg(box.width());
    }
    return;
  }
  // Kit widgets measure what they draw (over all their states) in their
  // hints: a painted one without children of its own must get at least that.
  const bool kitLeaf = QByteArray(w->metaObject()->className()).startsWith("qk::") &&
                       w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty();
  // Buttons and segmented controls are tested even when they have children. Being short in one
  // direction is enough: a hint of 80×32 in a widget of 90×30 is reported.
  if (kitLeaf || qobject_cast<const QkButton*>(w) || qobject_cast<const QkSegmented*>(w)) {
    const QSize needs = w->minimumSizeHint();
    if (needs.width() > w->width() || needs.height() > w->height())
      problems << QStringLiteral("text cut: %1 needs %2×%3, has %4")
                      .arg(nameOf(w))
                      .arg(needs.width())
                      .arg(needs.height())
                      .arg(sizeOf(w));
  }
}

void checkOverlaps(QWidget* parent, const QWidget* root, QStringList& problems) {
  if (!parent->layout()) return;
  QSet<QWidget*> laid;
  collectLaidOut(parent->layout(), laid);
  QList<QWidget*> shown;
  // Only direct children of the parent are compared, since geometry() is relative to the parent
  // and positions under different parents could not be intersected.
  for (QWidget* w : laid)
    if (w->parentWidget() == parent && shownBelow(w, root) && !w->isWindow() && !w->size().isEmpty()) shown << w;
  for (int i = 0; i < shown.size(); ++i) {
    for (int j = i + 1; j < shown.size(); ++j) {
      // Neighbours that merely touch pass: one covering x 0 to 99 and one starting at x 100 share
      // no pixel. Starting at 98 they would share two columns and be reported.
      const QRect both = shown[i]->geometry().intersected(shown[j]->geometry());
      if (both.width() > 0 && both.height() > 0)
        problems << QStringLiteral("overlap: %1 at %2,%3 %4 and %5 at %6,%7 %8")
                        .arg(nameOf(shown[i]))
                        .arg(shown[i]->x())
                        .arg(shown[i]->y())
                        .arg(sizeOf(shown[i]))
                        .arg(nameOf(shown[j]))
                        .arg(shown[j]->x())
                        .arg(shown[j]->y())
                        .arg(sizeOf(shown[j]));
    }
  }
}

void checkInsideWindow(const QWidget* w, const QWidget* root, QStringList& problems) {
  // Scrolled content may rightly reach past the visible area, so it is exempt.
  if (w == root || insideScrolledContent(w, root)) return;
  const QRect box(w->mapTo(root, QPoint(0, 0)), w->size());
  if (!root->rect().contains(box))
    problems << QStringLiteral("outside the window: %1 at %2,%3 %4 in %5")
                    .arg(nameOf(w))
                    .arg(box.x())
                    .arg(box.y())
                    .arg(sizeOf(w))
                    .arg(sizeOf(root));
}

void checkNotBlank(const QImage& image, QStringList& problems) {
  if (image.isNull() || image.width() == 0 || image.height() == 0) {
    problems << QStringLiteral("blank: nothing was drawn");
    return;
  }
  const QRgb first = image.pixel(0, 0);
  // Samples a grid instead of every pixel: a 1400×900 image gives 900 / 200 = 4, so every fourth
  // pixel of every fourth row. Below 200 pixels the division gives 0 and the step is held at 1,
  // without which the loops would never advance.
  const int step = std::max(1, std::min(image.width(), image.height()) / 200);
  int differing = 0;
  for (int y = 0; y < image.height(); y += step)
    for (int x = 0; x < image.width(); x += step)
      if (image.pixel(x, y) != first) ++differing;
  if (differing < 8) problems << QStringLiteral("blank: the image is one colour");
}

}  // namespace

QStringList screenProblems(QWidget* root, QImage* imageOut) {
  QStringList problems;
  if (!root) return {QStringLiteral("no screen")};
  // Queued layout requests are delivered first, so that the checks measure settled geometry.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QSet<char32_t> glyphs;
  qkSetIconProbe([&glyphs](char32_t g) { glyphs.insert(g); });
  const QImage image = root->grab().toImage();
  // The probe holds a reference to the local set and must be cleared before this function returns.
  qkSetIconProbe({});
  if (imageOut) *imageOut = image;

  QList<QWidget*> all{root};
  all += root->findChildren<QWidget*>();
  for (QWidget* w : all) {
    // Child windows are skipped, as they are placed on the screen and not within the root.
    if (!shownBelow(w, root) || (w->isWindow() && w != root)) continue;
    checkText(w, problems);
    checkOverlaps(w, root, problems);
    checkInsideWindow(w, root, problems);
  }
  const QFontMetricsF icons(QkFonts::iconFont(16));
  for (char32_t g : glyphs)
    if (!icons.inFontUcs4(uint(g))) problems << QStringLiteral("icon missing from the icon font: U+") + QString::number(uint(g), 16).toUpper();
  checkNotBlank(image, problems);
  problems.removeDuplicates();
  return problems;
}

QImage checkedGrab(QWidget* root) {
  QImage image;
  const QStringList problems = screenProblems(root, &image);
  // A non-fatal expectation, so the image still comes back for saving when problems were found.
  // With a null root the test fails with "no screen" and the returned image is null.
  EXPECT_TRUE(problems.isEmpty()) << "screen " << (root ? root->objectName().toStdString() : std::string())
                                  << ":\n  " << problems.join(QStringLiteral("\n  ")).toStdString();
  return image;
}

}  // namespace qk::test
