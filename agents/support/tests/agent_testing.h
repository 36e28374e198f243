// What the agents' tests share: the agent loaded over a root of its own,
// handles made of bytes, listings, a small PDF, and a way to meet file
// permissions as a user does.
#ifndef TREVALO_AGENTS_SUPPORT_TESTS_AGENT_TESTING_H_
#define TREVALO_AGENTS_SUPPORT_TESTS_AGENT_TESTING_H_

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/module.h"
#include "trvcmn/agent.h"
#include "trvcmn/config.h"
#include "trvcmn/log.h"
#include "trvcmn/object.h"
#include "trvtest/sandbox.h"

namespace agent_testing {

// An agent library registered with one root in the scratch home, loaded and
// started as the agent table does it; de-initialised and unloaded after
// each test.
class AgentTest : public ::testing::Test {
 protected:
  // library: the agent's file beside the test programs; key_name: its key
  // below the agents'; display_name: the name it must give.
  void Start(const char* library, const char* key_name, uint32_t type, const std::filesystem::path& root,
             const char* display_name) {
    root_ = root;
    key_ = std::string(trvcmn::kAgentsKey) + "\\" + key_name;
    ASSERT_EQ(SetRegValue(key_.c_str(), "Type", type), 1);
    root_key_ = key_ + "\\Roots\\0";
    ASSERT_EQ(SetRegValue(root_key_.c_str(), "Path", root.string()), 1);
    const char* bin = std::getenv("TREVALO_TEST_BIN");
    module_ = platform::LoadLibrary(std::string(bin ? bin : ".") + "/" + library);
    ASSERT_NE(module_, nullptr) << platform::ModuleErrorText();
    auto init = platform::GetProc<AGENT_INIT_FN>(module_, "initAgent");
    ASSERT_NE(init, nullptr);
    const char* name = nullptr;
    ASSERT_EQ(init(key_.c_str(), &WriteToLog, "", &v_, &name), 0);
    EXPECT_STREQ(name, display_name);
  }
  void TearDown() override {
    if (v_) {
      EXPECT_EQ(v_->DeInit(), 0);
    }
    if (module_) platform::FreeLibrary(module_);
  }
  // Writes a file below the root; its path.
  std::string Write(const std::string& relative, const std::string& content) {
    const std::filesystem::path path = root_ / relative;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  trvtest::Sandbox sandbox_;
  std::filesystem::path root_;
  std::string key_, root_key_;
  platform::HMODULE module_ = nullptr;
  AGENT_VECTORS* v_ = nullptr;
};

inline OBJECT_HANDLE* HandleOf(const std::string& bytes) {
  OBJECT_HANDLE* h = AllocObjectHandle(static_cast<uint32_t>(bytes.size()));
  std::memcpy(h->data, bytes.data(), bytes.size());
  return h;
}

inline std::string Bytes(const OBJECT_HANDLE* h) {
  return std::string(reinterpret_cast<const char*>(h->data), h->length);
}

// Every entry of a listing of all roots, as the slot's answer (0 or
// AGENT_ENUM_INCOMPLETE) and the handle's bytes after their first skip.
inline std::vector<std::pair<int, std::string>> ListEntries(AGENT_VECTORS* v, size_t skip) {
  std::vector<std::pair<int, std::string>> got;
  AGENT_COOKIE e = 0;
  EXPECT_EQ(v->EnumBegin(nullptr, &e), 0);
  AGENT_DOC_ENTRY entry{};
  int rc;
  while ((rc = v->EnumNext(e, &entry)) == 0 || rc == AGENT_ENUM_INCOMPLETE)
    got.emplace_back(rc, Bytes(entry.handle).substr(skip));
  EXPECT_EQ(rc, 259);
  EXPECT_EQ(v->EnumEnd(e), 0);
  return got;
}

// A one-page PDF with the text "Hello PDF", the title "Tiny" and the author
// "Pat".
inline const std::string kTinyPdf =
    "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
    "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
    "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents 4 0 R"
    "/Resources<</Font<</F1 5 0 R>>>>>>endobj\n"
    "4 0 obj<</Length 40>>stream\nBT /F1 12 Tf 20 100 Td (Hello PDF) Tj ET\nendstream endobj\n"
    "5 0 obj<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>endobj\n"
    "6 0 obj<</Title(Tiny)/Author(Pat)>>endobj\n"
    "trailer<</Root 1 0 R/Info 6 0 R>>\n%%EOF\n";

// Root reads any folder: for the length of a test, this thread does not.
class WithoutOverridingPermissions {
 public:
  WithoutOverridingPermissions() { Set(false); }
  ~WithoutOverridingPermissions() { Set(true); }

 private:
  static void Set(bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) return;
    const uint32_t bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    data[0].effective = on ? (data[0].effective | (data[0].permitted & bits)) : (data[0].effective & ~bits);
    syscall(SYS_capset, &header, data);
  }
};

}  // namespace agent_testing

#endif  // TREVALO_AGENTS_SUPPORT_TESTS_AGENT_TESTING_H_
