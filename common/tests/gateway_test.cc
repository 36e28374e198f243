// The gateway table over a temporary configuration store and the small test
// gateways of tests/plugins.
#include "trvcmn/gateway.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/error_codes.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "trvcmn/config.h"
#include "trvtest/sandbox.h"

namespace {

// Builds the helper path by string-literal concatenation, e.g. Plugin("test_gateway_ok") gives the
// helpers directory + "/test_gateway_ok.so".
std::string Plugin(const char* name) { return std::string(TREVALO_TEST_HELPERS "/") + name + ".so"; }

std::string GatewayKey(const std::string& name) { return std::string(trvcmn::kGatewaysKey) + "\\" + name; }

// What the test gateway has been told, read through a reference of our own.
struct Told {
  // keys accumulates the key of every gateway initialised, each followed by "|" as the checks
  // show. deinits counts shutdown calls.
  std::string keys;
  std::string language;
  int deinits = 0;
};

class GatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture holds its own reference to the module so that its state stays loaded while
    // CGateway objects load and free theirs.
    keep_ = platform::LoadLibrary(Plugin("test_gateway_ok"));
    ASSERT_NE(keep_, nullptr) << platform::ModuleErrorText();
    state_ = platform::GetProc<void (*)(const char**, const char**, int*)>(keep_, "TestGatewayState");
    ASSERT_NE(state_, nullptr);
    // Baseline so that KeysTold and DeInitsTold report only what happened during this test.
    told_before_ = Now();
  }
  void TearDown() override { platform::FreeLibrary(keep_); }

  // Registers a gateway; type 0 leaves "Type" out, enable < 0 "Enable".
  void AddGateway(const std::string& name, const std::string& library, uint32_t type, int enable) {
    const std::string key = GatewayKey(name);
    ASSERT_EQ(SetRegValue(key.c_str(), "DLL", library), 1);
    // Type 0 means the "Type" value is left out of the record.
    if (type != 0) {
      ASSERT_EQ(SetRegValue(key.c_str(), "Type", type), 1);
    }
    if (enable >= 0) {
      ASSERT_EQ(SetRegValue(key.c_str(), "Enable", enable), 1);
    }
    ASSERT_EQ(SetRegValue(key.c_str(), "Name", "Gateway " + name), 1);
  }

  Told Now() {
    const char* keys = nullptr;
    const char* language = nullptr;
    Told told;
    // Copies the module's C strings into std::string right away, before any later call can change
    // what they point to.
    state_(&keys, &language, &told.deinits);
    told.keys = keys;
    told.language = language;
    return told;
  }
  // Keys told since the test began.
  std::string KeysTold() { return Now().keys.substr(told_before_.keys.size()); }
  int DeInitsTold() { return Now().deinits - told_before_.deinits; }

  trvtest::Sandbox sandbox_;
  platform::HMODULE keep_ = nullptr;
  void (*state_)(const char**, const char**, int*) = nullptr;
  Told told_before_;
};

TEST_F(GatewayTest, DisabledGatewayTakesNoPosition) {
  // G1 has no Enable, G2 has Enable 0, G3 has Enable 1. The count of 2 shows a missing Enable is
  // treated as enabled.
  AddGateway("G1", Plugin("test_gateway_ok"), 11, -1);
  AddGateway("G2", Plugin("test_gateway_ok"), 12, 0);
  AddGateway("G3", Plugin("test_gateway_ok"), 13, 1);
  {
    CGateway gateways;
    ASSERT_EQ(gateways.GetCount(), 2u);
    EXPECT_EQ(gateways.GetIndex(11), 0u);
    EXPECT_EQ(gateways.GetIndex(13), 1u);
    // A type not in the table returns the count.
    EXPECT_EQ(gateways.GetIndex(12), 2u);  // disabled: not there, the count answers
    EXPECT_EQ(gateways.entries[1].name, "Gateway G3");
    EXPECT_NE(gateways.entries[1].module, nullptr);
    EXPECT_NE(gateways.entries[1].vectors, nullptr);
    EXPECT_EQ(KeysTold(), GatewayKey("G1") + "|" + GatewayKey("G3") + "|");
    EXPECT_EQ(Now().language, GetLanguage());
    EXPECT_EQ(DeInitsTold(), 0);
  }
  // Destroying the table shuts down each of the two loaded gateways once.
  EXPECT_EQ(DeInitsTold(), 2);
}

TEST_F(GatewayTest, GatewaysThatDoNotLoadAreSkipped) {
  // A missing file and a plugin without an init are both skipped. The untyped gateway still loads,
  // with type 0 at index 0. GetIndex(22) therefore returns the count, 2.
  AddGateway("A missing", sandbox_.Path("no_such_gateway.so"), 21, 1);
  AddGateway("B noinit", Plugin("test_gateway_noinit"), 22, 1);
  AddGateway("C untyped", Plugin("test_gateway_ok"), 0, 1);
  AddGateway("D good", Plugin("test_gateway_ok"), 24, 1);
  {
    CGateway gateways;
    ASSERT_EQ(gateways.GetCount(), 2u);
    // The record's missing type is 0; its name is still read.
    EXPECT_EQ(gateways.entries[0].type, 0u);
    EXPECT_EQ(gateways.entries[0].name, "Gateway C untyped");
    EXPECT_EQ(gateways.GetIndex(24), 1u);
    EXPECT_EQ(gateways.GetIndex(22), 2u);
    EXPECT_EQ(KeysTold(), GatewayKey("C untyped") + "|" + GatewayKey("D good") + "|");
  }
  EXPECT_EQ(DeInitsTold(), 2);
}

TEST_F(GatewayTest, NoGatewaysGiveAnEmptyTable) {
  platform::RegDeleteTree(HKEY_CURRENT_USER, trvcmn::kGatewaysKey);
  CGateway gateways;
  EXPECT_EQ(gateways.GetCount(), 0u);
  // With no entries, any type's index is the count, 0.
  EXPECT_EQ(gateways.GetIndex(0), 0u);
  // Listing the gateways made the key, as every listing does.
  platform::HKEY key = nullptr;
  EXPECT_EQ(platform::RegOpenKey(HKEY_CURRENT_USER, trvcmn::kGatewaysKey, platform::KEY_READ, &key),
            platform::ERROR_SUCCESS);
  platform::RegCloseKey(key);
}

TEST_F(GatewayTest, OneGatewayByTypeEnabledOrNot) {
  AddGateway("G1", Plugin("test_gateway_ok"), 11, 1);
  AddGateway("G2", Plugin("test_gateway_ok"), 12, 0);
  AddGateway("G3", Plugin("test_gateway_ok"), 12, 1);
  {
    // Two gateways have type 12; the constructor picks G2, the earlier by name, even though it is
    // disabled, and initialises only that one.
    CGateway one(12);
    ASSERT_EQ(one.GetCount(), 1u);
    EXPECT_EQ(one.GetIndex(12), 0u);
    EXPECT_EQ(one.entries[0].name, "Gateway G2");
    EXPECT_EQ(KeysTold(), GatewayKey("G2") + "|");

    CGateway none(99);
    EXPECT_EQ(none.GetCount(), 0u);
    EXPECT_EQ(none.GetIndex(99), 0u);
  }
  // Only G2 was loaded, so exactly one shutdown is counted.
  EXPECT_EQ(DeInitsTold(), 1);
}

}  // namespace
