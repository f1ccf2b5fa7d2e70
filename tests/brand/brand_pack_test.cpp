/*
 * Pins down how BrandPack reads a TOML brand pack: the exact text of its format errors, which of
 * several faults it reports first, what it falls back to and what it keeps unchanged. The message
 * checks go one way: a small TOML text goes through formatMessage(), and what comes out is
 * compared with a text built by the helper functions. Faults of syntax, type and a missing file
 * are tested apart by their exception types. The wording itself is under test, so a change to a
 * message in the parser needs the same change here.
 */
#include "brand/brand_pack.h"

#include "qk/build_config.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

#include <QFile>
#include <functional>

namespace qk {
namespace {

// The two required fields and nothing else. It ends in a newline and has no table header, so
// top-level keys and tables alike can follow it; after a header, a key would belong to that table.
// Cases that supply these fields themselves must not use it, because a repeated key is a syntax
// error.
const QString kBase = QStringLiteral("display_name = \"Demo\"\naccent_color = \"#112233\"\n");

QString withBase(const QString& rest) { return kBase + rest; }

// The message parse() fails with, or "" when it loads.
std::string formatMessage(const QString& text) {
  // Anything else parse() throws escapes and fails the test instead of passing for a message. A
  // pack that loads gives the empty string, which matches none of the expected messages.
  try {
    BrandPack::parse(text);
  } catch (const BrandPackFormatError& e) {
    return e.message().toStdString();
  }
  return {};
}

struct MessageCase {
  const char* name;
  QString text;
  QString message;
};

const QString kFieldList =
    QStringLiteral("; the fields are id, display_name, accent_color, palette, palette_colors, app, "
                   "support, store, assets, legal");
const QString kMisplacedTail =
    QStringLiteral(": it must sit above the first table (palette_colors is its own table, "
                   "[palette_colors.dark])");

QString unknownField(const QString& key) { return QStringLiteral("brand pack has an unknown field \"%1\"").arg(key) + kFieldList; }
QString misplaced(const QString& key, const QString& table) {
  return QStringLiteral("brand pack field \"%1\" is under [%2]").arg(key, table) + kMisplacedTail;
}
QString badColour(const QString& name, const QString& value) {
  return QStringLiteral("brand pack field \"%1\" must be #RRGGBB, got \"%2\"").arg(name, value);
}
QString badPalette(const QString& value) {
  return QStringLiteral("brand pack field \"palette\" must be one of \"current\", \"midnight\", \"graphite\", got \"%1\"")
      .arg(value);
}
QString notATheme(const QString& key) {
  return QStringLiteral("brand pack table \"palette_colors.%1\" is not a theme: use [palette_colors.dark] and [palette_colors.light]")
      .arg(key);
}
QString themeNotTable(const QString& theme) {
  return QStringLiteral("brand pack field \"palette_colors.%1\" must be a table").arg(theme);
}
// This and the next three helpers are the four ways an override key is refused, decided by its
// name alone: it belongs to trading, to the accent, to the fixed colours, or to no known colour.
// The value does not matter then: sell-solid-press = 1 gets the trading message, not one about the
// colour format.
QString tradingColour(const QString& name) {
  return QStringLiteral("brand pack field \"%1\" cannot be set: trading colours come from the named palette").arg(name);
}
QString accentColour(const QString& name) {
  return QStringLiteral("brand pack field \"%1\" cannot be set: derived from accent_color").arg(name);
}
QString fixedColour(const QString& name) {
  return QStringLiteral("brand pack field \"%1\" cannot be set: fixed per theme").arg(name);
}
// The nine names listed are the keys an override may use. They are matched by exact case, so BG
// lands here although bg is allowed.
QString notAColour(const QString& name) {
  return QStringLiteral("brand pack field \"%1\" is not a palette colour; use one of bg, surface, raised, overlay, divider, border-strong, text, text-2, text-dis")
      .arg(name);
}
// shown brings its own quotes, because a long value is followed by its length outside them. The
// three texts go in through one arg() call: with chained calls, a %1 inside the shown link would
// be taken for the next placeholder and receive the problem text.
QString badLink(const QString& name, const QString& shown, const QString& problem) {
  return QStringLiteral("brand pack field \"%1\" must be one https link with a host, got %2: %3")
      .arg(name, shown, problem);
}
// An empty value gets the same message as an absent one, for this field and for the accent.
const QString kNoDisplayName = QStringLiteral("brand pack missing required field \"display_name\"");
const QString kNoAccent = QStringLiteral("brand pack missing required field \"accent_color\"");
const QString kPrivacyAlone = QStringLiteral(
    "brand pack [legal] sets privacy_url but not terms_url: set privacy_url and terms_url together or neither");
const QString kTermsAlone = QStringLiteral(
    "brand pack [legal] sets terms_url but not privacy_url: set privacy_url and terms_url together or neither");
const QString kColoursNotTable = QStringLiteral(
    "brand pack field \"palette_colors\" must hold the tables [palette_colors.dark] and [palette_colors.light]");

// Many cases hold two faults at once and so fix the order of the checks: unknown top-level fields,
// then misplaced palette keys, then a missing display name. Links come before the pairing of the
// legal links, and the pairing before the accent's format, so an accent of "red" with a lone
// privacy_url is answered with the pairing message. Swapping two checks in the parser changes
// which message such a pack gets.
TEST(BrandPackTest, EveryMessage) {
  // The order within a check varies. Unknown fields, unknown themes and override entries are taken
  // as the file has them: zz is reported before aa. Known tables and themes have a fixed order:
  // [app] is reported although [legal] stands above it, and dark before light. Inside one table
  // palette goes before palette_colors, whatever their order in the file. The search goes table by
  // table; a search key by key would have found the palette in [legal] first.
  const MessageCase cases[] = {
      // Unknown fields, in file order (toml++ would hand the keys back sorted).
      {"unknown field", withBase("logo = \"x\"\n"), unknownField("logo")},
      {"unknown field, file order", QStringLiteral("zeta = 1\nalpha = 2\n") + kBase, unknownField("zeta")},
      {"unknown quoted key", withBase("\"brand name\" = 1\n"), unknownField("brand name")},
      {"unknown field before misplaced palette", withBase("colour = 1\n[legal]\npalette = \"current\"\n"), unknownField("colour")},
      {"unknown field before missing name", QStringLiteral("nope = 1\n"), unknownField("nope")},
      // A palette line below a table header lands in that table.
      {"palette under legal", withBase("[legal]\npalette = \"midnight\"\n"), misplaced("palette", "legal")},
      {"palette_colors under assets", withBase("[assets]\npalette_colors = 1\n"), misplaced("palette_colors", "assets")},
      {"misplaced, table order", withBase("[legal]\npalette = \"x\"\n[app]\npalette_colors = 1\n"),
       misplaced("palette_colors", "app")},
      {"misplaced palette before palette_colors", withBase("[store]\npalette_colors = 1\npalette = 2\n"), misplaced("palette", "store")},
      {"misplaced before missing name", QStringLiteral("[support]\npalette = \"x\"\n"), misplaced("palette", "support")},
      // Required values.
      {"no display name", QStringLiteral("accent_color = \"#112233\"\n"), kNoDisplayName},
      {"empty display name", QStringLiteral("display_name = \"\"\naccent_color = \"#112233\"\n"), kNoDisplayName},
      {"name before accent", QStringLiteral("id = \"x\"\n"), kNoDisplayName},
      {"name before links", QStringLiteral("[legal]\nprivacy_url = \"http://x\"\n"), kNoDisplayName},
      {"no accent", QStringLiteral("display_name = \"Demo\"\n"), kNoAccent},
      {"empty accent", QStringLiteral("display_name = \"Demo\"\naccent_color = \"\"\n"), kNoAccent},
      // The legal pair.
      {"privacy alone", withBase("[legal]\nprivacy_url = \"https://a.example/p\"\n"), kPrivacyAlone},
      {"terms alone", withBase("[legal]\nterms_url = \"https://a.example/t\"\n"), kTermsAlone},
      {"empty link counts as unset", withBase("[legal]\nprivacy_url = \"\"\nterms_url = \"https://a.example/t\"\n"),
       kTermsAlone},
      {"links checked before pairing", withBase("[legal]\nterms_url = \"http://a.example/t\"\n"),
       badLink("legal.terms_url", "\"http://a.example/t\"", "it must start with https://")},
      {"privacy checked first",
       withBase("[legal]\nterms_url = \"http://t.example\"\nprivacy_url = \"http://p.example\"\n"),
       badLink("legal.privacy_url", "\"http://p.example\"", "it must start with https://")},
      // Colours.
      {"colour without hash", QStringLiteral("display_name = \"D\"\naccent_color = \"112233\"\n"), badColour("accent_color", "112233")},
      {"colour of five digits", QStringLiteral("display_name = \"D\"\naccent_color = \"#12345\"\n"), badColour("accent_color", "#12345")},
      {"colour of seven digits", QStringLiteral("display_name = \"D\"\naccent_color = \"#1234567\"\n"), badColour("accent_color", "#1234567")},
      {"colour not hex", QStringLiteral("display_name = \"D\"\naccent_color = \"#GG0000\"\n"), badColour("accent_color", "#GG0000")},
      {"pairing before colour", QStringLiteral("display_name = \"D\"\naccent_color = \"red\"\n[legal]\nprivacy_url = \"https://p.example\"\n"),
       kPrivacyAlone},
      {"override colour", withBase("[palette_colors.light]\nbg = \"red\"\n"), badColour("palette_colors.light.bg", "red")},
      {"override not text", withBase("[palette_colors.dark]\nsurface = 123\n"), badColour("palette_colors.dark.surface", "123")},
      // Named palettes.
      {"unknown palette", withBase("palette = \"neon\"\n"), badPalette("neon")},
      {"palette name case", withBase("palette = \"Current\"\n"), badPalette("Current")},
      {"palette number", withBase("palette = 5\n"), badPalette("5")},
      {"palette bool", withBase("palette = true\n"), badPalette("true")},
      // The shape of palette_colors.
      {"palette_colors not a table", withBase("palette_colors = \"dark\"\n"), kColoursNotTable},
      {"not a theme", withBase("[palette_colors.dim]\nbg = \"#000000\"\n"), notATheme("dim")},
      {"not a theme, plain value", withBase("palette_colors = { dark = {}, sepia = 1 }\n"), notATheme("sepia")},
      {"not a theme, file order", withBase("[palette_colors.zz]\n[palette_colors.aa]\n"), notATheme("zz")},
      {"themes checked before overrides", withBase("[palette_colors.dark]\nbuy = \"#000000\"\n[palette_colors.x]\n"), notATheme("x")},
      {"theme not a table", withBase("palette_colors = { light = \"#000000\" }\n"), themeNotTable("light")},
      {"dark checked first", withBase("palette_colors = { light = 1, dark = 2 }\n"), themeNotTable("dark")},
      // Colours a brand may not change.
      {"buy", withBase("[palette_colors.dark]\nbuy = \"#000000\"\n"), tradingColour("palette_colors.dark.buy")},
      {"on-solid", withBase("[palette_colors.light]\non-solid = \"#000000\"\n"), tradingColour("palette_colors.light.on-solid")},
      {"sell-solid-press", withBase("[palette_colors.light]\nsell-solid-press = 1\n"),
       tradingColour("palette_colors.light.sell-solid-press")},
      {"accent", withBase("[palette_colors.dark]\naccent = \"#000000\"\n"), accentColour("palette_colors.dark.accent")},
      {"accent-text", withBase("[palette_colors.dark]\naccent-text = \"#000000\"\n"), accentColour("palette_colors.dark.accent-text")},
      {"on-accent", withBase("[palette_colors.light]\non-accent = \"#000000\"\n"), accentColour("palette_colors.light.on-accent")},
      {"scrim", withBase("[palette_colors.light]\nscrim = \"#000000\"\n"), fixedColour("palette_colors.light.scrim")},
      {"invented key", withBase("[palette_colors.dark]\nglow = \"#000000\"\n"), notAColour("palette_colors.dark.glow")},
      {"key case", withBase("[palette_colors.dark]\nBG = \"#000000\"\n"), notAColour("palette_colors.dark.BG")},
      {"entries in file order", withBase("[palette_colors.dark]\nzzz = \"#000000\"\nbuy = \"#000000\"\n"),
       notAColour("palette_colors.dark.zzz")},
      {"key checked before value", withBase("[palette_colors.dark]\nscrim = \"nope\"\n"), fixedColour("palette_colors.dark.scrim")},
      {"dark before light", withBase("[palette_colors.light]\nscrim = \"#000000\"\n[palette_colors.dark]\nbuy = \"#000000\"\n"),
       tradingColour("palette_colors.dark.buy")},
      // Step order: download link (11) before the palette (12).
      {"download before palette", withBase("palette = \"neon\"\n[app]\ndownload_url = \"ftp://a.example\"\n"),
       badLink("app.download_url", "\"ftp://a.example\"", "it must start with https://")},
  };
  for (const MessageCase& c : cases) {
    EXPECT_EQ(formatMessage(c.text), c.message.toStdString()) << c.name;
  }
}

struct LinkCase {
  const char* value;  // TOML basic-string contents
  const char* problem;
};

TEST(BrandPackTest, LinkChecksInTheirOrder) {
  const QString notPrintable = QStringLiteral(
      "it has a character that is not printable ASCII (a space, a control or invisible character, "
      "or a non-ASCII letter)");
  // Covers the form of host and port together: no host at all, an underscore, a colon with nothing
  // after it. The length of the port counts as form too: 123456 has six digits and ends here,
  // while 70000 has five and gets the range message.
  const QString badHost = QStringLiteral(
      "the host or the port is not valid (a host is letters, digits, dots and hyphens; a port is "
      "digits)");
  // A part may not be empty, which a trailing dot causes too, nor begin or end with a hyphen, nor
  // have 64 characters; 63 is the DNS limit for a label.
  const QString badPart = QStringLiteral("the host has an empty or invalid part between dots");
  const QString noLetter = QStringLiteral(
      "the last part of the host has no letter, so it is a number or an IP address; a host name is "
      "needed");
  // A percent sign after the host needs two hex digits: in ?q=%41% the %41 is good and the lone
  // sign at the end fails. Inside the host the sign is refused whatever follows it, as in
  // a%40b.example, where the digits are valid.
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral("https://a b.example"), notPrintable},
      {QStringLiteral("http://a b.example"), notPrintable},  // 2 before 4
      {QStringLiteral("https://a.example/\t"), notPrintable},
      {QStringLiteral("https://ex\u00e4mple.com"), notPrintable},
      {QStringLiteral("https://a.example/\u200b"), notPrintable},
      {QStringLiteral("https://a.example\\path"), QStringLiteral("it has a backslash")},
      {QStringLiteral("\\https://a.example"), QStringLiteral("it has a backslash")},  // 3 before 4
      {QStringLiteral("http://a.example"), QStringLiteral("it must start with https://")},
      {QStringLiteral("https:/"), QStringLiteral("it must start with https://")},
      {QStringLiteral("ftp://a.example"), QStringLiteral("it must start with https://")},
      {QStringLiteral("https://user@a.example"), QStringLiteral("it has user-info before the host (name@host)")},
      {QStringLiteral("https://a%40b.example"), QStringLiteral("the host has a % in it")},
      {QStringLiteral("https://[::1]/"), QStringLiteral("the host is an IP address in brackets; a host name is needed")},
      {QStringLiteral("https://"), badHost},
      {QStringLiteral("https:///path"), badHost},
      {QStringLiteral("https://a_b.example"), badHost},
      {QStringLiteral("https://a.example:"), badHost},
      {QStringLiteral("https://a.example:123456"), badHost},
      {QStringLiteral("https://a.example:8x"), badHost},
      {QStringLiteral("https://a.example:0"), QStringLiteral("the port must be 1 to 65535")},
      {QStringLiteral("https://a.example:70000"), QStringLiteral("the port must be 1 to 65535")},
      {QStringLiteral("https://a..example"), badPart},
      {QStringLiteral("https://.example"), badPart},
      {QStringLiteral("https://a.example."), badPart},
      {QStringLiteral("https://-a.example"), badPart},
      {QStringLiteral("https://a-.example"), badPart},
      {QStringLiteral("https://") + QString(64, QLatin1Char('a')) + QStringLiteral(".example"), badPart},
      {QStringLiteral("https://127.0.0.1/"), noLetter},
      {QStringLiteral("https://a.example.123:443/"), noLetter},
      {QStringLiteral("https://a.example/%4"), QStringLiteral("it has a % that is not followed by two hex digits")},
      {QStringLiteral("https://a.example/%zz"), QStringLiteral("it has a % that is not followed by two hex digits")},
      {QStringLiteral("https://a.example/?q=%41%"), QStringLiteral("it has a % that is not followed by two hex digits")},
  };
  // The values are written between single quotes, where TOML allows a raw tab, so the tab case
  // gets as far as the link check instead of failing as TOML.
  for (const auto& [value, problem] : cases) {
    // Through a TOML literal string, so backslashes stay as written.
    const QString text = withBase(QStringLiteral("[app]\ndownload_url = '%1'\n").arg(value));
    EXPECT_EQ(formatMessage(text),
              badLink("app.download_url", QLatin1Char('"') + value + QLatin1Char('"'), problem).toStdString())
        << value.toStdString();
  }
}

