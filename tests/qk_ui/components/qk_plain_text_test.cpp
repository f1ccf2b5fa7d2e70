// Outside texts (symbols, gateway messages, brand names) are drawn as they
// are: markup in them is shown, never interpreted.
#include <QLabel>
#include <QVBoxLayout>

#include "../../support/qt_wait.h"
#include "kit_fixture.h"
#include "qk_ui/components/qk_confirm.h"
#include "qk_ui/components/qk_details_card.h"
#include "qk_ui/components/qk_empty_state.h"
#include "qk_ui/components/qk_list.h"
#include "qk_ui/components/qk_tag.h"
#include "qk_ui/components/qk_text_input.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/qk_toast.h"
#include "qk_ui/components/result_card.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {
namespace {

// Holds a tag pair, an entity and a link, 40 characters in all; read as rich text it would come
// out as the 13 characters of "EURUSD & link".
const QString kMarkup = QStringLiteral("<b>EURUSD</b> &amp; <a href='x'>link</a>");

class QkPlainTextTest : public test::KitWindow {};

TEST_F(QkPlainTextTest, MarkupInOutsideTextIsShownLiterally) {
  const QkRichText spans = qkPlainSpans(kMarkup);
  QList<QWidget*> widgets{
      new QkToast({.kind = QkToastKind::rejected, .message = spans, .icon = std::nullopt,
                   .actionKey = {}, .dismissKey = {}, .actionLabel = "OK", .onAction = [] {},
                   .dismissLabel = {}, .onDismiss = {}}),
      new QkBanner({.title = spans, .body = spans, .icon = std::nullopt, .busy = false,
                    .tone = QkBannerTone::danger, .actions = {}, .inlineActions = false}),
      new QkResultCard(QkResultKind::rejected, spans, spans),
      new QkNoticeBox(spans, std::nullopt, QkSeverity::warning),
      new QkBoxNote(kMarkup, 0xF10B),
      new QkEmptyState(kMarkup, kMarkup),
      new QkLoadFailed(kMarkup, kMarkup, "Retry", [] {}),
      new QkListRow(kMarkup, nullptr),
      new QkPlainLine(kMarkup, kMarkup),
      qkConfirmList({{kMarkup, kMarkup, "0.10", kMarkup, tokens().textPrimary}}),
      new QkTextInput({.label = kMarkup, .message = kMarkup}),
  };
  // The widgets are built without a parent. Adding them to the window's layout hands them to the
  // window, which deletes them, so the test frees none itself.
  auto* col = new QVBoxLayout(window.get());
  for (QWidget* w : widgets) col->addWidget(w);
  test::pump();
  for (QWidget* w : widgets) {
    SCOPED_TRACE(w->objectName().toStdString());
    // One view holding the whole string is enough, because a widget may have other views with
    // texts of its own, such as "Retry" or "OK".
    bool shown = false;
    for (QkTextView* v : w->findChildren<QkTextView*>())
      if (v->plainText().contains(kMarkup)) shown = true;
    EXPECT_TRUE(shown) << "the markup is drawn as text";
    // QLabel starts out as Qt::AutoText, which would take this string for rich text. A widget
    // without labels passes here, so the check above carries it.
    for (QLabel* l : w->findChildren<QLabel*>()) EXPECT_EQ(l->textFormat(), Qt::PlainText);
  }
  // Drawn as written: the tags take their room instead of vanishing.
  QkTextView literal(kMarkup, QkText::ui(13), QkColorRole::textPrimary);
  QkTextView bare(QStringLiteral("EURUSD & link"), QkText::ui(13), QkColorRole::textPrimary);
  // The literal text is 27 characters longer, so a margin of 40 asks for less than 1.5 a
  // character.
  EXPECT_GT(literal.naturalWidth(), bare.naturalWidth() + 40);
}

TEST_F(QkPlainTextTest, BrandNameAndTagAreDrawnAsWritten) {
  QkBrandHeader header(kMarkup);
  // Measuring the raw string in the same style, rounded up, gives the expected width; a header
  // that dropped the tags would come out narrower.
  EXPECT_EQ(header.sizeHint().width(),
            int(std::ceil(QkText::ui(20, {.color = {}, .height = {}, .letterSpacingEm = 0, .weight = 700})
                              .width(kMarkup))));
  EXPECT_EQ(header.accessibleName(), kMarkup);
  QkTag tag({.text = kMarkup});
  EXPECT_EQ(tag.shownText(), kMarkup);
}

}  // namespace
}  // namespace qk
