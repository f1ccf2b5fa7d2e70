// Runs the catalogue generator on small language files: a complete pair
// generates, and every kind of gap stops it with a line naming the gap.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The generator skips the "#" line and splits the rest on white space, so this is the list AD, AE,
// ZW. The countries in both language files below must match it exactly.
const char* kCodes = "# codes\nAD AE\nZW\n";

// Covers a plain text, one with a string and an integer argument, an empty text, which is allowed,
// and doubled braces, which stand for literal ones. The gap cases edit this by exact substring, so
// a change of wording or spacing here must be carried over to them. [countries] comes last, so a
// line appended without its own table header would land in that table.
const char* kEnglish = R"([texts]
hello = "Hello"
greet = "Hi {name}, you have {count:int} new"
empty = ""
braces = "{{literal}}"

[countries]
AD = "Andorra"
AE = "United Arab Emirates"
ZW = "Zimbabwe"
)";

// Has the same keys, argument names and argument types as the English file; that agreement is what
// makes the pair complete.
const char* kChinese = R"([texts]
hello = "你好"
greet = "{name}，你有 {count:int} 則新訊息"
empty = ""
braces = "{{literal}}"

[countries]
AD = "安道爾"
AE = "阿拉伯聯合酋長國"
ZW = "津巴布韋"
)";

// A header or source that was not written stays an empty string, which the failure cases rely on.
struct GeneratorRun {
  int exitCode = -1;
  QString err;
  QString header;
  QString source;
};

QString replaced(QString text, const char* from, const char* to) {
  const QString f = QString::fromUtf8(from);
  // Without this check a pattern that no longer matches would leave the file complete, and the
  // case would fail later with no hint of the cause.
  EXPECT_TRUE(text.contains(f)) << from;
  return text.replace(f, QString::fromUtf8(to));
}

GeneratorRun generate(const QString& en, const QString& zh, const QString& codes = QString::fromUtf8(kCodes)) {
  // The directory and its files are removed when this function returns, so the outputs are read
  // into the result before that.
  QTemporaryDir dir;
  EXPECT_TRUE(dir.isValid());
  // Returns the path, so that a call can stand directly in the argument list. The file is flushed
  // and closed as f goes out of scope, which is before the process starts, because the arguments
  // are evaluated first.
  auto write = [&](const char* name, const QString& text) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    return f.fileName();
  };
  QProcess p;
  p.start(QStringLiteral(QK_PYTHON3),
          {QStringLiteral(QK_L10N_GENERATOR), "--en", write("en.toml", en), "--zh-hant",
           write("zh_Hant.toml", zh), "--country-codes", write("codes.txt", codes), "--header",
           dir.filePath("out.h"), "--source", dir.filePath("out.cpp")});
  EXPECT_TRUE(p.waitForFinished(30000));
  GeneratorRun run;
  // An exit code means something only after a normal exit. A crash becomes -1, which matches
  // neither the 0 nor the 1 the tests expect.
  run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  run.err = QString::fromUtf8(p.readAllStandardError());
  QFile h(dir.filePath("out.h"));
  // Failing to open an output is no error here: a run that stops on a gap is expected to leave
  // none.
  if (h.open(QIODevice::ReadOnly)) run.header = QString::fromUtf8(h.readAll());
  QFile s(dir.filePath("out.cpp"));
  if (s.open(QIODevice::ReadOnly)) run.source = QString::fromUtf8(s.readAll());
  return run;
}

const QString en = QString::fromUtf8(kEnglish);
const QString zh = QString::fromUtf8(kChinese);

TEST(L10nGenerator, CompleteFilesGenerateTypedAccessors) {
  const GeneratorRun run = generate(en, zh);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
  EXPECT_TRUE(run.header.contains("virtual QString hello() const = 0;"));
  // "{name}" becomes a string reference and "{count:int}" a qint64, in the order they stand in the
  // English text.
  EXPECT_TRUE(run.header.contains(
      "virtual QString greet(const QString& name, qint64 count) const = 0;"));
  EXPECT_TRUE(run.header.contains("class AppLocalizationsZhHant final : public AppLocalizationsZh"));
  EXPECT_TRUE(run.source.contains("QString::number(count)"));
  EXPECT_TRUE(run.source.contains(R"({u"ZW", u"\u6d25\u5df4\u5e03\u97cb"})"));
  // "{{literal}}" loses one brace on each side and is not taken for an argument.
  EXPECT_TRUE(run.source.contains(R"(QStringLiteral(u"{literal}"))"));
}

