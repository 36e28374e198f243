// BSTR, SAFEARRAY and VARIANT: ownership, bounds and copies. Leaks show up
// under the sanitizer build's leak checker.
#include <gtest/gtest.h>

#include "platform/ole.h"

namespace {

using namespace platform;

// Round-trips UTF-8 through a BSTR: the length counts UTF-16 units, the byte length is twice that,
// and a terminating zero follows the last unit.
TEST(Bstr, KeepsLengthAndTextThroughUtf8) {
  struct Case {
    std::string_view utf8;
    uint32_t length;  // UTF-16 units
  };
  // Each two-byte UTF-8 sequence becomes one unit, and the four-byte sequence becomes a surrogate
  // pair, so together with the five units of " pair" the length is 7.
  constexpr Case kCases[] = {
      {"", 0},
      {"uidNumber", 9},
      {"J\xC3\xB6rg M\xC3\xBCller", 11},
      {"\xF0\x9F\x98\x80 pair", 7},  // a surrogate pair counts two units
      {std::string_view("a\0b", 3), 3},  // embedded zero is kept
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.utf8);
    BSTR text = SysAllocStringUtf8(c.utf8);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), c.length);
    EXPECT_EQ(SysStringByteLen(text), c.length * 2);
    // text[c.length] reads the terminator, which must be present even when the text holds an
    // embedded zero.
    EXPECT_EQ(text[c.length], 0);
    EXPECT_EQ(BstrToUtf8(text), c.utf8);
    SysFreeString(text);
  }
}

TEST(Bstr, NullIsTheEmptyString) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(BstrToUtf8(nullptr), "");
  SysFreeString(nullptr);
  // A null source with a length gives that many zero units instead of null.
  BSTR zeros = SysAllocStringLen(nullptr, 3);
  ASSERT_NE(zeros, nullptr);
  EXPECT_EQ(SysStringLen(zeros), 3u);
  EXPECT_EQ(zeros[0], 0);
  SysFreeString(zeros);
}

TEST(SafeArray, BoundsAndIndexChecks) {
  // Each case gives a lower bound, a count, and the upper bound that SafeArrayGetUBound must
  // report.
  struct Case {
    int32_t lower;
    uint32_t count;
    int32_t upper;
  };
  // The last two cases are empty arrays: their upper bound is one below the lower bound, the fill
  // loop never runs, and both neighbours of the empty range are out of bounds.
  constexpr Case kCases[] = {{0, 3, 2}, {5, 1, 5}, {-2, 4, 1}, {0, 0, -1}, {7, 0, 6}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.lower << "+" << c.count);
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, c.lower, c.count);
    ASSERT_NE(array, nullptr);
    int32_t lower = 99, upper = 99;
    EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
    EXPECT_EQ(lower, c.lower);
    EXPECT_EQ(upper, c.upper);
    EXPECT_EQ(SafeArrayGetUBound(array, 2, &upper), DISP_E_BADINDEX);
    int32_t value = 42, out = 0;
    for (int32_t i = c.lower; i <= c.upper; ++i) {
      EXPECT_EQ(SafeArrayPutElement(array, &i, &value), S_OK);
      EXPECT_EQ(SafeArrayGetElement(array, &i, &out), S_OK);
      EXPECT_EQ(out, 42);
    }
    // The index just below the lower bound and the one just above the upper bound must both fail,
    // for reading and for writing.
    for (int32_t outside : {c.lower - 1, c.upper + 1}) {
      EXPECT_EQ(SafeArrayPutElement(array, &outside, &value), DISP_E_BADINDEX);
      EXPECT_EQ(SafeArrayGetElement(array, &outside, &out), DISP_E_BADINDEX);
    }
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
  }
}

TEST(SafeArray, RefusesWhatItCannotHold) {
  // VT_EMPTY has no element size and two dimensions are not held, so both creations fail.
  EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
  SAFEARRAYBOUND two[2] = {{1, 0}, {1, 0}};
  EXPECT_EQ(SafeArrayCreate(VT_I4, 2, two), nullptr);
  // The upper bound would not fit in 32 bits.
  EXPECT_EQ(SafeArrayCreateVector(VT_UI1, INT32_MAX, 2), nullptr);
}

