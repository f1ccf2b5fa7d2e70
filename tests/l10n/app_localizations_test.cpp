/*
 * Pins the behaviour of the text catalogues for English, plain Chinese and Traditional Chinese,
 * from choosing one by locale to reading it from a widget. A locale tag is turned into a LocaleId,
 * the lookup returns a catalogue for it or throws, and the delegate is checked for the same choice
 * and the same failure. Expected texts are compared literally, so rewording a covered text means
 * changing its row here too. The sentence helpers take a catalogue as their first argument and get
 * their punctuation from it. The scope test is one sequence on a small widget tree, where later
 * checks depend on the locale changes made before them.
 */
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "l10n/sentence_join.h"

#include <gtest/gtest.h>
#include <QSet>
#include <QSignalSpy>
#include <QWidget>

#include <memory>

namespace qk {
namespace {

// Tags may use "-" or "_" between the parts; the rows below rely on both, as in "zh-Hant-HK" and
// "zh_Hant_MO".
LocaleId locale(const char* tag) { return LocaleId::fromTag(QString::fromUtf8(tag)); }

QString u8(const char* s) { return QString::fromUtf8(s); }

enum class Kind { en, zh, zhHant };

Kind kindOf(const AppLocalizations& l) {
  // The most derived type is tried first. A Traditional catalogue is also an AppLocalizationsZh,
  // so with the two casts swapped it would be reported as Kind::zh.
  if (dynamic_cast<const AppLocalizationsZhHant*>(&l)) return Kind::zhHant;
  if (dynamic_cast<const AppLocalizationsZh*>(&l)) return Kind::zh;
  // This check does not stop the function: a catalogue of some other type records a failure and is
  // still reported as Kind::en.
  EXPECT_NE(dynamic_cast<const AppLocalizationsEn*>(&l), nullptr);
  return Kind::en;
}

TEST(LookupAppLocalizations, PicksTheCatalogueByLanguageAndScript) {
  struct Row {
    LocaleId locale;
    Kind kind;
    const char* localeName;
  };
  // Language and script decide, region does not: "zh-Hant-HK" and "zh-Hant-TW" both give zh_Hant,
  // while "zh-TW" gives zh. localeName() is the name of the catalogue, not of the request, so
  // "en-GB" reads back as "en". The last row fills in LocaleId directly, so its lower-case script
  // reaches the lookup without passing through fromTag.
  const Row rows[] = {
      {locale("zh-Hant"), Kind::zhHant, "zh_Hant"},
      {locale("zh-Hant-TW"), Kind::zhHant, "zh_Hant"},
      {locale("zh-Hant-HK"), Kind::zhHant, "zh_Hant"},
      {locale("zh_Hant_MO"), Kind::zhHant, "zh_Hant"},
      {locale("zh"), Kind::zh, "zh"},
      {locale("zh-Hans"), Kind::zh, "zh"},
      {locale("zh-Hans-CN"), Kind::zh, "zh"},
      {locale("zh-TW"), Kind::zh, "zh"},  // no script: not the Traditional catalogue
      {locale("zh-Latn"), Kind::zh, "zh"},
      {locale("en"), Kind::en, "en"},
      {locale("en-US"), Kind::en, "en"},
      {locale("en-GB"), Kind::en, "en"},
      {locale("en_AU"), Kind::en, "en"},
      {LocaleId{"zh", "hant", {}}, Kind::zh, "zh"},  // script compared exactly
  };
  for (const Row& r : rows) {
    const auto l10n = lookupAppLocalizations(r.locale);
    // A null result has to end the test here, because the next lines dereference it.
    ASSERT_TRUE(l10n) << r.locale.toString().toStdString();
    EXPECT_EQ(kindOf(*l10n), r.kind) << r.locale.toString().toStdString();
    EXPECT_EQ(l10n->localeName(), u8(r.localeName)) << r.locale.toString().toStdString();
  }
}

TEST(LookupAppLocalizations, UnsupportedLocaleFailsNamingIt) {
  for (const char* tag : {"fr", "fr-FR", "ja", "de-CH"}) {
    try {
      // The result is dropped on purpose; reaching the next line at all means that no exception
      // was thrown.
      lookupAppLocalizations(locale(tag));
      ADD_FAILURE() << tag << " loaded";
    } catch (const UnsupportedLocaleError& e) {
      // The expected name goes through toString(), so the check follows the form LocaleId prints
      // rather than the spelling of the tag in the list. The quotes around it matter: for "fr", a
      // message that quotes a longer name starting with fr does not match.
      const std::string expected = LocaleId::fromTag(u8(tag)).toString().toStdString();
      EXPECT_NE(std::string(e.what()).find("\"" + expected + "\""), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("unsupported"), std::string::npos) << e.what();
    }
  }
}

TEST(AppLocalizationsDelegate, SupportsEnglishAndChineseOnly) {
  const auto& d = AppLocalizationsDelegate::instance();
  EXPECT_TRUE(d.isSupported(locale("en")));
  EXPECT_TRUE(d.isSupported(locale("en-IN")));
  EXPECT_TRUE(d.isSupported(locale("zh")));
  EXPECT_TRUE(d.isSupported(locale("zh-Hans-SG")));
  EXPECT_TRUE(d.isSupported(locale("zh-Hant-TW")));
  EXPECT_FALSE(d.isSupported(locale("fr")));
  // A Chinese language with its own code is not folded into "zh".
  EXPECT_FALSE(d.isSupported(locale("yue")));
  EXPECT_FALSE(d.shouldReload(d));
  EXPECT_EQ(kindOf(*d.load(locale("zh-Hant-TW"))), Kind::zhHant);
  // load() throws for a locale that isSupported() turns down; it does not fall back to English.
  EXPECT_THROW(d.load(locale("fr")), UnsupportedLocaleError);

  const QList<LocaleId> supported = supportedAppLocales();
  // The size is asserted, not just expected, because the indexing below would run past the end of
  // a shorter list. The order of the list is pinned as well, with English first.
  ASSERT_EQ(supported.size(), 3);
  // The extra parentheses keep the commas inside the braces from being read as separators between
  // macro arguments.
  EXPECT_EQ(supported[0], (LocaleId{"en", {}, {}}));
  EXPECT_EQ(supported[1], (LocaleId{"zh", {}, {}}));
  EXPECT_EQ(supported[2], (LocaleId{"zh", "Hant", {}}));
}

TEST(AppLocalizations, PlainChineseGivesEnglishForEveryKindOfText) {
  const AppLocalizationsEn en;
  const AppLocalizationsZh zh;
  const AppLocalizationsZhHant hant;
  // Plain Chinese is compared with the English catalogue rather than with literals, so these
  // checks hold through a rewording of the English. The sentence end matters too: English text
  // closed with a Chinese mark would read wrongly.
  EXPECT_EQ(zh.connectionBannerRetryNow(), en.connectionBannerRetryNow());
  EXPECT_EQ(zh.confirmClosed("0.10", "EURUSD", "1.08"), en.confirmClosed("0.10", "EURUSD", "1.08"));
  EXPECT_EQ(zh.countryName("US"), en.countryName("US"));
  EXPECT_EQ(zh.qkUiSentenceEnd(), ".");
  EXPECT_EQ(hant.connectionBannerRetryNow(), u8("立即重試"));
  EXPECT_EQ(hant.closeNotConnectedNoTime(), u8("未連線。價格更新後即可平倉。"));
}

TEST(AppLocalizations, TextsWithArgumentsJoinPiecesInOrder) {
  const AppLocalizationsEn en;
  const AppLocalizationsZhHant zh;
  // One row holds the finished text of both languages beside what it should be. The arguments are
  // strings, so two of them swapped inside a text would still compile; distinct values such as
  // "0.50", "EURUSD" and "1.08512" make a swap visible.
  struct Row {
    QString english;
    QString english_expected;
    QString chinese;
    QString chinese_expected;
  };
  const Row rows[] = {
      {en.toolboxLegOpenedAt("1.08512"), "Opened at 1.08512", zh.toolboxLegOpenedAt("1.08512"),
       u8("已開倉，價格 1.08512")},
      {en.toolboxLegClosedAt("1.1"), "Closed at 1.1", zh.toolboxLegClosedAt("1.1"),
       u8("已平倉，價格 1.1")},
      {en.closeSymbolNotArrived("XAUUSD"),
       "XAUUSD details have not arrived yet. Try again in a moment.",
       zh.closeSymbolNotArrived("XAUUSD"), u8("XAUUSD 的詳細資料尚未送達。請稍候再試。")},
      {en.closeSymbolNotListed("BTCUSD"), "BTCUSD is not in your symbol list. Can't close it here.",
       zh.closeSymbolNotListed("BTCUSD"), u8("BTCUSD 不在您的產品清單中，無法在此平倉。")},
      {en.closeNotConnectedNoTime(), "Not connected. You can close when prices update.",
       zh.closeNotConnectedNoTime(), u8("未連線。價格更新後即可平倉。")},
      {en.confirmClosed("0.50", "EURUSD", "1.08512"), "Closed 0.50 EURUSD at 1.08512",
       zh.confirmClosed("0.50", "EURUSD", "1.08512"), u8("已平倉 0.50 手 EURUSD，價格 1.08512")},
      {en.closeStillOpen("0.25"), u8(" · 0.25 still open"), zh.closeStillOpen("0.25"),
       u8(" · 仍有 0.25 手持倉")},
      {en.quickTicketNumber("123456789"), "Ticket 123456789", zh.quickTicketNumber("123456789"),
       u8("單號 123456789")},
      {en.orderTicketBought("1", "USDJPY", "151.234"), "Bought 1 USDJPY at 151.234",
       zh.orderTicketBought("1", "USDJPY", "151.234"), u8("已買入 1 手 USDJPY，價格 151.234")},
      {en.orderTicketSold("2.5", "GBPUSD", "1.27"), "Sold 2.5 GBPUSD at 1.27",
       zh.orderTicketSold("2.5", "GBPUSD", "1.27"), u8("已賣出 2.5 手 GBPUSD，價格 1.27")},
      // Arguments are inserted as they are, never re-read as placeholders.
      {en.quickTicketNumber("{ticket}"), "Ticket {ticket}", zh.quickTicketNumber("%1"),
       u8("單號 %1")},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.english, r.english_expected);
    EXPECT_EQ(r.chinese, r.chinese_expected);
  }
  // The special characters are the exact code points.
  EXPECT_TRUE(zh.confirmClosed("a", "b", "c").contains(QChar(0xFF0C)));
  // The leading space belongs to the text, which brings its own separator: closeStillOpen("0.25")
  // is " · 0.25 still open" and can directly follow another text.
  EXPECT_TRUE(en.closeStillOpen("1").startsWith(QString(" ") + QChar(0x00B7) + " "));
}

TEST(CountryName, NamesCodesInBothLanguagesAndFallsBackToTheCode) {
  const AppLocalizationsEn en;
  const AppLocalizationsZhHant zh;
  struct Row {
    const char* code;
    const char* english;
    const char* chinese;
  };
  // AD and ZW sit at the two ends of the table, where a search with a wrong bound would miss them.
  // For a dotted code the part after the last "." is looked up, so "a.b.GB" is found as GB. When
  // nothing is found the whole input comes back, not the part searched for: "x.XK" stays "x.XK".
  const Row rows[] = {
      {"US", "United States", "美國"},
      {"AD", "Andorra", "安道爾"},  // first row
      {"ZW", "Zimbabwe", "津巴布韋"},  // last row
      {"AU", "Australia", "澳洲"},
      {"CI", "Côte d’Ivoire", "科特迪瓦"},
      {"CC", "Cocos (Keeling) Islands", "科科斯（基林）群島"},
      {"CD", "Congo - Kinshasa", "剛果（金夏沙）"},
      {"CN", "China mainland", "中國大陸"},
      {"GS", "So. Georgia & So. Sandwich Isl.", "南佐治亞島與南桑威奇群島"},
      {"HK", "Hong Kong", "香港"},
      {"KN", "St. Kitts & Nevis", "聖基茨和尼維斯"},
      {"TW", "Taiwan", "台灣"},
      {"TR", "Türkiye", "土耳其"},
      {"Region.US", "United States", "美國"},  // the part after the last "."
      {"a.b.GB", "United Kingdom", "英國"},
      {"XK", "XK", "XK"},      // no row
      {"us", "us", "us"},      // case matters
      {"", "", ""},
      {"US.", "US.", "US."},   // nothing after the last "."
      {"x.XK", "x.XK", "x.XK"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(en.countryName(u8(r.code)), u8(r.english)) << r.code;
    EXPECT_EQ(zh.countryName(u8(r.code)), u8(r.chinese)) << r.code;
  }
  // Guards the expected literal itself: index 6 is the mark after the "d", and it must be the
  // typographic apostrophe, not the ASCII one. The index also relies on "ô" being a single code
  // unit.
  EXPECT_EQ(u8("Côte d’Ivoire").at(6).unicode(), 0x2019);
  // The brackets are spelt out as full-width code points, since ASCII ones look much alike in an
  // editor.
  EXPECT_EQ(zh.countryName("CG"), QString(u8("剛果")) + QChar(0xFF08) + u8("布拉薩") + QChar(0xFF09));
}

TEST(CountryName, EveryCodeHasItsOwnNameInBothLanguages) {
  const AppLocalizationsEn en;
  const AppLocalizationsZhHant zh;
  QSet<QString> english, chinese;
  int rows = 0;
  // Tries the 26 × 26 = 676 two-letter codes. A code without a row comes back unchanged, which is
  // how the loop tells named codes from the rest.
  for (char a = 'A'; a <= 'Z'; ++a) {
    for (char b = 'A'; b <= 'Z'; ++b) {
      const QString code = QString(QChar(a)) + QChar(b);
      const QString e = en.countryName(code);
      const QString z = zh.countryName(code);
      EXPECT_EQ(e == code, z == code) << code.toStdString() << " named in one language only";
      if (e == code) continue;
      ++rows;
      // Checked before the insert below; the other way round, each name would be found as its own
      // duplicate.
      EXPECT_FALSE(english.contains(e)) << e.toStdString();
      EXPECT_FALSE(chinese.contains(z)) << z.toStdString();
      english.insert(e);
      chinese.insert(z);
      // Chinese names are written in Han script, never left in English.
      EXPECT_GE(z.front().unicode(), 0x4E00) << code.toStdString() << " " << z.toStdString();
    }
  }
  // Adding or removing a country changes this count. Without it, a table that had lost rows in
  // both languages would still pass the checks in the loop.
  EXPECT_EQ(rows, 249);
}

TEST(SentenceJoin, PunctuatesByTheCatalogue) {
  const AppLocalizationsEn en;
  const AppLocalizationsZh zh;
  const AppLocalizationsZhHant hant;

  EXPECT_EQ(SentenceJoin::joinSentences(en, {}), "");
  EXPECT_EQ(SentenceJoin::joinSentences(hant, {}), "");
  EXPECT_EQ(SentenceJoin::joinSentences(en, {"One."}), "One.");
  EXPECT_EQ(SentenceJoin::joinSentences(hant, {u8("一。")}), u8("一。"));
  // The gap between sentences comes from the catalogue: English puts a space there, Traditional
  // Chinese puts nothing.
  EXPECT_EQ(SentenceJoin::joinSentences(en, {"Check your internet connection.", "Prices are frozen."}),
            "Check your internet connection. Prices are frozen.");
  EXPECT_EQ(SentenceJoin::joinSentences(zh, {"A.", "B."}), "A. B.");
  EXPECT_EQ(SentenceJoin::joinSentences(hant, {u8("請檢查您的網絡連線。"), u8("價格已凍結。")}),
            u8("請檢查您的網絡連線。價格已凍結。"));

  EXPECT_EQ(SentenceJoin::endSentence(en, "Done"), "Done.");
  // The end mark is appended without looking at the text, so a caller must pass a sentence that
  // has none yet. Spaces are not trimmed either, as the next check shows.
  EXPECT_EQ(SentenceJoin::endSentence(en, "Done."), "Done..");
  EXPECT_EQ(SentenceJoin::endSentence(en, " x "), " x .");
  EXPECT_EQ(SentenceJoin::endSentence(zh, "Done"), "Done.");
  EXPECT_EQ(SentenceJoin::endSentence(hant, u8("完成")), u8("完成。"));

  EXPECT_EQ(SentenceJoin::firstSentence(en, "Not connected. You can close when prices update."),
            "Not connected.");
  EXPECT_EQ(SentenceJoin::firstSentence(en, "Prices delayed."), "Prices delayed.");
  // In English a full stop ends a sentence here when a space follows it. The one in "v1.2" is
  // followed by a digit, so the whole text is returned.
  EXPECT_EQ(SentenceJoin::firstSentence(en, "v1.2 is out"), "v1.2 is out");
  EXPECT_EQ(SentenceJoin::firstSentence(zh, "A. B."), "A.");
  // No space is needed after the Chinese mark; the cut comes directly behind it.
  EXPECT_EQ(SentenceJoin::firstSentence(hant, u8("未連線。價格更新後即可平倉。")), u8("未連線。"));
  EXPECT_EQ(SentenceJoin::firstSentence(hant, u8("價格延遲。")), u8("價格延遲。"));
  EXPECT_EQ(SentenceJoin::firstSentence(hant, "A. B."), "A. B.");  // English marks are plain text
}

TEST(LocalizationScope, WidgetsFindTheNearestScope) {
  // The children are deleted by root's destructor, so they need no delete here. stray has no
  // parent and stands for a widget outside the tree.
  QWidget root;
  auto* middle = new QWidget(&root);
  auto* leaf = new QWidget(middle);
  QWidget stray;

  EXPECT_EQ(AppLocalizations::of(leaf), nullptr);
  EXPECT_EQ(AppLocalizations::of(nullptr), nullptr);

  auto* outer = new LocalizationScope(&root, locale("en"));
  ASSERT_NE(AppLocalizations::of(leaf), nullptr);
  EXPECT_EQ(AppLocalizations::of(leaf)->localeName(), "en");
  // Compares addresses: the lookup hands out the scope's own catalogue, and the widget the scope
  // was made for is covered along with its descendants.
  EXPECT_EQ(AppLocalizations::of(&root), &outer->localizations());
  EXPECT_EQ(AppLocalizations::of(&stray), nullptr);

  auto* inner = new LocalizationScope(middle, locale("zh-Hant-TW"));
  EXPECT_EQ(kindOf(*AppLocalizations::of(leaf)), Kind::zhHant);
  EXPECT_NE(kindOf(*AppLocalizations::of(&root)), Kind::zhHant);
  EXPECT_EQ(LocalizationScope::of(leaf), inner);

  // A locale change loads a new catalogue; the old one stays readable.
  const AppLocalizations* before = AppLocalizations::of(leaf);
  // The spy counts from its construction on, so it has to exist before the first setLocale().
  QSignalSpy changed(inner, &LocalizationScope::localeChanged);
  inner->setLocale(locale("zh-Hans"));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(AppLocalizations::of(leaf)->localeName(), "zh");
  // The pointer was taken while the scope was Traditional Chinese. Freeing the old catalogue on a
  // change would leave it dangling for a widget that still holds it.
  EXPECT_EQ(before->connectionBannerRetryNow(), u8("立即重試"));
  // Setting the locale already in use emits nothing, so the count stays at 1.
  inner->setLocale(locale("zh-Hans"));
  EXPECT_EQ(changed.count(), 1);

  // A failed change must leave no trace: the catalogue has to load before the new locale is stored
  // or announced.
  EXPECT_THROW(inner->setLocale(locale("fr")), UnsupportedLocaleError);
  EXPECT_EQ(inner->locale(), locale("zh-Hans"));
  EXPECT_EQ(changed.count(), 1);

  // With the inner scope gone, the search from leaf has to reach the outer one again.
  delete inner;
  EXPECT_EQ(AppLocalizations::of(leaf), &outer->localizations());
}

TEST(AppLocalizationsTexts, AnUnknownRejectReadsOneWayInEachLanguage) {
  EXPECT_EQ(lookupAppLocalizations(locale("en"))->rejectNone(), u8("The order was rejected for an unknown reason."));
  EXPECT_EQ(lookupAppLocalizations(locale("zh-Hant"))->rejectNone(), u8("訂單因未知原因被拒絕。"));
}

}  // namespace
}  // namespace qk
