// IUnknown reference counting and interface lookup, per-thread COM
// initialisation, and the system message table.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/com.h"
#include "platform/error_text.h"

namespace {

using namespace platform;

// Test interfaces with made-up identifiers; kOther belongs to neither, so queries for it must
// fail.
class IFirst : public IUnknown {
 public:
  static constexpr IID kIid = {0x11111111, 0x1111, 0x1111, {1, 1, 1, 1, 1, 1, 1, 1}};
  virtual int First() = 0;
};
class ISecond : public IUnknown {
 public:
  static constexpr IID kIid = {0x22222222, 0x2222, 0x2222, {2, 2, 2, 2, 2, 2, 2, 2}};
  virtual int Second() = 0;
};
constexpr IID kOther = {0x33333333, 0x3333, 0x3333, {3, 3, 3, 3, 3, 3, 3, 3}};

// IFirst comes first in the list, so QueryInterface answers IID_IUnknown with the IUnknown inside
// IFirst; the destructor counts deletions into the caller's int.
class Both final : public ComObject<IFirst, ISecond> {
 public:
  explicit Both(int* deleted) : deleted_(deleted) {}
  ~Both() override { ++*deleted_; }
  int First() override { return 1; }
  int Second() override { return 2; }

 private:
  int* deleted_;
};

TEST(ComObject, QueryInterfaceAnswersItsInterfacesOnly) {
  int deleted = 0;
  // Adopt takes over the reference the object starts with, adding none.
  auto object = ComPtr<IFirst>::Adopt(new Both(&deleted));
  struct Case {
    const IID* iid;
    HRESULT expected;
  };
  const Case kCases[] = {{&IID_IUnknown, S_OK}, {&IFirst::kIid, S_OK}, {&ISecond::kIid, S_OK},
                         {&kOther, E_NOINTERFACE}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(GuidToString(*c.iid));
    // A non-null start value shows that E_NOINTERFACE also writes null.
    void* raw = reinterpret_cast<void*>(1);
    EXPECT_EQ(object->QueryInterface(*c.iid, &raw), c.expected);
    if (c.expected == S_OK) {
      ASSERT_NE(raw, nullptr);
      // Each successful query added a reference; releasing it here keeps the count at one.
      static_cast<IUnknown*>(raw)->Release();
    } else {
      EXPECT_EQ(raw, nullptr);
    }
  }
  ComPtr<ISecond> second;
  ASSERT_EQ(object->QueryInterface(ISecond::kIid, second.ReceiveVoid()), S_OK);
  EXPECT_EQ(second->Second(), 2);
  EXPECT_EQ(object->QueryInterface(IFirst::kIid, nullptr), E_POINTER);
  object.Reset();
  EXPECT_EQ(deleted, 0);  // second still holds a reference
  second.Reset();
  EXPECT_EQ(deleted, 1);
}

TEST(ComObject, CountsAreAtomicAcrossThreads) {
  int deleted = 0;
  IFirst* object = new Both(&deleted);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Four threads each run 10000 AddRef and Release pairs; a lost update in a count that is not
    // atomic would leave it off or delete the object early.
    threads.emplace_back([object] {
      for (int i = 0; i < 10000; ++i) {
        object->AddRef();
        object->Release();
      }
    });
  }
  for (auto& t : threads) t.join();
  // Back at one after the joins: AddRef gives 2, the next Release 1, and the last Release 0, which
  // deletes the object.
  EXPECT_EQ(object->AddRef(), 2u);
  EXPECT_EQ(object->Release(), 1u);
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(deleted, 1);
}

TEST(CoInitializeEx, CountedPerThread) {
  EXPECT_FALSE(CoIsInitialized());
  // COINIT_DISABLE_OLE1DDE leaves the model multithreaded, so the next call matches and gives
  // S_FALSE; the refused apartment call does not count, so two CoUninitialize calls balance the
  // thread.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
  std::thread([] {
    EXPECT_FALSE(CoIsInitialized());  // another thread starts uninitialised
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    CoUninitialize();
  }).join();
  // One of the two counted calls undone; the thread stays initialised until the second.
  CoUninitialize();
  EXPECT_TRUE(CoIsInitialized());
  CoUninitialize();
  EXPECT_FALSE(CoIsInitialized());
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);  // a fresh start
  CoUninitialize();
}

TEST(HresultFromWin32, MapsSystemCodes) {
  // System codes go to facility WIN32 with the code in the low 16 bits: 5010 is 0x1392, giving
  // 0x80071392; 14 and 87 give 0x8007000E and 0x80070057, the values of E_OUTOFMEMORY and
  // E_INVALIDARG; 0 stays S_OK.
  static_assert(HRESULT_FROM_WIN32(0) == S_OK);
  static_assert(HRESULT_FROM_WIN32(5010) == MakeHresult(0x80071392));
  static_assert(HRESULT_FROM_WIN32(8239) == MakeHresult(0x8007202F));
  static_assert(HRESULT_FROM_WIN32(8240) == MakeHresult(0x80072030));
  static_assert(HRESULT_FROM_WIN32(14) == E_OUTOFMEMORY);
  static_assert(HRESULT_FROM_WIN32(87) == E_INVALIDARG);
  static_assert(HRESULT_FROM_WIN32(static_cast<uint32_t>(E_FAIL)) == E_FAIL);  // already a result
}

TEST(SystemErrorText, KnownAndUnknownCodes) {
  struct Case {
    uint32_t code;
    const char* text;  // null: no text
  };
  // 0x80070005 and the bare 5 share a text, as the low 16 bits of a 0x8007xxxx code are looked up
  // in the same table; the last three codes find no entry in either table.
  constexpr Case kCases[] = {
      {0x80071392, "An object of that name is there already."},
      {0x8007202F, "The value breaks a constraint of the directory."},
      {0x80072030, "The directory holds no object of that name."},
      {0x8007203A, "The directory server cannot be reached."},
      {0x80072035, "The directory server refuses to do this."},
      {0x80070005, "Permission for this was refused."},
      {0x80004005, "The operation failed for an unspecified reason."},
      {5, "Permission for this was refused."},  // a bare system error code
      {0x8000500D, nullptr},  // the directory provider's own codes have none
      {0x80071234, nullptr},
      {0xE0040200, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code);
    auto text = SystemErrorText(MakeHresult(c.code));
    if (c.text == nullptr) {
      EXPECT_FALSE(text.has_value());
    } else {
      // value_or turns an absent text into a failed comparison with a readable value instead of an
      // exception.
      EXPECT_EQ(text.value_or("<none>"), c.text);
    }
  }
}

}  // namespace