// The byte written through the pointer from SafeArrayAccessData is visible to SafeArrayGetElement,
// and the array can be destroyed only once the lock count is back at zero.
TEST(SafeArray, LockedArrayIsNotDestroyed) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 4);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
  static_cast<uint8_t*>(data)[3] = 0xAB;
  EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
  // A second unaccess has no lock left to release.
  EXPECT_EQ(SafeArrayUnaccessData(array), E_UNEXPECTED);
  int32_t index = 3;
  uint8_t byte = 0;
  EXPECT_EQ(SafeArrayGetElement(array, &index, &byte), S_OK);
  EXPECT_EQ(byte, 0xAB);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, StringElementsAreCopiedInAndOut) {
  // Lower bound 1 with two elements gives the indices 1 and 2.
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 1, 2);
  BSTR in = SysAllocStringUtf8("classSchema");
  int32_t index = 2;
  ASSERT_EQ(SafeArrayPutElement(array, &index, &in), S_OK);
  in[0] = u'X';  // the array holds its own copy
  // Because in[0] has changed, this put stores a new copy of the changed text, and that is what
  // the get below reads back.
  ASSERT_EQ(SafeArrayPutElement(array, &index, &in), S_OK);  // replacing frees the old one
  SysFreeString(in);
  BSTR out = nullptr;
  ASSERT_EQ(SafeArrayGetElement(array, &index, &out), S_OK);
  EXPECT_EQ(BstrToUtf8(out), "XlassSchema");
  SysFreeString(out);
  index = 1;
  ASSERT_EQ(SafeArrayGetElement(array, &index, &out), S_OK);
  EXPECT_EQ(out, nullptr);  // never set: the empty string
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

// A VARIANT holding an array of VARIANTs that hold strings and bytes.
void FillNested(VARIANT* value) {
  VariantInit(value);
  value->vt = VT_ARRAY | VT_VARIANT;
  value->parray = SafeArrayCreateVector(VT_VARIANT, 0, 3);
  ScopedVariant text, bytes, number;
  text->vt = VT_BSTR;
  text->bstrVal = SysAllocStringUtf8("attributeSchema");
  bytes->vt = VT_ARRAY | VT_UI1;
  bytes->parray = SafeArrayCreateVector(VT_UI1, 0, 16);
  number->vt = VT_I4;
  number->lVal = -7;
  const VARIANT* items[] = {text.get(), bytes.get(), number.get()};
  // SafeArrayPutElement copies each item into the VT_VARIANT array, so the string and the byte
  // array exist twice: once in the locals and once in value.
  for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(SafeArrayPutElement(value->parray, &i, items[i]), S_OK);
}

TEST(Variant, CopyIsDeepAndClearFreesEverything) {
  VARIANT original;
  FillNested(&original);
  ScopedVariant copy;
  copy->vt = VT_BSTR;  // a previous value of the destination is freed
  copy->bstrVal = SysAllocStringUtf8("old");
  // The copy must be deep: the original is cleared next, and every element is then read from the
  // copy alone.
  ASSERT_EQ(VariantCopy(copy.get(), &original), S_OK);
  ASSERT_EQ(VariantClear(&original), S_OK);
  EXPECT_EQ(original.vt, VT_EMPTY);

  ASSERT_EQ(copy->vt, VT_ARRAY | VT_VARIANT);
  struct Case {
    int32_t index;
    VARTYPE vt;
  };
  constexpr Case kCases[] = {{0, VT_BSTR}, {1, VT_ARRAY | VT_UI1}, {2, VT_I4}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.index);
    ScopedVariant item;
    // Each element is copied out into item with the type that FillNested gave it.
    ASSERT_EQ(SafeArrayGetElement(copy->parray, &c.index, item.get()), S_OK);
    EXPECT_EQ(item->vt, c.vt);
    if (c.vt == VT_BSTR) {
      EXPECT_EQ(BstrToUtf8(item->bstrVal), "attributeSchema");
    } else if (c.vt == VT_I4) {
      EXPECT_EQ(item->lVal, -7);
    } else {
      EXPECT_EQ(item->parray->rgsabound[0].cElements, 16u);
    }
  }
  EXPECT_EQ(VariantCopy(copy.get(), copy.get()), S_OK);  // self-copy keeps the value
  EXPECT_EQ(copy->vt, VT_ARRAY | VT_VARIANT);
}

