// Compares the compiled wire schema with the documented tables: every
// message, field number, type, repeated flag, enum member and envelope
// body. Stored envelopes (order outbox, quote cache) depend on these.

#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "core/proto/wire_schema_table.h"
#include "qk/v0/envelope.pb.h"

namespace qk {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::EnumDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;

// package() walks just these files, so a .proto missing from this list is left out of the counts
// and out of the compiled set of names.
const char* const kFileNames[] = {"qk/v0/account.proto", "qk/v0/envelope.proto",
                                  "qk/v0/market.proto",  "qk/v0/money.proto",
                                  "qk/v0/session.proto", "qk/v0/trading.proto"};

// Gives nullptr when the pool has no file of that name; package() reports that and goes on with
// the next one.
const FileDescriptor* file(const char* name) {
  // Linking the envelope pulls in every file of the package.
  (void)v0::ServerMessage::descriptor();
  return DescriptorPool::generated_pool()->FindFileByName(name);
}

// "qk.v0.HistoryRequest.Kind" -> "HistoryRequest_Kind".
std::string tableName(const std::string& fullName) {
  // Cuts the first six characters without checking them, so it only suits full names from the
  // qk.v0 package; a name shorter than the prefix would make substr throw.
  std::string s = fullName.substr(std::string("qk.v0.").size());
  for (char& c : s) {
    if (c == '.') c = '_';
  }
  return s;
}

// Walks depth first, adding a message before the types nested in it. A map field would add its
// generated entry type here as one more message and so change the expected total.
void collect(const Descriptor* d, std::vector<const Descriptor*>& messages,
             std::vector<const EnumDescriptor*>& enums) {
  messages.push_back(d);
  for (int i = 0; i < d->enum_type_count(); ++i) enums.push_back(d->enum_type(i));
  for (int i = 0; i < d->nested_type_count(); ++i) collect(d->nested_type(i), messages, enums);
}

// The pointers are borrowed from the generated pool, which lives as long as the process, so a
// Package can be copied and kept without owning anything.
struct Package {
  std::vector<const Descriptor*> messages;
  std::vector<const EnumDescriptor*> enums;
};

// Uses EXPECT and not ASSERT because a function that returns a value cannot contain ASSERT. The
// null check below therefore has to skip the file itself.
Package package() {
  Package p;
  for (const char* name : kFileNames) {
    const FileDescriptor* f = file(name);
    EXPECT_NE(f, nullptr) << name;
    if (!f) continue;
    EXPECT_EQ(f->package(), "qk.v0") << name;
    EXPECT_EQ(f->syntax(), FileDescriptor::SYNTAX_PROTO3) << name;
    for (int i = 0; i < f->message_type_count(); ++i)
      collect(f->message_type(i), p.messages, p.enums);
    // Only file-level enums are added here; collect() has already taken those declared inside
    // messages.
    for (int i = 0; i < f->enum_type_count(); ++i) p.enums.push_back(f->enum_type(i));
  }
  return p;
}

// The type word of a field as the tables write it.
std::string typeWord(const FieldDescriptor* f) {
  // Named types must be tried first: for such fields type_name() gives only the word "message" or
  // "enum". Scalars fall through and give their own word, such as "uint64".
  if (f->message_type()) return tableName(f->message_type()->full_name());
  if (f->enum_type()) return tableName(f->enum_type()->full_name());
  return f->type_name();
}

TEST(WireSchema, PackageHolds97MessagesTwoEnvelopesAnd16Enums) {
  const Package p = package();
  EXPECT_EQ(p.messages.size(), 97u + 2u);
  EXPECT_EQ(p.enums.size(), 16u);

  std::set<std::string> documented;
  // The table has a row per field and the set folds them into one name per message. A message
  // without fields still counts, because it has a single row with a null field.
  for (const auto& row : wire_schema::kFields) documented.insert(row.message);
  EXPECT_EQ(documented.size(), 97u);
  std::set<std::string> compiled;
  for (const Descriptor* d : p.messages) compiled.insert(tableName(d->full_name()));
  documented.insert("ClientMessage");
  documented.insert("ServerMessage");
  EXPECT_EQ(compiled, documented);
}

TEST(WireSchema, MessagesLiveInTheirFiles) {
  for (const auto& row : wire_schema::kFiles) {
    for (std::string_view m : row.messages) {
      const Descriptor* d =
          DescriptorPool::generated_pool()->FindMessageTypeByName("qk.v0." + std::string(m));
      // ASSERT ends the whole test at the first unknown name, since the next line dereferences the
      // descriptor.
      ASSERT_NE(d, nullptr) << m;
      EXPECT_EQ(d->file()->name(), row.file) << m;
    }
  }
  EXPECT_EQ(v0::ClientMessage::descriptor()->file()->name(), "qk/v0/envelope.proto");
  EXPECT_EQ(v0::ServerMessage::descriptor()->file()->name(), "qk/v0/envelope.proto");
}

TEST(WireSchema, EveryFieldMatchesItsTableRow) {
  std::map<std::string, int> rowsPerMessage;
  for (const auto& row : wire_schema::kFields) {
    // A null field name must not reach the string concatenation, so rows of empty messages are
    // traced as "(none)".
    SCOPED_TRACE(std::string(row.message) + "." + (row.field ? row.field : "(none)"));
    const Descriptor* d = DescriptorPool::generated_pool()->FindMessageTypeByName(
        std::string("qk.v0.") + row.message);
    ASSERT_NE(d, nullptr);
    // Such a row says the message is empty. It is not counted in rowsPerMessage, so the closing
    // loop skips the message and this check alone covers it.
    if (!row.field) {
      EXPECT_EQ(d->field_count(), 0);
      continue;
    }
    ++rowsPerMessage[row.message];
    // Looking up by number and then comparing the name catches a renumbered field as well as a
    // renamed one; the number is what stored bytes carry.
    const FieldDescriptor* f = d->FindFieldByNumber(row.number);
    ASSERT_NE(f, nullptr);
    // The tables use JSON names, which protobuf derives by default in lower camel case:
    // contract_size becomes contractSize.
    EXPECT_EQ(f->json_name(), row.field);
    EXPECT_EQ(f->is_repeated(), row.repeated);
    EXPECT_EQ(typeWord(f), row.type);
    // A proto3 optional field sits in a synthetic oneof, which containing_oneof() would report.
    // The real_ variant ignores it, so optional fields pass here and true oneof members do not.
    EXPECT_FALSE(f->real_containing_oneof());
    // proto3 packs repeated scalars; the gateway writes them packed.
    if (f->is_repeated() && f->is_packable()) EXPECT_TRUE(f->is_packed());
  }
  // No field beyond the documented ones.
  for (const auto& [message, rows] : rowsPerMessage) {
    // The rows above were each found by number, so equal totals leave no room for an undocumented
    // field, provided the table does not repeat a number.
    const Descriptor* d =
        DescriptorPool::generated_pool()->FindMessageTypeByName("qk.v0." + message);
    EXPECT_EQ(d->field_count(), rows) << message;
  }
}

// A plain proto3 scalar cannot tell "not set" from zero or empty; the optional keyword adds that
// distinction. Comparing whole sets fails both for a lost keyword and for a new one.
TEST(WireSchema, OnlyScalarsWhosePresenceMattersAreOptional) {
  const std::set<std::string> expected = {
      "AccountUpdate.marginWarningCallLevelPct",
      "AccountSettings.locale",
      "AccountSettings.theme",
      "AccountSettings.orderStyleDesktop",
      "AccountSettings.orderStylePhone",
      "AccountSettings.oneClickConsentUs",
      "AccountSettings.confirmAboveVolume",
  };
  std::set<std::string> optional;
  // The loop binds to a member of the temporary Package, which keeps the whole temporary alive
  // until the loop ends.
  for (const Descriptor* d : package().messages) {
    for (int i = 0; i < d->field_count(); ++i) {
      const FieldDescriptor* f = d->field(i);
      if (f->has_optional_keyword()) optional.insert(d->name() + "." + f->json_name());
    }
  }
  EXPECT_EQ(optional, expected);
}

TEST(WireSchema, EnumMembersAndNumbers) {
  std::map<std::string, const EnumDescriptor*> byName;
  for (const EnumDescriptor* e : package().enums) byName[tableName(e->full_name())] = e;

  std::map<std::string, int> rowsPerEnum;
  for (const auto& row : wire_schema::kEnums) {
    SCOPED_TRACE(std::string(row.enumName) + "." + row.member);
    // Checked before operator[] below, which would otherwise insert a null descriptor for an
    // unknown name.
    ASSERT_TRUE(byName.count(row.enumName));
    const EnumDescriptor* e = byName[row.enumName];
    const auto* v = e->FindValueByNumber(row.number);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->name(), row.member);
    ++rowsPerEnum[row.enumName];
  }
  // Together with the 16 compiled enums counted in the first test, this shows that no enum is left
  // without rows.
  EXPECT_EQ(rowsPerEnum.size(), 16u);
  for (const auto& [name, rows] : rowsPerEnum) EXPECT_EQ(byName[name]->value_count(), rows) << name;

