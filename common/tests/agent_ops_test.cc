// Checked calls into an agent's operation table, and giving back what the
// agent handed out.
#include "trvcmn/agent_ops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/error_codes.h"

namespace {

using Step = trvcmn::AgentEnumeration::Step;

// A scripted agent: its listing hands out the steps of `script` in order.
struct Fake {
  // One scripted listing step: the code EnumNext returns, and whether it fills in the entry with
  // the fake's handle.
  struct Listed {
    int rc;
    bool with_handle;
  };
  // The vectors hold plain function pointers with no context argument, so the fake keeps its state
  // in statics. Reset clears most of it, but leaves root_location, handle and record alone.
  static inline std::vector<Listed> script;
  static inline size_t next = 0;
  static inline int begin_rc = 0;
  // Counts EnumEnd calls. A call with any cookie other than the 7 that EnumBegin wrote adds 100,
  // so a wrong cookie shows up in every count check.
  static inline int ends = 0;
  static inline int get_rc = 0;
  static inline bool give_record = true;
  static inline bool null_title = false;
  static inline const char* const* fields = nullptr;
  static inline size_t field_count = 0;
  // Counts only FreeDocument calls that give back the fake's own record.
  static inline int frees = 0;
  // Every function passed to SetCancel, in call order, including the null that withdraws the
  // question.
  static inline std::vector<AGENT_CANCELLED_FN> cancel_calls;
  static inline std::string root_location;
  // The buffer sizes GetRootLocation was offered, in call order.
  static inline std::vector<unsigned long> root_sizes;

  static inline OBJECT_HANDLE* handle = nullptr;
  static inline AGENT_DOCUMENT record{};

  static void Reset() {
    script.clear();
    next = 0;
    begin_rc = ends = get_rc = frees = 0;
    give_record = true;
    null_title = false;
    fields = nullptr;
    field_count = 0;
    cancel_calls.clear();
    root_sizes.clear();
  }

  // The cookie is written even when begin_rc is a failure, so ending a listing that failed to
  // begin can still be checked for the right cookie.
  static int EnumBegin(const char*, AGENT_COOKIE* cookie) {
    *cookie = 7;
    return begin_rc;
  }
  static int EnumNext(AGENT_COOKIE, AGENT_DOC_ENTRY* entry) {
    // Running past the script reports that there are no more items, which the listing turns into
    // its end step.
    if (next == script.size()) return static_cast<int>(platform::ERROR_NO_MORE_ITEMS);
    const Listed step = script[next++];
    // Without with_handle the entry is not written at all.
    if (step.with_handle) *entry = AGENT_DOC_ENTRY{handle, 5, 6, "/x"};
    return step.rc;
  }
  static int EnumEnd(AGENT_COOKIE cookie) {
    ends += cookie == 7 ? 1 : 100;
    return 0;
  }
  static int GetDocument(const OBJECT_HANDLE*, AGENT_DOCUMENT** document) {
    // The record is rebuilt on each call, taking fields and field_count from the statics so each
    // case can vary them.
    record = AGENT_DOCUMENT{"t", "s", "a", "/x", "txt", 1, 1, "body", 4, fields, field_count};
    if (null_title) record.title = nullptr;
    *document = give_record ? &record : nullptr;
    return get_rc;
  }
  static void FreeDocument(AGENT_DOCUMENT* document) {
    if (document == &record) ++frees;
  }
  // needed always counts the terminator. For a 300-character location, a 256-byte offer fails and
  // the second call gets 301.
  static int GetRootLocation(const char*, char* buffer, unsigned long size, unsigned long* needed) {
    root_sizes.push_back(size);
    *needed = root_location.size() + 1;
    if (size < *needed) return static_cast<int>(platform::ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(buffer, root_location.c_str(), *needed);
    return 0;
  }
  static void SetCancel(AGENT_CANCELLED_FN cancelled, void*) { cancel_calls.push_back(cancelled); }
  static int Never(void*) { return 0; }

  // SetCancel has no named member and goes into its reserved slot as a void pointer.
  static AGENT_VECTORS Vectors() {
    AGENT_VECTORS v{};
    v.EnumBegin = EnumBegin;
    v.EnumNext = EnumNext;
    v.EnumEnd = EnumEnd;
    v.GetDocument = GetDocument;
    v.FreeDocument = FreeDocument;
    v.GetRootLocation = GetRootLocation;
    v.reserved[AGENT_SLOT_SET_CANCEL] = reinterpret_cast<void*>(SetCancel);
    return v;
  }
};

class AgentOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Fake::Reset();
    // A one-byte handle is handed out by every scripted step that has with_handle.
    handle_ = AllocObjectHandle(1);
    Fake::handle = handle_;
  }
  void TearDown() override { FreeObjectHandle(handle_); }

