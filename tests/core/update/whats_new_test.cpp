/*
 * Tests how release notes are parsed, chosen by version and language, judged due, and loaded from
 * a file. Parsing drops entries it cannot use and keeps the rest in file order, and textFor()
 * relies on that order for its fallbacks. Loading never fails outwards: a bad file gives empty
 * notes, and the log tells why.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/log.h"
#include "core/update/whats_new.h"
#include "l10n/app_localizations_lookup.h"
#include "support/await_task.h"

namespace qk::test {
namespace {

// Dereferences the result unchecked, so the text must be valid JSON.
WhatsNewTexts parsed(const char* json) { return *WhatsNewTexts::parse(QByteArray(json)); }

TEST(WhatsNewTest, ReadingRulesKeepFileOrder) {
  // Five versions go in and three remain: 1.2.0 has only white space and 1.0.0 is not an object.
  // Inside 1.1.3 the number under "fr" is dropped and the texts are trimmed. Sorted keys would put
  // 0.9.0 and "en" first, so the order shows that the file's own is kept.
  const auto texts = parsed(R"({
    "1.3.0": {"en": "third"},
    "1.1.3": {"zh-Hant": "  中文  ", "en": " notes ", "fr": 5},
    "1.2.0": {"en": "   "},
    "1.0.0": "not an object",
    "0.9.0": {"en": "old"}
  })");
  ASSERT_EQ(texts.entries().size(), 3u);
  EXPECT_EQ(texts.entries()[0].first, "1.3.0");
  EXPECT_EQ(texts.entries()[1].first, "1.1.3");
  EXPECT_EQ(texts.entries()[2].first, "0.9.0");
  const auto& notes = texts.entries()[1].second;
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0], std::make_pair(QString("zh-Hant"), QString("中文")));
  EXPECT_EQ(notes[1], std::make_pair(QString("en"), QString("notes")));
  EXPECT_EQ(texts.textFor("en", "1.1.3"), "notes");
  EXPECT_EQ(texts.textFor("zh-Hant", "1.1.3"), "中文");
  EXPECT_EQ(texts.textFor("de", "1.1.3"), "notes");   // "en" before the first
  EXPECT_EQ(texts.textFor("en", "1.2.0"), std::nullopt);  // white space only: dropped
  EXPECT_EQ(texts.textFor("en", "2.0.0"), std::nullopt);
}

TEST(WhatsNewTest, FirstMatchingVersionAndFallbacks) {
  // The first key that matches 1.1.3 decides alone. It has no "en", so its first text is used, and
  // the later key with an English text is not consulted.
  const auto texts = parsed(R"({"1.1.3+7": {"zh-Hant": "只有中文"}, "1.1.3": {"en": "later key"}})");
  EXPECT_EQ(texts.textFor("en", "1.1.3"), "只有中文");  // suffix matches; first one rule
  // Notes are due only when the stored version is older than the running one and there are notes
  // for it.
  EXPECT_TRUE(whatsNewDue(QStringLiteral("1.1.2"), texts, "1.1.3"));
  EXPECT_FALSE(whatsNewDue(std::nullopt, texts, "1.1.3"));                  // first install
  EXPECT_FALSE(whatsNewDue(QStringLiteral("1.1.3"), texts, "1.1.3"));       // same version
  EXPECT_FALSE(whatsNewDue(QStringLiteral("1.2.0"), texts, "1.1.3"));       // downgrade
  EXPECT_FALSE(whatsNewDue(QStringLiteral("garbage"), texts, "1.1.3"));
  EXPECT_FALSE(whatsNewDue(QStringLiteral("1.1.2"), WhatsNewTexts(), "1.1.3"));
}

TEST(WhatsNewTest, LanguageForTheNotes) {
  EXPECT_EQ(whatsNewLanguage(*lookupAppLocalizations(LocaleId::fromTag(u"zh-Hant"))), "zh-Hant");
  // Simplified Chinese readers get the Traditional Chinese notes too.
  EXPECT_EQ(whatsNewLanguage(*lookupAppLocalizations(LocaleId::fromTag(u"zh-Hans"))), "zh-Hant");
  EXPECT_EQ(whatsNewLanguage(*lookupAppLocalizations(LocaleId::fromTag(u"en-GB"))), "en");
}

TEST(WhatsNewTest, LoadingFailuresGiveEmptyNotes) {
  QTemporaryDir dir;
  LogCapture logs;
  const QString missing = dir.filePath("none.json");
  EXPECT_TRUE(awaitTask(WhatsNewTexts::load(missing)).isEmpty());
  EXPECT_TRUE(logs.containsPrefix("whats new: could not read assets/whats_new.json: "));

  auto write = [&](const char* name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    // The file is flushed and closed as f goes out of scope, so load() finds all the bytes.
    return f.fileName();
  };
  logs.clear();
  EXPECT_TRUE(awaitTask(WhatsNewTexts::load(write("bad.json", "{\"1.1.3\": "))).isEmpty());
  EXPECT_TRUE(logs.containsPrefix("whats new: assets/whats_new.json is not valid JSON: "));

  logs.clear();
  EXPECT_TRUE(awaitTask(WhatsNewTexts::load(write("list.json", "[{\"1.1.3\": {\"en\": \"x\"}}]"))).isEmpty());
  // A list is valid JSON, so it gives empty notes without a log line.
  EXPECT_TRUE(logs.lines().isEmpty());
}

TEST(WhatsNewTest, TheShippedNotesHaveTheRunningVersion) {
  LogCapture logs;
  // Called without a path or a version, so the defaults of load() and textFor() are what is
  // tested.
  const WhatsNewTexts texts = awaitTask(WhatsNewTexts::load());
  EXPECT_TRUE(logs.lines().isEmpty());
  EXPECT_TRUE(texts.textFor("en").has_value());
  EXPECT_TRUE(texts.textFor("zh-Hant").has_value());
}

}  // namespace
}  // namespace qk::test
