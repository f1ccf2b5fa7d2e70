/*
 * Turns a brand's TOML text into a BrandPack, or throws at the first rule it breaks. load reads
 * the bytes and hands them to parse, which rejects unknown and misplaced keys, then reads the
 * fields through small helpers for texts, links and colours, and ends with the palette. The
 * helpers take both the key to look up and the dotted name to show, so a message points at the
 * place in the file. The key lists decide which names pass, and some messages repeat their
 * contents in words.
 */
#include "brand/brand_pack.h"

#include "qk/build_config.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <array>
#include <sstream>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

namespace qk {

BrandPackSyntaxError::BrandPackSyntaxError(int line, int column)
    : BrandPackError(QStringLiteral("brand pack is not valid TOML: syntax error at line %1, column %2")
                         .arg(line)
                         .arg(column)),
      _line(line),
      _column(column) {}

namespace {

// Any other key at the root makes parse fail. The message there spells out the same ten names, so
// a new field has to be added in both places.
const QStringList kTopLevelKeys = {
    QStringLiteral("id"),      QStringLiteral("display_name"), QStringLiteral("accent_color"),
    QStringLiteral("palette"), QStringLiteral("palette_colors"), QStringLiteral("app"),
    QStringLiteral("support"), QStringLiteral("store"),        QStringLiteral("assets"),
    QStringLiteral("legal")};
const QStringList kSubTables = {QStringLiteral("app"), QStringLiteral("support"),
                                QStringLiteral("store"), QStringLiteral("assets"),
                                QStringLiteral("legal")};
const QStringList kPaletteNames = {QStringLiteral("current"), QStringLiteral("midnight"),
                                   QStringLiteral("graphite")};
// The colours a pack may replace per theme. The failure text in overrides names the same nine, so
// the two change together.
const QStringList kOverridable = {
    QStringLiteral("bg"),      QStringLiteral("surface"), QStringLiteral("raised"),
    QStringLiteral("overlay"), QStringLiteral("divider"), QStringLiteral("border-strong"),
    QStringLiteral("text"),    QStringLiteral("text-2"),  QStringLiteral("text-dis")};
// These and the accent names below are absent from kOverridable and would be refused anyway; the
// separate lists let overrides say why.
const QStringList kTradingColours = {
    QStringLiteral("buy"),        QStringLiteral("sell"),       QStringLiteral("warning"),
    QStringLiteral("buy-solid"),  QStringLiteral("sell-solid"), QStringLiteral("buy-solid-press"),
    QStringLiteral("sell-solid-press"), QStringLiteral("on-solid")};
const QStringList kAccentColours = {QStringLiteral("accent"), QStringLiteral("accent-text"),
                                    QStringLiteral("on-accent")};

constexpr int kMaxLinkLength = 2048;
constexpr int kShownWhole = 200;
constexpr int kShownPrefix = 80;

// Being noreturn, it lets a caller such as colour go on without a return or an else: the code
// below the check runs only when the check passed.
[[noreturn]] void fail(const QString& message) { throw BrandPackFormatError(message); }

QString keyText(const toml::key& key) { return QString::fromUtf8(key.str().data(), qsizetype(key.str().size())); }

// A table's entries in the order the file wrote them: toml++ keeps tables
// sorted, but remembers where each key stood.
std::vector<std::pair<const toml::key*, const toml::node*>> inFileOrder(const toml::table& table) {
  // The entries point into the table, so the table has to outlive the vector and stay unchanged
  // while it is walked.
  std::vector<std::pair<const toml::key*, const toml::node*>> entries;
  for (auto&& [key, node] : table) entries.emplace_back(&key, &node);
  auto position = [](const std::pair<const toml::key*, const toml::node*>& e) {
    const toml::source_position p =
        e.first->source().begin.line != 0 ? e.first->source().begin : e.second->source().begin;
    return std::pair<uint32_t, uint32_t>(p.line, p.column);
  };
  // Callers stop at the first bad entry, so this order makes the reported one the earliest in the
  // file. Pairs compare by line, then column: (3, 1) comes before (3, 9) and (4, 1).
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const auto& a, const auto& b) { return position(a) < position(b); });
  return entries;
}

// A value as text: a string as it is, anything else as TOML writes it.
QString textForm(const toml::node& node) {
  if (const auto* s = node.as_string()) return QString::fromStdString(s->get());
  std::ostringstream out;
  node.visit([&](auto&& n) { out << n; });
  return QString::fromStdString(out.str());
}

// The text under `name`, or none when absent; a value of another kind fails.
std::optional<QString> optionalText(const toml::table& table, std::string_view key,
                                    const QString& name) {
  // key is looked up in this table alone, while name is the dotted form for the message, such as
  // email and support.email.
  const toml::node* node = table.get(key);
  if (!node) return std::nullopt;
  const auto* s = node->as_string();
  if (!s) throw BrandPackTypeError(QStringLiteral("brand pack field \"%1\" is not a string").arg(name));
  return QString::fromStdString(s->get());
}