  // The steps of a whole listing; the failure's code ends it.
  std::vector<std::string> Walk() {
    std::vector<std::string> steps;
    auto listing = trvcmn::AgentOps(vectors_).List(nullptr);
    // A listing that fails to begin yields one step holding its code.
    if (!listing.ok()) return {"begin " + std::to_string(listing.status().code())};
    for (;;) {
      AGENT_DOC_ENTRY entry;
      auto step = listing->Next(&entry);
      if (!step.ok()) {
        steps.push_back("error " + std::to_string(step.status().code()));
        return steps;
      }
      if (step.value() == Step::kEnd) return steps;
      steps.push_back(step.value() == Step::kDocument ? "document" : "unlisted");
    }
  }

  // Each test gets its own copy, so changing a slot affects only that test.
  AGENT_VECTORS vectors_ = Fake::Vectors();
  OBJECT_HANDLE* handle_ = nullptr;
};

TEST_F(AgentOpsTest, ListingStepsAndAnswersThatBreakTheConventions) {
  constexpr int kNoHandle = 0;
  const std::string invalid = "error " + std::to_string(platform::ERROR_INVALID_DATA);
  struct Case {
    const char* name;
    std::vector<Fake::Listed> script;
    std::vector<std::string> steps;
  };
  // An incomplete step with a handle becomes unlisted and the listing goes on. Any other nonzero
  // code ends it with that code. A step with no handle is refused as invalid data, even when it is
  // only incomplete.
  const Case kCases[] = {
      {"documents and a missed part",
       {{0, true}, {AGENT_ENUM_INCOMPLETE, true}, {0, true}},
       {"document", "unlisted", "document"}},
      {"a failure ends the listing with its code", {{0, true}, {31, true}}, {"document", "error 31"}},
      {"a document without a handle", {{0, true}, {0, kNoHandle}}, {"document", invalid}},
      {"a missed part without a handle", {{AGENT_ENUM_INCOMPLETE, kNoHandle}}, {invalid}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Fake::Reset();
    Fake::script = c.script;
    EXPECT_EQ(Walk(), c.steps);
    // Exactly one EnumEnd with the right cookie: ends would reach 100 or more otherwise.
    EXPECT_EQ(Fake::ends, 1);
  }
}

TEST_F(AgentOpsTest, ListingIsEndedOnceWhateverHappens) {
  // A listing that failed to begin is ended all the same.
  Fake::begin_rc = 5;
  EXPECT_EQ(Walk(), std::vector<std::string>{"begin 5"});
  EXPECT_EQ(Fake::ends, 1);

  Fake::Reset();
  {
    auto first = trvcmn::AgentOps(vectors_).List(nullptr);
    ASSERT_TRUE(first.ok());
    // Moving the listing out leaves first empty. Its destruction at the end of the block ends
    // nothing, which is why the final count is 2, not 3.
    trvcmn::AgentEnumeration moved = std::move(first.value());
    auto second = trvcmn::AgentOps(vectors_).List(nullptr);
    ASSERT_TRUE(second.ok());
    // Taking over another listing ends the one held before.
    moved = std::move(second.value());
    EXPECT_EQ(Fake::ends, 1);
  }
  EXPECT_EQ(Fake::ends, 2);
}

TEST_F(AgentOpsTest, DocumentsAreFreedOnEveryPath) {
  struct Case {
    const char* name;
    int rc;
    bool give_record;
    bool null_title;
    // code is the expected status code of ReadDocument, or 0 when it should succeed.
    uint32_t code;  // 0: read
    std::vector<const char*> fields = {};
    size_t field_count = 0;
  };
  const Case kCases[] = {
      {"read", 0, true, false, 0},
      {"failed but handed out a record", static_cast<int>(platform::ERROR_BAD_FORMAT), true, false,
       platform::ERROR_BAD_FORMAT},
      {"no record", 0, false, false, platform::ERROR_GEN_FAILURE},
      {"a text left null", 0, true, true, platform::ERROR_INVALID_DATA},
      {"with fields", 0, true, false, 0, {"from", "Ann", "cc", ""}, 2},
      {"fields counted but not given", 0, true, false, platform::ERROR_INVALID_DATA, {}, 1},
      {"a field's value left null", 0, true, false, platform::ERROR_INVALID_DATA, {"from", nullptr}, 1},
      // The index would refuse the whole document.
      {"a field name the index cannot take", 0, true, false, platform::ERROR_INVALID_DATA,
       {"reply-to", "x"}, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Fake::Reset();
    Fake::get_rc = c.rc;
    Fake::give_record = c.give_record;
    Fake::null_title = c.null_title;
    // An empty vector stands for no field array at all.
    Fake::fields = c.fields.empty() ? nullptr : c.fields.data();
    Fake::field_count = c.field_count;
    {
      auto document = trvcmn::AgentOps(vectors_).ReadDocument(*handle_);
      EXPECT_EQ(document.ok() ? 0u : document.status().code(), c.code);
      if (document.ok()) {
        EXPECT_STREQ(document.value()->text, "body");
        EXPECT_EQ(Fake::frees, 0);
      }
    }
    EXPECT_EQ(Fake::frees, c.give_record ? 1 : 0);
  }
}

TEST_F(AgentOpsTest, AbsentSlotsAreNotSupported) {
  // A zero-initialized table has every slot null, and each checked call reports
  // ERROR_NOT_SUPPORTED instead of calling through it.
  const AGENT_VECTORS empty{};
  const trvcmn::AgentOps ops(empty);
  trvcmn::FieldNameBuffer buffer(8);
  const uint32_t codes[] = {
      ops.List(nullptr).status().code(),
      ops.ReadDocument(*handle_).status().code(),
      ops.RootLocation("root").status().code(),
      ops.FieldNames(buffer).status().code(),
      ops.AskCancel(Fake::Never, nullptr).status().code(),
  };
  for (uint32_t code : codes) EXPECT_EQ(code, platform::ERROR_NOT_SUPPORTED);

  // A document that could be read but not given back is not read at all.
  AGENT_VECTORS no_free = Fake::Vectors();
  no_free.FreeDocument = nullptr;
  EXPECT_EQ(trvcmn::AgentOps(no_free).ReadDocument(*handle_).status().code(),
            platform::ERROR_NOT_SUPPORTED);
  EXPECT_EQ(Fake::frees, 0);

  // Only an enabled, loaded entry has operations.
  AGENT_ENTRY entry;
  entry.vectors = &vectors_;
  // Neither 0 nor 2 counts as enabled here, and a null vectors pointer also gives no operations.
  for (int enabled : {0, 2}) {
    entry.enabled = enabled;
    EXPECT_FALSE(trvcmn::AgentOps::Of(entry).has_value()) << enabled;
  }
  entry.enabled = 1;
  EXPECT_TRUE(trvcmn::AgentOps::Of(entry).has_value());
  entry.vectors = nullptr;
  EXPECT_FALSE(trvcmn::AgentOps::Of(entry).has_value());
}

TEST_F(AgentOpsTest, RootLocationGrowsItsBuffer) {
  Fake::root_location = std::string(300, 'r');
  auto location = trvcmn::AgentOps(vectors_).RootLocation("root");
  ASSERT_TRUE(location.ok());
  EXPECT_EQ(location.value(), Fake::root_location);
  EXPECT_EQ(Fake::root_sizes, (std::vector<unsigned long>{256, 301}));
}

TEST_F(AgentOpsTest, CancelQuestionIsWithdrawnOnce) {
  {
    // The question registers Never through SetCancel when it is asked.
    auto question = trvcmn::AgentOps(vectors_).AskCancel(Fake::Never, nullptr);
    ASSERT_TRUE(question.ok());
    // After the move, only the copy held in the vector withdraws the question, with a single null,
    // when the block ends.
    std::vector<trvcmn::AgentCancelQuestion> held;
    held.push_back(std::move(question.value()));
    EXPECT_EQ(Fake::cancel_calls, std::vector<AGENT_CANCELLED_FN>{Fake::Never});
  }
  EXPECT_EQ(Fake::cancel_calls, (std::vector<AGENT_CANCELLED_FN>{Fake::Never, nullptr}));
}

// Only an agent that says so is read on several threads at once.
TEST_F(AgentOpsTest, ConcurrentReadsOnlyWhenTheAgentSaysSo) {
  // The slot is read from the reserved array. A missing slot and an answer of 0 both mean reads
  // run one at a time.
  struct Case {
    const char* name;
    AGENT_CONCURRENT_READS_FN slot;
    bool concurrent;
  };
  const Case kCases[] = {
      {"no slot", nullptr, false},
      {"answers 0", [] { return 0; }, false},
      {"answers nonzero", [] { return 2; }, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    vectors_.reserved[AGENT_SLOT_CONCURRENT_READS] = reinterpret_cast<void*>(c.slot);
    EXPECT_EQ(trvcmn::AgentOps(vectors_).ConcurrentReads(), c.concurrent);
  }
}

}  // namespace