TEST(L10nGenerator, GapsInEitherLanguageStopTheBuild) {
  struct Case {
    const char* name;
    QString en;
    QString zh;
    QString codes;
    // A part of the expected error output, not the whole of it; a case may produce further lines.
    const char* message;
  };
  const QString codes = QString::fromUtf8(kCodes);
  // Each row starts from the complete pair and spoils one thing, so the message can be traced to
  // that change. Renaming {name} to {nom} in the Chinese, for instance, leaves English without
  // "nom". "AE AD ZW" holds the right codes, so the order alone is at fault.
  const Case cases[] = {
      {"key missing in Chinese", en, replaced(zh, "hello = \"你好\"\n", ""), codes,
       "text 'hello' is missing in Traditional Chinese"},
      {"key missing in English", replaced(en, "empty = \"\"\n", ""), zh, codes,
       "text 'empty' is missing in English"},
      {"argument missing in Chinese", en, replaced(zh, "{name}，", ""), codes,
       "text 'greet': argument 'name' is missing in Traditional Chinese"},
      {"argument missing in English", replaced(en, "Hi {name}, ", "Hi, "), zh, codes,
       "text 'greet': argument 'name' is missing in English"},
      {"argument renamed", en, replaced(zh, "{name}", "{nom}"), codes,
       "text 'greet': argument 'nom' is missing in English"},
      {"argument types differ", en, replaced(zh, "{count:int}", "{count}"), codes,
       "text 'greet': argument 'count' is 'int' in English"},
      {"unknown argument type", replaced(en, "{count:int}", "{count:float}"), zh, codes,
       "unknown argument type 'float'"},
      {"unclosed placeholder", en, replaced(zh, "{name}", "{name"), codes, "unclosed '{'"},
      {"stray closing brace", replaced(en, "Hello", "Hello}"), zh, codes, "unmatched '}'"},
      {"country missing in Chinese", en, replaced(zh, "AE = \"阿拉伯聯合酋長國\"\n", ""), codes,
       "country 'AE' is missing in Traditional Chinese"},
      {"country missing in English", replaced(en, "ZW = \"Zimbabwe\"\n", ""), zh, codes,
       "country 'ZW' is missing in English"},
      {"country not in the code list", replaced(en, "[countries]\n", "[countries]\nXK = \"Kosovo\"\n"),
       zh, codes, "country 'XK' in English"},
      {"empty country name", replaced(en, "\"Andorra\"", "\"\""), zh, codes,
       "country 'AD': name must be a non-empty string"},
      {"code list out of order", en, zh, "AE AD ZW", "codes must be unique and in alphabetical order"},
      {"bad code", en, zh, "AD AE ZW usa", "'usa' is not an upper-case two-letter code"},
      {"key not an identifier", replaced(en, "hello =", "\"hello-there\" ="), zh, codes,
       "text 'hello-there': key must be a lowerCamelCase identifier"},
      {"reserved key", replaced(en, "hello =", "countryName ="), zh, codes,
       "text 'countryName': key must be a lowerCamelCase identifier"},
      {"not a string", replaced(en, "\"Hello\"", "5"), zh, codes, "text 'hello': value must be a string"},
      {"unknown table", en + "\n[extra]\nx = \"y\"\n", zh, codes, "unknown table [extra]"},
      {"not TOML", en, zh + "\nthis is not toml\n", codes, "zh_Hant.toml"},
  };
  for (const Case& c : cases) {
    const GeneratorRun run = generate(c.en, c.zh, c.codes);
    EXPECT_EQ(run.exitCode, 1) << c.name;
    EXPECT_TRUE(run.err.contains("l10n: ERROR: ")) << c.name << ": " << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message)))
        << c.name << ": " << run.err.toStdString();
    // Needed beside the exit code, because Python also exits with 1 on an uncaught exception. The
    // generator has to report the gap itself.
    EXPECT_FALSE(run.err.contains("Traceback")) << c.name << ": " << run.err.toStdString();
    // Nothing may be generated from incomplete files, or a build could pick up a half-valid
    // header.
    EXPECT_TRUE(run.header.isEmpty()) << c.name;
  }
}

TEST(L10nGenerator, ReportsEveryGapAtOnce) {
  // The two gaps lie in different tables, so a generator that stopped at the first one would miss
  // the other.
  const GeneratorRun run = generate(en, replaced(replaced(zh, "hello = \"你好\"\n", ""), "ZW = \"津巴布韋\"\n", ""));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.contains("text 'hello' is missing")) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("country 'ZW' is missing")) << run.err.toStdString();
}

// An area's texts may sit in their own sub-table after [countries]; they are
// texts like the others, and a key given twice stops the build.
TEST(L10nGenerator, AreaSubTablesAddTextsAndAKeyGivenTwiceStops) {
  // The text opens its own table because it is appended behind [countries]; without that header
  // chartOk would be read as a country.
  const QString area = QString::fromUtf8("\n[texts.chart]\nchartOk = \"OK\"\n");
  const QString areaZh = QString::fromUtf8("\n[texts.chart]\nchartOk = \"確定\"\n");
  GeneratorRun run = generate(QString::fromUtf8(kEnglish) + area, QString::fromUtf8(kChinese) + areaZh);
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.header.contains("virtual QString chartOk() const = 0;"));
  // The area name groups keys in the file and does not show up as an accessor.
  EXPECT_FALSE(run.header.contains("chart()"));
  // To TOML these are two different keys, one in [texts] and one in [texts.chart], so parsing
  // succeeds and the generator must notice the clash itself.
  const QString twice = QString::fromUtf8("\n[texts.chart]\nhello = \"Hello again\"\n");
  run = generate(QString::fromUtf8(kEnglish) + twice, QString::fromUtf8(kChinese));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.contains("text 'hello' is given twice")) << run.err.toStdString();
}

}  // namespace