TEST(Variant, UnknownTypeIsRefusedAndLeftAlone) {
  VARIANT odd;
  VariantInit(&odd);
  odd.vt = 0x0FFF;
  ScopedVariant dest;
  // VariantCopy fails before it clears its destination, so dest keeps VT_EMPTY. VariantClear
  // refuses before it resets anything, so the tag stays as it was.
  EXPECT_EQ(VariantCopy(dest.get(), &odd), DISP_E_BADVARTYPE);
  EXPECT_EQ(dest->vt, VT_EMPTY);
  EXPECT_EQ(VariantClear(&odd), DISP_E_BADVARTYPE);
  EXPECT_EQ(odd.vt, 0x0FFF);
}

// A VARIANT whose tag names another element type than its array holds is
// refused, never read as the tag says: a VT_UI1 array read as VARIANTs would
// reach far past its storage.
TEST(Variant, ArrayOfAnotherElementTypeIsRefused) {
  struct Case {
    VARTYPE tag;
    VARTYPE array;
    HRESULT expected;
  };
  // The first two cases have a tag and an array that agree; the rest pair each tag with another
  // element type.
  constexpr Case kCases[] = {
      {VT_ARRAY | VT_VARIANT, VT_VARIANT, S_OK},
      {VT_ARRAY | VT_UI1, VT_UI1, S_OK},
      {VT_ARRAY | VT_VARIANT, VT_UI1, DISP_E_TYPEMISMATCH},
      {VT_ARRAY | VT_UI1, VT_VARIANT, DISP_E_TYPEMISMATCH},
      {VT_ARRAY | VT_BSTR, VT_I4, DISP_E_TYPEMISMATCH},
      {VT_ARRAY | VT_I4, VT_BSTR, DISP_E_TYPEMISMATCH},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.tag << " holding " << c.array);
    VARIANT value;
    VariantInit(&value);
    value.vt = c.tag;
    value.parray = SafeArrayCreateVector(c.array, 0, 2);
    ASSERT_NE(value.parray, nullptr);
    SAFEARRAY* array = nullptr;
    VARTYPE element = VT_EMPTY;
    // VariantGetArray hands out the array only when the array's own vt equals the tag without
    // VT_ARRAY. VariantCopy runs the same check and leaves copy empty when it refuses.
    EXPECT_EQ(VariantGetArray(&value, &array, &element), c.expected);
    if (c.expected == S_OK) {
      EXPECT_EQ(array, value.parray);
      EXPECT_EQ(element, c.array);
    }
    ScopedVariant copy;
    EXPECT_EQ(VariantCopy(copy.get(), &value), c.expected);
    if (c.expected != S_OK) {
      EXPECT_EQ(copy->vt, VT_EMPTY);
    }
    EXPECT_EQ(VariantClear(&value), S_OK);  // the array frees what it holds
  }
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  SAFEARRAY* array = nullptr;
  VARTYPE element = VT_EMPTY;
  // A tag without VT_ARRAY names no array at all.
  EXPECT_EQ(VariantGetArray(&number, &array, &element), DISP_E_TYPEMISMATCH);
}

// A descriptor whose element size does not fit its type is never indexed.
TEST(SafeArray, MalformedDescriptorIsRefused) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 4);
  ASSERT_NE(array, nullptr);
  // The descriptor is made malformed by hand: with cbElements set to sizeof(VARIANT), index 3
  // would start three VARIANT sizes into storage of 4 bytes.
  array->cbElements = sizeof(VARIANT);
  ScopedVariant out;
  int32_t last = 3;
  // Get, Put, Copy, VariantGetArray and Destroy each run WellFormedArray first and answer
  // E_INVALIDARG.
  EXPECT_EQ(SafeArrayGetElement(array, &last, out.get()), E_INVALIDARG);
  EXPECT_EQ(SafeArrayPutElement(array, &last, out.get()), E_INVALIDARG);
  SAFEARRAY* copy = nullptr;
  EXPECT_EQ(SafeArrayCopy(array, &copy), E_INVALIDARG);
  EXPECT_EQ(copy, nullptr);
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_ARRAY | VT_UI1;
  value.parray = array;
  SAFEARRAY* got = nullptr;
  VARTYPE element = VT_EMPTY;
  EXPECT_EQ(VariantGetArray(&value, &got, &element), E_INVALIDARG);
  EXPECT_EQ(SafeArrayDestroy(array), E_INVALIDARG);
  // Restoring the true size lets Destroy free the array, so the test leaves nothing behind.
  array->cbElements = 1;
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

}  // namespace
