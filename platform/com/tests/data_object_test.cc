// Global memory, the data object and the DSOBJECTNAMES record a host hands
// to a page extension through it.
#include "platform/data_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ds_object_names.h"
#include "platform/error_codes.h"
#include "platform/last_error.h"

namespace {

using namespace platform;

// The string's bytes are copied with no terminating zero, so GlobalSize equals text.size(). The
// block is unlocked before it is returned, and the caller owns it.
HGLOBAL BlockOf(const std::string& text) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size());
  std::memcpy(GlobalLock(block), text.data(), text.size());
  GlobalUnlock(block);
  return block;
}

// The whole block is read as text sized by GlobalSize, so a block made by BlockOf comes back
// exactly.
std::string TextOf(HGLOBAL block) {
  const char* bytes = static_cast<const char*>(GlobalLock(block));
  std::string text(bytes, GlobalSize(block));
  GlobalUnlock(block);
  return text;
}

TEST(GlobalMemory, LocksAndRefusesStaleHandles) {
  // GHND gives a zero-filled block, which the vector comparison checks byte by byte.
  HGLOBAL block = GlobalAlloc(GHND, 12);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block), 12u);
  auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 12), std::vector<unsigned char>(12, 0));
  // A second lock returns the same address and raises the lock count to two.
  EXPECT_EQ(GlobalLock(block), bytes);
  EXPECT_TRUE(GlobalUnlock(block));  // still locked once
  // False with the last error still ERROR_SUCCESS means the count reached zero, not that the call
  // failed.
  EXPECT_FALSE(GlobalUnlock(block));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(GlobalFree(block), nullptr);

  // Freed twice, or never made: refused, nothing followed.
  for (HGLOBAL bad : {block, HGLOBAL{nullptr}}) {
    // Cleared so that the check below sees only what GlobalFree set.
    SetLastError(0);
    // A refused handle is handed back unchanged instead of null.
    EXPECT_EQ(GlobalFree(bad), bad);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GlobalLock(bad), nullptr);
    EXPECT_EQ(GlobalSize(bad), 0u);
  }
}

class DataObjectTest : public ::testing::Test {
 protected:
  // Each test starts with a new, empty object. A failed creation stops the test there.
  void SetUp() override { ASSERT_EQ(CreateDataObject(object_.Receive()), S_OK); }
  ComPtr<IDataObject> object_;
};

TEST_F(DataObjectTest, HandsOutCopiesOfWhatItHolds) {
  // Only the format is given. The cases in RefusesWhatItCannotServe change the remaining fields
  // one at a time from these values.
  FORMATETC format{0xC123};
  STGMEDIUM given{TYMED_HGLOBAL, BlockOf("first")};
  // With true, the object takes the medium over, frees the caller's block, and nulls the handle.
  ASSERT_EQ(object_->SetData(&format, &given, true), S_OK);
  EXPECT_EQ(given.hGlobal, nullptr);  // taken over and released
  STGMEDIUM kept{TYMED_HGLOBAL, BlockOf("second")};
  // With false, the object copies the block, so the caller still owns kept and releases it below.
  ASSERT_EQ(object_->SetData(&format, &kept, false), S_OK);  // copied, replaces the first
  EXPECT_EQ(TextOf(kept.hGlobal), "second");
  ReleaseStgMedium(&kept);

  EXPECT_EQ(object_->QueryGetData(&format), S_OK);
  STGMEDIUM got;
  // Each GetData hands out a new block.
  ASSERT_EQ(object_->GetData(&format, &got), S_OK);
  ASSERT_EQ(got.tymed, TYMED_HGLOBAL);
  EXPECT_EQ(TextOf(got.hGlobal), "second");
  HGLOBAL block = got.hGlobal;
  ReleaseStgMedium(&got);  // the caller's own copy
  EXPECT_EQ(got.tymed, TYMED_NULL);
  // Size 0 means the returned block was freed, as with the stale handles above. The object's own
  // copy still answers GetData below.
  EXPECT_EQ(GlobalSize(block), 0u);
  STGMEDIUM again;
  ASSERT_EQ(object_->GetData(&format, &again), S_OK);
  EXPECT_EQ(TextOf(again.hGlobal), "second");
  ReleaseStgMedium(&again);
}