  // Nested where documented.
  EXPECT_EQ(v0::HistoryRequest_Kind_descriptor()->containing_type(),
            v0::HistoryRequest::descriptor());
  EXPECT_EQ(v0::AlertSet_Condition_descriptor()->containing_type(), v0::AlertSet::descriptor());
  // Gaps the tables leave on purpose.
  EXPECT_EQ(v0::ErrorCode_descriptor()->FindValueByNumber(13), nullptr);
  EXPECT_EQ(v0::RejectCode_descriptor()->FindValueByNumber(23), nullptr);
  EXPECT_EQ(v0::RejectCode_descriptor()->FindValueByNumber(25), nullptr);
  // value(0) goes by declaration order; proto3 requires the first declared member to be zero.
  EXPECT_EQ(v0::RejectCode_descriptor()->value(0)->name(), "REJECT_CODE_NONE");
}

TEST(WireSchema, EnvelopeBodiesMatchTheirTables) {
  std::map<std::string, int> rowsPerEnvelope;
  for (const auto& row : wire_schema::kBodies) {
    SCOPED_TRACE(std::string(row.envelope) + "." + row.field);
    const Descriptor* d = DescriptorPool::generated_pool()->FindMessageTypeByName(
        std::string("qk.v0.") + row.envelope);
    ASSERT_NE(d, nullptr);
    const FieldDescriptor* f = d->FindFieldByNumber(row.number);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->json_name(), row.field);
    EXPECT_EQ(f->type(), FieldDescriptor::TYPE_MESSAGE);
    // message_type() is null for a field that is not a message, so the test must stop here before
    // reading its name.
    ASSERT_NE(f->message_type(), nullptr);
    EXPECT_EQ(f->message_type()->name(), row.message);
    ASSERT_NE(f->real_containing_oneof(), nullptr);
    EXPECT_EQ(f->real_containing_oneof()->name(), "body");
    ++rowsPerEnvelope[row.envelope];
  }
  EXPECT_EQ(rowsPerEnvelope["ClientMessage"], 44);
  EXPECT_EQ(rowsPerEnvelope["ServerMessage"], 39);

  struct Seq {
    const Descriptor* d;
    const char* name;
    int bodies;
  };
  for (const Seq& s : {Seq{v0::ClientMessage::descriptor(), "clientSeq", 44},
                       Seq{v0::ServerMessage::descriptor(), "seq", 39}}) {
    SCOPED_TRACE(s.d->name());
    // The sequence field is the one field outside the body: 44 + 1 = 45 for the client envelope,
    // 39 + 1 = 40 for the server.
    EXPECT_EQ(s.d->field_count(), s.bodies + 1);
    // This count includes synthetic oneofs, so an optional field added to an envelope would raise
    // it above 1.
    EXPECT_EQ(s.d->oneof_decl_count(), 1);
    EXPECT_EQ(s.d->oneof_decl(0)->field_count(), s.bodies);
    const FieldDescriptor* seq = s.d->FindFieldByNumber(1);
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(seq->json_name(), s.name);
    EXPECT_EQ(seq->type(), FieldDescriptor::TYPE_UINT64);
    // Unlike the check on the bodies, this one also sees synthetic oneofs, so the sequence number
    // may not be optional either.
    EXPECT_EQ(seq->containing_oneof(), nullptr);
  }
}

}  // namespace
}  // namespace qk
