// The one directory of the connection's symbols: every holder of the list
// finds the same one, it serves lookups by name from the list the gateway
// sent, and a new list is indexed once, at the next lookup.
#include <gtest/gtest.h>

#include "core/connection/connection.h"
#include "connection_fixture.h"
#include "core/connection/symbol_directory.h"

namespace qk::test {
namespace {

class SymbolDirectoryTest : public ConnectionFixture {
 protected:
  static v0::ServerMessage listOf(std::initializer_list<std::pair<const char*, uint32_t>> symbols) {
    v0::ServerMessage m;
    for (const auto& [name, digits] : symbols) {
      auto* s = m.mutable_symbol_list()->add_symbols();
      s->set_name(name);
      s->set_digits(digits);
      s->set_description(std::string(name) + " spot");
    }
    return m;
  }
};

TEST_F(SymbolDirectoryTest, ServesTheListByNameAndFollowsANewList) {
  auto& c = connected();
  const SymbolDirectory& dir = c.symbolDirectory();
  EXPECT_EQ(&dir, &SymbolDirectory::of(c.symbols())) << "one directory, kept with the list";
  EXPECT_FALSE(dir.contains(QStringLiteral("EURUSD"))) << "nothing listed yet";

  peer().send(listOf({{"EURUSD", 5}, {"USDJPY", 3}, {"XAUUSD", 2}, {"EURUSD", 4}}));
  ASSERT_TRUE(waitFor([&] { return c.symbols().value()->size() == 4; }));
  const int before = dir.builds();
  struct Case {
    const char* name;
    std::optional<uint32_t> digits;
  };
  for (const Case& k : {Case{"EURUSD", 5u}, Case{"USDJPY", 3u}, Case{"XAUUSD", 2u}, Case{"GBPUSD", std::nullopt},
                        Case{"eurusd", std::nullopt}, Case{"", std::nullopt}}) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(dir.digitsOf(QString::fromLatin1(k.name)), k.digits) << "the first of two equal names wins";
    EXPECT_EQ(dir.contains(QString::fromLatin1(k.name)), k.digits.has_value());
  }
  ASSERT_TRUE(dir.brief(QStringLiteral("USDJPY")));
  EXPECT_EQ(dir.brief(QStringLiteral("USDJPY"))->description(), "USDJPY spot");
  EXPECT_EQ(dir.builds(), before + 1) << "indexed once for all those lookups";

  // A new list from the server: the next lookup sees it, indexed once more.
  peer().send(listOf({{"GBPUSD", 5}}));
  ASSERT_TRUE(waitFor([&] { return c.symbols().value()->size() == 1; }));
  EXPECT_EQ(dir.digitsOf(QStringLiteral("GBPUSD")), 5u);
  EXPECT_FALSE(dir.contains(QStringLiteral("EURUSD")));
  EXPECT_EQ(dir.find(QStringLiteral("GBPUSD")), &c.symbols().value()->front()) << "a brief of the list in force";
  EXPECT_EQ(dir.builds(), before + 2);

  // A list set directly (as the cached list at start is) is followed too.
  c.symbols().set(std::make_shared<const std::vector<v0::SymbolBrief>>());
  EXPECT_FALSE(dir.contains(QStringLiteral("GBPUSD")));
}

}  // namespace
}  // namespace qk::test
