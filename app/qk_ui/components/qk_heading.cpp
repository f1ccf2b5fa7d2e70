#include "qk_ui/components/qk_heading.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QWidget>

#include "qk_ui/components/qk_text_view.h"

namespace qk {

namespace {

constexpr const char* kHeading = "_qk_heading";

// Reads the heading mark when asked, so that a text marked after its
// interface was made is still announced as a heading.
class HeadingAwareAccessible : public QAccessibleWidget {
 public:
  explicit HeadingAwareAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Client) {}
  QAccessible::Role role() const override {
    return qkIsHeading(widget()) ? QAccessible::Heading : QAccessibleWidget::role();
  }
};

QAccessibleInterface* headingFactory(const QString&, QObject* object) {
  auto* w = qobject_cast<QWidget*>(object);
  if (!w) return nullptr;
  if (qobject_cast<QkTextView*>(w) || qkIsHeading(w)) return new HeadingAwareAccessible(w);
  return nullptr;
}

// Installed with the library, before any interface of a text can be made.
const bool kFactoryInstalled = [] {
  QAccessible::installFactory(headingFactory);
  return true;
}();

}  // namespace

void qkMarkHeading(QWidget* widget) {
  (void)kFactoryInstalled;
  // Once more after the application's own factory, which answers first for
  // a plain widget.
  static bool afterApplication = false;
  if (!afterApplication && QCoreApplication::instance()) {
    QAccessible::removeFactory(headingFactory);
    QAccessible::installFactory(headingFactory);
    afterApplication = true;
  }
  widget->setProperty(kHeading, true);
}

bool qkIsHeading(const QWidget* widget) { return widget && widget->property(kHeading).toBool(); }

}  // namespace qk
