#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace qk {

// The fonts offered for prices, volumes and money, in the order offered.
class NumberFont {
 public:
  enum Member { inter, jetBrainsMono, ibmPlexMono, robotoMono, sourceCodePro };

  constexpr NumberFont(Member member) : _member(member) {}
  constexpr operator Member() const { return _member; }

  // The value of the "number_font" preference, such as "jetbrains-mono".
  QString storedText() const;
  // What the number text style uses.
  QString family() const;
  double lineHeightFactor() const;
  // The option's caption in the settings view ("JetBrains").
  QString shortLabel() const;
  QString fullName() const;

  // Makes this font the kit's numbers font; styles built afterwards use it.
  // Nothing is rebuilt by this alone.
  void apply() const;

  static QList<NumberFont> values();
  // The member whose stored text this is; inter for anything else.
  static NumberFont fromPref(const std::optional<QString>& text);

 private:
  Member _member;
};

// Asks every widget of the running screens to lay out and repaint again, so
// every number text picks up a new numbers font. Does nothing before the
// widget application exists.
void rebuildEverything();

}  // namespace qk
