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

  static QList<NumberFont> values();
  // The member whose stored text this is; inter for anything else.
  static NumberFont fromPref(const std::optional<QString>& text);

 private:
  Member _member;
};

}  // namespace qk