TEST(BrandPackTest, GoodLinksAreKeptExactlyAsWritten) {
  // The accepted side of the same checks: the scheme in capitals, ports at both ends of the range,
  // a host that ends at ? or #, hyphens and digits inside a part, and localhost, which shows that
  // a host needs no dot.
  for (const QString& value : {QStringLiteral("HTTPS://Example.COM/Path?x=%4a#Frag"),
                               QStringLiteral("https://a.example:65535"),
                               QStringLiteral("https://a.example:1/"),
                               QStringLiteral("https://x1.a-b.example"),
                               QStringLiteral("https://a.example?q=1"),
                               QStringLiteral("https://a.example#top"),
                               QStringLiteral("https://localhost")}) {
    const BrandPack pack = BrandPack::parse(withBase(QStringLiteral("[app]\ndownload_url = '%1'\n").arg(value)));
    // The link must not be normalised on the way: a round trip through QUrl, for one, would turn
    // the host into lower case.
    EXPECT_EQ(pack.downloadUrl, value);
  }
}

// The link check itself tests for a string, so a number here gives a format error that shows the
// value, not the type error that a number gives in other text keys such as display_name.
TEST(BrandPackTest, ShownValueOfLongAndNonTextLinks) {
  // Not text: its text form between quotes.
  EXPECT_EQ(formatMessage(withBase("[app]\ndownload_url = 5\n")),
            badLink("app.download_url", "\"5\"", "it is not a string").toStdString());
  EXPECT_EQ(formatMessage(withBase("[legal]\nprivacy_url = false\n")),
            badLink("legal.privacy_url", "\"false\"", "it is not a string").toStdString());

  // 2049 characters: too long, shown as its first 80 and the length.
  const QString head = QStringLiteral("https://a.example/");
  // head has 18 characters, so 2031 letters make 2049, one over the limit.
  const QString tooLong = head + QString(2049 - head.size(), QLatin1Char('a'));
  EXPECT_EQ(formatMessage(withBase(QStringLiteral("[app]\ndownload_url = \"%1\"\n").arg(tooLong))),
            badLink("app.download_url", QStringLiteral("\"%1...\" (2049 characters)").arg(tooLong.left(80)),
                "it is 2049 characters; the most is 2048")
                .toStdString());
  // One letter fewer gives 2048, which is accepted and comes back whole: the cut to 80 is for
  // messages, not for the stored link.
  const QString longest = head + QString(2048 - head.size(), QLatin1Char('a'));
  EXPECT_EQ(BrandPack::parse(withBase(QStringLiteral("[app]\ndownload_url = \"%1\"\n").arg(longest))).downloadUrl,
            longest);

  // 200 characters are shown whole, 201 are not.
  const QString http = QStringLiteral("http://a.example/");
  // 17 characters of prefix and 183 letters make exactly 200. The link uses http so that it fails
  // and its value is shown at all.
  const QString whole = http + QString(200 - http.size(), QLatin1Char('b'));
  EXPECT_EQ(formatMessage(withBase(QStringLiteral("[app]\ndownload_url = \"%1\"\n").arg(whole))),
            badLink("app.download_url", QLatin1Char('"') + whole + QLatin1Char('"'), "it must start with https://")
                .toStdString());
  // One more letter makes 201. A value past 200 is cut to 80, not to 200.
  const QString cut = whole + QLatin1Char('b');
  EXPECT_EQ(formatMessage(withBase(QStringLiteral("[app]\ndownload_url = \"%1\"\n").arg(cut))),
            badLink("app.download_url", QStringLiteral("\"%1...\" (201 characters)").arg(cut.left(80)),
                "it must start with https://")
                .toStdString());

  // A "%1" in the value is text, not a placeholder.
  const QString percent = QStringLiteral("http://a.example/%1") + QString(200, QLatin1Char('c'));
  // The link has 219 characters, 19 before the filling and 200 of it, so it is shown cut, with its
  // %1 inside the first 80. The expected text takes both parts in one arg() call; a second call
  // would write 219 over the %1 of the link.
  EXPECT_EQ(formatMessage(withBase(QStringLiteral("[app]\ndownload_url = \"%1\"\n").arg(percent))),
            badLink("app.download_url", QStringLiteral("\"%1...\" (%2 characters)")
                                        .arg(percent.left(80), QString::number(percent.size())),
                "it must start with https://")
                .toStdString());
}