TEST_F(DataObjectTest, RefusesWhatItCannotServe) {
  FORMATETC held{0xC124};
  STGMEDIUM medium{TYMED_HGLOBAL, BlockOf("x")};
  ASSERT_EQ(object_->SetData(&held, &medium, true), S_OK);
  struct Case {
    const char* what;
    FORMATETC format;
    HRESULT expected;
  };
  // Each case differs from the held format in one field: the format, aspect 4, index 0 instead of
  // -1, and a medium mask without global memory.
  const Case kCases[] = {
      {"another format", {0xC125}, DV_E_FORMATETC},
      {"another aspect", {0xC124, nullptr, 4}, DV_E_DVASPECT},
      {"a page index", {0xC124, nullptr, DVASPECT_CONTENT, 0}, DV_E_LINDEX},
      {"no global memory", {0xC124, nullptr, DVASPECT_CONTENT, -1, 2}, DV_E_TYMED},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(object_->QueryGetData(&c.format), c.expected);
    // The handle is preset to a value that is not a real block, so the check below shows GetData
    // cleared it on refusal.
    STGMEDIUM got{TYMED_HGLOBAL, reinterpret_cast<HGLOBAL>(1)};
    EXPECT_EQ(object_->GetData(&c.format, &got), c.expected);
    EXPECT_EQ(got.hGlobal, nullptr);
  }
}

// A medium whose owner releases it: ReleaseStgMedium gives the reference
// back instead of freeing the block.
class IOwner : public IUnknown {
 public:
  // An interface id used only here.
  static constexpr IID kIid = {0x5E1F0010, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 1}};
};

class Owner final : public ComObject<IOwner> {
 public:
  explicit Owner(int* releases) : releases_(releases) {}
  // Counted before ComObject::Release, which may destroy this object. releases_ points at the
  // test's local, which outlives it.
  uint32_t Release() override {
    ++*releases_;
    return ComObject::Release();
  }

 private:
  int* releases_;
};

TEST(StgMedium, ReleasesThroughItsOwner) {
  int releases = 0;
  auto* owner = new Owner(&releases);
  HGLOBAL block = BlockOf("owned");
  STGMEDIUM medium{TYMED_HGLOBAL, block, owner};
  // The medium gets its own reference, so the Release done by ReleaseStgMedium leaves the object
  // alive until the final Release below.
  owner->AddRef();
  ReleaseStgMedium(&medium);
  EXPECT_EQ(releases, 1);
  EXPECT_EQ(GlobalSize(block), 5u);  // still the owner's
  // The medium did not free the block, so the test does.
  GlobalFree(block);
  owner->Release();
}

TEST(DsObjectNames, ReadsNamesThroughTheirOffsets) {
  const DsObjectEntry objects[] = {
      {u"LDAP://dc1/CN=Jane Doe,CN=Users,DC=example,DC=test", u"user"},
      {u"LDAP://CN=Jörg,DC=example,DC=test", u""},
  };
  // One header, one entry per object, then the UTF-16 strings. Entries hold byte offsets from the
  // start of the record.
  HGLOBAL block = BuildDsObjectNames(CLSID{}, objects);
  ASSERT_NE(block, nullptr);
  const auto* record = static_cast<const DSOBJECTNAMES*>(GlobalLock(block));
  size_t size = GlobalSize(block);
  ASSERT_EQ(record->cItems, 2u);
  // A 20-byte header and two 16-byte entries put the first name at byte 52.
  EXPECT_EQ(record->aObjects[0].offsetName, 20u + 2 * 16);
  // An empty class string gets offset 0 rather than the offset of an empty string.
  EXPECT_EQ(record->aObjects[1].offsetClass, 0u);
  std::u16string name;
  for (uint32_t i = 0; i < 2; ++i) {
    // The size is passed so that every read can be checked against the record's end.
    ASSERT_TRUE(DsObjectNameAt(record, size, i, &name));
    EXPECT_EQ(name, objects[i].name);
  }
  EXPECT_FALSE(DsObjectNameAt(record, size, 2, &name));  // past cItems

  // A record cut short, or with an offset beyond it: no name, nothing read
  // outside it.
  std::vector<unsigned char> copy(reinterpret_cast<const unsigned char*>(record),
                                  reinterpret_cast<const unsigned char*>(record) + size);
  uint32_t second_name = record->aObjects[1].offsetName;
  // The record ends 4 bytes into the second name, before its end, so that name is refused.
  EXPECT_FALSE(DsObjectNameAt(copy.data(), second_name + 4, 1, &name));
  // 30 bytes do not reach the end of the first entry at byte 36.
  EXPECT_FALSE(DsObjectNameAt(copy.data(), 30, 0, &name));
  uint32_t beyond = static_cast<uint32_t>(size) + 100;
  // Byte 8 of the first entry, which starts at byte 20, is overwritten with an offset 100 bytes
  // past the end.
  std::memcpy(copy.data() + 20 + 8, &beyond, 4);
  EXPECT_FALSE(DsObjectNameAt(copy.data(), copy.size(), 0, &name));
  GlobalUnlock(block);
  GlobalFree(block);

  SetLastError(0);
  // An empty object list makes no record.
  EXPECT_EQ(BuildDsObjectNames(CLSID{}, {}), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
