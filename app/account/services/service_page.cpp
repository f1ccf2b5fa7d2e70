/*
 * Helpers shared by the service pages: one shows a page and waits for its deletion, one centres
 * its content, and one renews its title and back button name.
 */
#include "account/services/service_page.h"

#include <QHBoxLayout>
#include <QWidget>
#include <memory>

#include "core/connection/async_limit.h"
#include "l10n/texts_at.h"
#include "qk_ui/components/qk_list.h"
#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/components/qk_text_view.h"
#include "settings/security_screen.h"

namespace qk {

// The flag covers a page deleted while coverAsPage is still running: the signal would then have
// fired before anyone waited, and the wait would never end. The lambda shares ownership of both,
// so they last until the page goes.
QCoro::Task<void> showServicePage(QWidget* context, QWidget* page) {
  auto signal = std::make_shared<AsyncSignal>();
  auto done = std::make_shared<bool>(false);
  QObject::connect(page, &QObject::destroyed, signal.get(), [signal, done] {
    *done = true;
    signal->fire();
  });
  coverAsPage(context, page);
  if (!*done) co_await qCoro(signal.get(), &AsyncSignal::fired);
}

QWidget* servicePageColumn(QWidget* content, QWidget* parent) {
  auto* outer = new QWidget(parent);
  auto* row = new QHBoxLayout(outer);
  row->setContentsMargins(20, 16, 20, 24);
  row->addStretch(1);
  content->setParent(outer);
  content->setMaximumWidth(560);
  content->setMinimumWidth(0);
  // The weight of 100 against 1 and 1 gives the content nearly all the width until its maximum
  // stops it. At 1000 wide, 960 remain inside the margins: 560 for the content and 200 on each
  // side.
  row->addWidget(content, 100);
  row->addStretch(1);
  return outer;
}

void retitleServicePage(QkSubScreen* frame, const QString& title) {
  // The frame's heading is its one direct text child.
  if (auto* heading = frame->findChild<QkTextView*>(QString(), Qt::FindDirectChildrenOnly)) heading->setText(title);
  // Its back button's spoken name follows too.
  if (frame->backButton()) frame->backButton()->setAccessibleName(textsAt(frame).accountBack());
}

}  // namespace qk