TEST(BrandPackTest, MinimalPackTakesTheDefaults) {
  const BrandPack pack = BrandPack::parse(kBase);
  EXPECT_EQ(pack.id, QString::fromUtf8(build::kBrandId));
  EXPECT_EQ(pack.displayName, QStringLiteral("Demo"));
  // Six hex digits carry no alpha, so the parser makes the colour opaque: #112233 becomes
  // 0xFF112233.
  EXPECT_EQ(pack.accentColor, 0xFF112233u);
  EXPECT_EQ(pack.palette, BrandPalette());
  EXPECT_EQ(pack.palette.name, QStringLiteral("current"));
  // QString() compares equal to an empty string whether null or not, so this checks for emptiness
  // and does not tell the two apart.
  for (const QString* text : {&pack.supportEmail, &pack.supportPhone, &pack.supportWebsite, &pack.iosAppId,
                              &pack.androidPackageId, &pack.downloadUrl, &pack.privacyUrl, &pack.termsUrl,
                              &pack.logo}) {
    EXPECT_EQ(*text, QString());
  }
}

TEST(BrandPackTest, EveryValueIsRead) {
  // Several values show what is let through. channel is unknown but sits inside a table, where it
  // is ignored, unlike an unknown key at the top level. website is plain text with no link check,
  // and the accent's mixed-case digits are read like others.
  const BrandPack pack = BrandPack::parse(QStringLiteral(R"(
id = "demo"
display_name = "   "
accent_color = "#aBcDeF"
palette = "graphite"

[palette_colors.light]
text-dis = "#010203"
bg = "#FFFFFF"

[palette_colors.dark]
surface = "#0a0b0c"

[app]
download_url = "https://get.example/app"
channel = "ignored"

[support]
email = "help@broker.example"
phone = "+1 555 0100"
website = "not validated"

[store]
ios_app_id = "123"
android_package_id = "example.app"

[assets]
logo = "assets/brand/logo.png"
icon = "icon.png"

[legal]
privacy_url = "https://broker.example/privacy"
terms_url = "https://broker.example/terms"
)"));
  EXPECT_EQ(pack.id, QStringLiteral("demo"));
  EXPECT_EQ(pack.displayName, QStringLiteral("   "));  // blank but not empty
  EXPECT_EQ(pack.accentColor, 0xFFABCDEFu);
  EXPECT_EQ(pack.palette.name, QStringLiteral("graphite"));
  // These are lists, so the comparison covers order too: text-dis stands before bg in the file and
  // must stay first, though sorting would put bg there.
  const QList<std::pair<QString, QRgb>> light = {{QStringLiteral("text-dis"), 0xFF010203u},
                                                 {QStringLiteral("bg"), 0xFFFFFFFFu}};
  const QList<std::pair<QString, QRgb>> dark = {{QStringLiteral("surface"), 0xFF0A0B0Cu}};
  EXPECT_EQ(pack.palette.lightOverrides, light);
  EXPECT_EQ(pack.palette.darkOverrides, dark);
  EXPECT_EQ(pack.downloadUrl, QStringLiteral("https://get.example/app"));
  EXPECT_EQ(pack.supportEmail, QStringLiteral("help@broker.example"));
  EXPECT_EQ(pack.supportPhone, QStringLiteral("+1 555 0100"));
  EXPECT_EQ(pack.supportWebsite, QStringLiteral("not validated"));
  EXPECT_EQ(pack.iosAppId, QStringLiteral("123"));
  EXPECT_EQ(pack.androidPackageId, QStringLiteral("example.app"));
  EXPECT_EQ(pack.logo, QStringLiteral("assets/brand/logo.png"));
  EXPECT_EQ(pack.privacyUrl, QStringLiteral("https://broker.example/privacy"));
  EXPECT_EQ(pack.termsUrl, QStringLiteral("https://broker.example/terms"));
}

TEST(BrandPackTest, TablesOfAnotherKindCountAsEmpty) {
  // A plain value where one of these tables belongs is treated as if the table were absent.
  // palette_colors is stricter: a string in its place is a format error.
  for (const char* rest : {"app = \"https://a.example\"\n", "legal = 5\n", "support = []\n",
                           "store = true\n", "assets = 1.5\n"}) {
    const BrandPack pack = BrandPack::parse(withBase(QString::fromUtf8(rest)));
    EXPECT_EQ(pack.downloadUrl, QString()) << rest;
    EXPECT_EQ(pack.privacyUrl, QString()) << rest;
    EXPECT_EQ(pack.supportEmail, QString()) << rest;
  }
  // An empty table of overrides, or none for one theme, changes nothing.
  EXPECT_EQ(BrandPack::parse(withBase("[palette_colors]\n")).palette, BrandPalette());
  EXPECT_EQ(BrandPack::parse(withBase("[palette_colors.dark]\n")).palette, BrandPalette());
}

TEST(BrandPackTest, TextKeysOfAnotherKindFailWithATypeError) {
  // Written out in full rather than through withBase(), since the first two give a required field
  // the wrong type and repeating it would be a syntax error instead. 0x112233 is a TOML integer
  // and 1979-05-27 a TOML date, so neither counts as text.
  const char* cases[] = {
      "display_name = 5\naccent_color = \"#112233\"\n",
      "display_name = \"D\"\naccent_color = 0x112233\n",
      "id = 7\ndisplay_name = \"D\"\naccent_color = \"#112233\"\n",
      "display_name = \"D\"\naccent_color = \"#112233\"\n[support]\nemail = 5\n",
      "display_name = \"D\"\naccent_color = \"#112233\"\n[support]\nphone = 5\n",
      "display_name = \"D\"\naccent_color = \"#112233\"\n[support]\nwebsite = []\n",
      "display_name = \"D\"\naccent_color = \"#112233\"\n[store]\nios_app_id = 1\n",
      "display_name = \"D\"\naccent_color = \"#112233\"\n[store]\nandroid_package_id = {}\n",
      "display_name = \"D\"\naccent_color = \"#112233\"\n[assets]\nlogo = false\n",
      "display_name = \"D\"\naccent_color = \"#112233\"\n[assets]\nicon = 1979-05-27\n",
  };
  for (const char* text : cases) {
    EXPECT_THROW(BrandPack::parse(QString::fromUtf8(text)), BrandPackTypeError) << text;
  }
}

TEST(BrandPackTest, SyntaxErrorGivesItsPositionAndNeverTheText) {
  try {
    BrandPack::parse(QStringLiteral("display_name = \"Demo\"\naccent_color = \"#112233\"\ntoken = \"s3cr3t-value\n"));
    // Without this, a parse that succeeded would skip the catch block and the checks in it would
    // silently not run.
    FAIL() << "parsed";
  } catch (const BrandPackSyntaxError& e) {
    EXPECT_EQ(e.line(), 3);
    EXPECT_GT(e.column(), 0);
    // Compared up to the column number, whose exact value is left to the TOML parser.
    EXPECT_TRUE(e.message().startsWith(QStringLiteral("brand pack is not valid TOML: syntax error at line 3, column ")))
        << e.message().toStdString();
    EXPECT_FALSE(e.message().contains(QStringLiteral("s3cr3t"))) << e.message().toStdString();
    EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QStringLiteral("s3cr3t")));
  }
  EXPECT_THROW(BrandPack::parse(QStringLiteral("display_name = \"a\"\ndisplay_name = \"b\"\n")), BrandPackSyntaxError);
  EXPECT_THROW(BrandPack::parse(QStringLiteral("= 1\n")), BrandPackSyntaxError);
}

