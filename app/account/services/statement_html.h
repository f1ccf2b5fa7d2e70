#pragma once

// Showing a statement document: the rewrite that follows the terminal's
// theme and adds a restrictive content policy, and the guard that lets the
// view load the document itself and nothing after it.

#include <QRgb>
#include <QString>
#include <QUrl>
#include <optional>

namespace qk {

// The policy placed after the doctype: inline styles and data images only.
inline constexpr char kStatementPolicy[] =
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
    "style-src 'unsafe-inline'; form-action 'none'; base-uri 'none'\">";

// What a statement without colours of its own is drawn in: the terminal
// theme's background and text.
struct StatementColours {
  QRgb background;
  QRgb text;
};

// Dark-scheme media queries forced on or off, colour-scheme declarations
// set to the theme, and the policy inserted at the start of the document.
// With `colours`, a default style follows the policy: the theme's colour
// scheme, background and text, each of them giving way to any rule of the
// document's own.
QString themedStatementHtml(const QString& html, bool dark,
                            const std::optional<StatementColours>& colours = std::nullopt);

class StatementNavigationGuard {
 public:
  // Waits for the next load of the document.
  void newLoad() { _waiting = true; }
  // Allows one main-frame load of the document itself (no URL, or an
  // about:, data: or scheme-less URL, or the view's own document address)
  // after each newLoad; refuses everything else.
  bool allow(const std::optional<QUrl>& url, bool mainFrame);
  bool waiting() const { return _waiting; }
  // The address the view loads large documents from; counted as the load itself.
  void setOwnDocument(std::optional<QUrl> url) { _own = std::move(url); }

 private:
  bool _waiting = true;
  std::optional<QUrl> _own;
};

}  // namespace qk
