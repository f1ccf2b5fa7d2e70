/*
 * Checks that qkBreakFriendly steers where a line may wrap without changing what the reader sees.
 * Each case goes through it once, then the result is compared twice: with its invisible marks
 * removed against the input, and cut at Qt's own line-break positions against the expected pieces.
 */
#include <QStringList>
#include <QTextBoundaryFinder>
#include <gtest/gtest.h>

#include "qk_ui/format/text_breaks.h"

namespace qk {
namespace {

// The visible text before each line-break chance of `text`.
QStringList piecesBetweenBreaks(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
  QStringList pieces;
  qsizetype from = 0;
  // The end of the text counts as a boundary too, so the last piece is collected before
  // toNextBoundary() returns -1.
  while (finder.toNextBoundary() >= 0) {
    QString piece = text.mid(from, finder.position() - from);
    piece.remove(QChar(0x2060));
    piece.remove(QChar(0x200B));
    piece.replace(QChar(0x00A0), u' ');
    // A stretch holding only joiners or zero-width spaces is empty by now and would add a false
    // piece.
    if (!piece.isEmpty()) pieces << piece;
    from = finder.position();
  }
  return pieces;
}

TEST(TextBreaks, PathsBreakAtSeparatorsPhonesAndAddressesNever) {
  struct Case {
    QString text;
    QStringList pieces;
  };
  const Case cases[] = {
      {"Saved to /home/ann/Downloads/recovery-codes-2026-12-31.txt",
       {"Saved ", "to /", "home/", "ann/", "Downloads/", "recovery-codes-2026-12-31.txt"}},
      {"call +1 555 0100 or write to help-desk@orlix.example",
       {"call ", "+1 555 0100 ", "or ", "write ", "to ", "help-desk@orlix.example"}},
      {"(02) 2345-6789", {"(02) 2345-6789"}},
      {"Plain words stay as they are.", {"Plain ", "words ", "stay ", "as ", "they ", "are."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const QString shown = qkBreakFriendly(c.text);
    QString visible = shown;
    visible.remove(QChar(0x2060));
    visible.remove(QChar(0x200B));
    visible.replace(QChar(0x00A0), u' ');
    EXPECT_EQ(visible, c.text);
    EXPECT_EQ(piecesBetweenBreaks(shown), c.pieces);
  }
}

}  // namespace
}  // namespace qk