TEST(BrandPackTest, ShippedPackLoads) {
  // load() gives a task; awaitTask() sees it through and hands over the pack, or lets out what the
  // task threw, as the last test relies on.
  const BrandPack pack = test::awaitTask(BrandPack::load());
  EXPECT_EQ(pack.id, QString::fromUtf8(build::kBrandId));
  EXPECT_FALSE(pack.displayName.isEmpty());
  EXPECT_EQ(qAlpha(pack.accentColor), 255);
  // parse() accepts a pack without these three links, so the demand for them is made here, for the
  // pack that ships.
  EXPECT_FALSE(pack.privacyUrl.isEmpty());
  EXPECT_FALSE(pack.termsUrl.isEmpty());
  EXPECT_FALSE(pack.downloadUrl.isEmpty());

  // The resource is the file in the source tree.
  QFile resource(BrandPack::kAsset);
  // ASSERT, because a file that failed to open reads as empty, and the parse below would then
  // throw for a missing display name and hide the cause.
  ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
  EXPECT_EQ(BrandPack::parse(QString::fromUtf8(resource.readAll())), pack);
}

TEST(BrandPackTest, MissingAssetFailsTheLoad) {
  // A path with no file behind it has an exception type of its own, so a caller can tell a missing
  // pack from a broken one.
  EXPECT_THROW(test::awaitTask(BrandPack::load(QStringLiteral(":/assets/brand/none/brand.toml"))), BrandPackMissing);
}

}  // namespace
}  // namespace qk