// Absent and empty both come back as an empty text. A caller that must tell them apart uses
// optionalText, as parse does for id.
QString text(const toml::table& table, std::string_view key, const QString& name) {
  return optionalText(table, key, name).value_or(QString());
}

const toml::table& tableOrEmpty(const toml::table& root, std::string_view key) {
  // Static because a reference to it is returned and must stay valid afterwards. An absent table
  // then reads as one whose fields are all absent, so parse needs no extra branch.
  static const toml::table empty;
  const toml::node* node = root.get(key);
  if (node && node->is_table()) return *node->as_table();
  return empty;
}

QRgb colour(const QString& name, const QString& value) {
  // A match guarantees hex pairs at the positions read below, so toInt needs no ok flag. For
  // #1A2B3C the pairs give 26, 43 and 60, and qRgb adds an alpha of 255.
  static const QRegularExpression pattern(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
  if (!pattern.match(value).hasMatch()) {
    fail(QStringLiteral("brand pack field \"%1\" must be #RRGGBB, got \"%2\"").arg(name, value));
  }
  return qRgb(value.mid(1, 2).toInt(nullptr, 16), value.mid(3, 2).toInt(nullptr, 16),
              value.mid(5, 2).toInt(nullptr, 16));
}

bool isHexDigit(QChar c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The first problem of a link text, or empty when it has none.
QString linkProblem(const QString& value) {
  if (value.size() > kMaxLinkLength) {
    return QStringLiteral("it is %1 characters; the most is %2").arg(value.size()).arg(kMaxLinkLength);
  }
  // After this loop the text is known to be printable ASCII, so the host split and the patterns
  // further down meet no other characters.
  for (const QChar c : value) {
    if (c.unicode() < 0x21 || c.unicode() > 0x7E) {
      return QStringLiteral(
          "it has a character that is not printable ASCII (a space, a control or invisible "
          "character, or a non-ASCII letter)");
    }
  }
  // Many URL parsers read a backslash as a slash and would end the host at another place than the
  // split below does.
  if (value.contains(QLatin1Char('\\'))) return QStringLiteral("it has a backslash");
  if (value.size() < 8 || value.left(8).toLower() != QLatin1String("https://")) {
    return QStringLiteral("it must start with https://");
  }
  QString authority = value.mid(8);
  // The authority ends at the first slash, question mark or hash. From host:8443/a?b only
  // host:8443 is left, so an @ or a % further on does not trip the host checks.
  const qsizetype end = authority.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
  if (end >= 0) authority.truncate(end);
  if (authority.contains(QLatin1Char('@'))) return QStringLiteral("it has user-info before the host (name@host)");
  if (authority.contains(QLatin1Char('%'))) return QStringLiteral("the host has a % in it");
  if (authority.contains(QLatin1Char('[')) || authority.contains(QLatin1Char(']'))) {
    return QStringLiteral("the host is an IP address in brackets; a host name is needed");
  }
  // Group 1 is the host and group 2 the digits of an optional port. A colon with no digits after
  // it fails the match.
  static const QRegularExpression hostPort(QStringLiteral("^([A-Za-z0-9.-]+)(?::([0-9]{1,5}))?$"));
  const auto match = hostPort.match(authority);
  if (!match.hasMatch()) {
    return QStringLiteral(
        "the host or the port is not valid (a host is letters, digits, dots and hyphens; a port is "
        "digits)");
  }
  if (match.hasCaptured(2)) {
    const int port = match.captured(2).toInt();
    // Five digits reach 99999 and also allow 0, so the pattern alone does not bound the port.
    if (port < 1 || port > 65535) return QStringLiteral("the port must be 1 to 65535");
  }
  // One part has 1 to 63 characters, since 1 + 61 + 1 is the longest form, and a hyphen may stand
  // neither first nor last.
  static const QRegularExpression label(
      QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
  // split keeps empty parts, so two dots in a row or a dot at the end yield a part that fails the
  // label pattern.
  const QStringList parts = match.captured(1).split(QLatin1Char('.'));
  for (const QString& part : parts) {
    if (!label.match(part).hasMatch()) return QStringLiteral("the host has an empty or invalid part between dots");
  }
  static const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
  if (!parts.last().contains(letter)) {
    return QStringLiteral(
        "the last part of the host has no letter, so it is a number or an IP address; a host "
        "name is needed");
  }
  // The host has no % at this point, so this concerns what follows it. %2F passes; a text ending
  // in %2 fails on the length test, which also keeps both reads inside the string.
  for (qsizetype i = 0; i < value.size(); ++i) {
    if (value[i] != u'%') continue;
    if (i + 2 >= value.size() || !isHexDigit(value[i + 1]) || !isHexDigit(value[i + 2])) {
      return QStringLiteral("it has a % that is not followed by two hex digits");
    }
  }
  return {};
}

// A text of 3000 characters appears as its first 80 followed by the count; a value of another kind
// is shown whole in its TOML form.
QString shownValue(const QString& value, bool isText) {
  if (!isText || value.size() <= kShownWhole) return QLatin1Char('"') + value + QLatin1Char('"');
  return QStringLiteral("\"%1...\" (%2 characters)")
      .arg(value.left(kShownPrefix), QString::number(value.size()));
}

// The link under `key`, empty when absent or empty.
QString link(const toml::table& table, std::string_view key, const QString& name) {
  const toml::node* node = table.get(key);
  if (!node) return {};
  const bool isText = node->is_string();
  const QString value = textForm(*node);
  // An empty string counts as not set, just like an absent key; parse relies on this when it
  // compares the two legal links.
  if (isText && value.isEmpty()) return {};
  const QString problem = isText ? linkProblem(value) : QStringLiteral("it is not a string");
  if (!problem.isEmpty()) {
    fail(QStringLiteral("brand pack field \"%1\" must be one https link with a host, got %2: %3")
             .arg(name, shownValue(value, isText), problem));
  }
  return value;
}

QList<std::pair<QString, QRgb>> overrides(const toml::table& colours, const QString& theme) {
  QList<std::pair<QString, QRgb>> result;
  const toml::node* node = colours.get(theme.toStdString());
  if (!node) return result;
  if (!node->is_table()) fail(QStringLiteral("brand pack field \"palette_colors.%1\" must be a table").arg(theme));
  for (const auto& [key, value] : inFileOrder(*node->as_table())) {
    const QString k = keyText(*key);
    const QString name = QStringLiteral("palette_colors.%1.%2").arg(theme, k);
    // Three refusals with their own reason come before the general one. TOML forbids a repeated
    // key, so a name appears at most once in the result.
    if (kTradingColours.contains(k)) {
      fail(QStringLiteral("brand pack field \"%1\" cannot be set: trading colours come from the named palette").arg(name));
    }
    if (kAccentColours.contains(k)) {
      fail(QStringLiteral("brand pack field \"%1\" cannot be set: derived from accent_color").arg(name));
    }
    if (k == QLatin1String("scrim")) {
      fail(QStringLiteral("brand pack field \"%1\" cannot be set: fixed per theme").arg(name));
    }
    if (!kOverridable.contains(k)) {
      fail(QStringLiteral("brand pack field \"%1\" is not a palette colour; use one of bg, surface, "
                          "raised, overlay, divider, border-strong, text, text-2, text-dis")
               .arg(name));
    }
    // A value that is not a string arrives in its TOML form, which does not begin with #, so
    // colour refuses it with its usual message.
    result.append({k, colour(name, textForm(*value))});
  }
  return result;
}

BrandPalette readPalette(const toml::table& root) {
  BrandPalette result;
  if (const toml::node* node = root.get("palette")) {
    const QString name = textForm(*node);
    if (!node->is_string() || !kPaletteNames.contains(name)) {
      fail(QStringLiteral("brand pack field \"palette\" must be one of \"current\", \"midnight\", "
                          "\"graphite\", got \"%1\"")
               .arg(name));
    }
    result.name = name;
  }
  const toml::node* coloursNode = root.get("palette_colors");
  if (!coloursNode) return result;
  if (!coloursNode->is_table()) {
    fail(QStringLiteral("brand pack field \"palette_colors\" must hold the tables "
                        "[palette_colors.dark] and [palette_colors.light]"));
  }
  const toml::table& colours = *coloursNode->as_table();
  // Theme names are checked before any colour is read, so a misspelt theme is reported instead of
  // being passed over by the two lookups below.
  for (const auto& [key, value] : inFileOrder(colours)) {
    const QString k = keyText(*key);
    if (k != QLatin1String("dark") && k != QLatin1String("light")) {
      fail(QStringLiteral("brand pack table \"palette_colors.%1\" is not a theme: use "
                          "[palette_colors.dark] and [palette_colors.light]")
               .arg(k));
    }
  }
  result.darkOverrides = overrides(colours, QStringLiteral("dark"));
  result.lightOverrides = overrides(colours, QStringLiteral("light"));
  return result;
}

}  // namespace

BrandPack BrandPack::parse(const QString& source) {
  // The parser reads through a string_view, which does not own its bytes, so this array has to
  // live until the parse has returned.
  const QByteArray utf8 = source.toUtf8();
  toml::table root;
  try {
    root = toml::parse(std::string_view(utf8.constData(), size_t(utf8.size())));
  } catch (const toml::parse_error& e) {
    // The parser's own description may quote the text; keep the position only.
    throw BrandPackSyntaxError(int(e.source().begin.line), int(e.source().begin.column));
  }

  // Unknown names are refused before required fields are looked for, so a misspelt accent_color is
  // reported under the name the file uses and not as missing.
  for (const auto& [key, value] : inFileOrder(root)) {
    const QString k = keyText(*key);
    if (!kTopLevelKeys.contains(k)) {
      fail(QStringLiteral("brand pack has an unknown field \"%1\"; the fields are id, display_name, "
                          "accent_color, palette, palette_colors, app, support, store, assets, legal")
               .arg(k));
    }
  }
  // In TOML a key written after a header such as [app] belongs to that table. A palette placed
  // there would otherwise go unnoticed, because readPalette looks at the root only.
  for (const QString& tableName : kSubTables) {
    const toml::node* node = root.get(tableName.toStdString());
    if (!node || !node->is_table()) continue;
    for (const char* misplaced : {"palette", "palette_colors"}) {
      if (node->as_table()->contains(misplaced)) {
        fail(QStringLiteral("brand pack field \"%1\" is under [%2]: it must sit above the first "
                            "table (palette_colors is its own table, [palette_colors.dark])")
                 .arg(QLatin1String(misplaced), tableName));
      }
    }
  }

  const toml::table& app = tableOrEmpty(root, "app");
  const toml::table& support = tableOrEmpty(root, "support");
  const toml::table& store = tableOrEmpty(root, "store");
  const toml::table& assets = tableOrEmpty(root, "assets");
  const toml::table& legal = tableOrEmpty(root, "legal");

  BrandPack pack;
  pack.displayName = text(root, "display_name", QStringLiteral("display_name"));
  if (pack.displayName.isEmpty()) fail(QStringLiteral("brand pack missing required field \"display_name\""));
  const QString accent = text(root, "accent_color", QStringLiteral("accent_color"));
  if (accent.isEmpty()) fail(QStringLiteral("brand pack missing required field \"accent_color\""));

  pack.privacyUrl = link(legal, "privacy_url", QStringLiteral("legal.privacy_url"));
  pack.termsUrl = link(legal, "terms_url", QStringLiteral("legal.terms_url"));
  // True when exactly one of the two links is set. With only privacy_url set, the message says
  // that terms_url is the one lacking.
  if (pack.privacyUrl.isEmpty() != pack.termsUrl.isEmpty()) {
    const bool privacy = !pack.privacyUrl.isEmpty();
    fail(QStringLiteral("brand pack [legal] sets %1 but not %2: set privacy_url and terms_url "
                        "together or neither")
             .arg(privacy ? QStringLiteral("privacy_url") : QStringLiteral("terms_url"),
                  privacy ? QStringLiteral("terms_url") : QStringLiteral("privacy_url")));
  }

  // Only an absent id takes the build's own; an id written as an empty string stays empty.
  pack.id = optionalText(root, "id", QStringLiteral("id")).value_or(QString::fromUtf8(build::kBrandId));
  pack.accentColor = colour(QStringLiteral("accent_color"), accent);

  pack.supportEmail = text(support, "email", QStringLiteral("support.email"));
  pack.supportPhone = text(support, "phone", QStringLiteral("support.phone"));
  pack.supportWebsite = text(support, "website", QStringLiteral("support.website"));
  pack.iosAppId = text(store, "ios_app_id", QStringLiteral("store.ios_app_id"));
  pack.androidPackageId = text(store, "android_package_id", QStringLiteral("store.android_package_id"));
  pack.logo = text(assets, "logo", QStringLiteral("assets.logo"));
  (void)text(assets, "icon", QStringLiteral("assets.icon"));

  pack.downloadUrl = link(app, "download_url", QStringLiteral("app.download_url"));
  pack.palette = readPalette(root);
  return pack;
}

// asset is taken by value because a coroutine keeps a reference parameter as a mere reference,
// which could outlive the caller's string. Exceptions from here and from parse reach whoever
// awaits the task.
QCoro::Task<BrandPack> BrandPack::load(QString asset) {
  QFile file(asset);
  if (!file.open(QIODevice::ReadOnly)) {
    throw BrandPackMissing(QStringLiteral("brand pack could not be read: %1 (%2)").arg(asset, file.errorString()));
  }
  const QByteArray bytes = file.readAll();
  // fromUtf8 puts U+FFFD in place of invalid bytes instead of failing, so parse works on the
  // replaced text.
  co_return parse(QString::fromUtf8(bytes));
}

}  // namespace qk
