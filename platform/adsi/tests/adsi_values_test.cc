// The provider without a server: paths, the mapping of LDAP results, value
// conversion and the helper functions.
#include <ldap.h>

#include <gtest/gtest.h>

#include "../adsi_internal.h"
#include "platform/adsi.h"

namespace {

using namespace platform;
using namespace platform::adsi;

TEST(LdapResultToHresult, MapsAsTheOriginalPlatform) {
  struct Case {
    int ldap;
    uint32_t expected;
  };
  constexpr Case kCases[] = {
      {LDAP_SUCCESS, 0},
      {LDAP_NO_SUCH_OBJECT, 0x80072030},
      {LDAP_CONSTRAINT_VIOLATION, 0x8007202F},
      {LDAP_ALREADY_EXISTS, 0x80071392},
      {LDAP_UNWILLING_TO_PERFORM, 0x80072035},
      {LDAP_INSUFFICIENT_ACCESS, 0x80070005},
      {LDAP_INVALID_CREDENTIALS, 0x8007052E},
      {LDAP_NO_SUCH_ATTRIBUTE, 0x8007200A},
      {LDAP_TYPE_OR_VALUE_EXISTS, 0x8007200D},
      {LDAP_INVALID_SYNTAX, 0x8007200B},
      {LDAP_UNDEFINED_TYPE, 0x8007200C},
      {LDAP_OBJECT_CLASS_VIOLATION, 0x80072014},
      {LDAP_SERVER_DOWN, 0x8007203A},
      {LDAP_FILTER_ERROR, 0x8007203E},
      {LDAP_OTHER, 0x80072095},
      {LDAP_NO_MEMORY, 0x8007000E},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.ldap);
    // The cast to uint32_t lets codes with the high bit set compare with the hexadecimal literals
    // in the table.
    EXPECT_EQ(static_cast<uint32_t>(LdapResultToHresult(c.ldap)), c.expected);
  }
}

TEST(ParsePath, GoodPaths) {
  struct Case {
    std::u16string_view path;
    std::string_view server;
    std::string_view dn;
    bool root_dse;
  };
  // The prefix is matched in any case. The text before the first '/' is taken as the server only
  // if it has no '='. For example, in "dc1:3890/CN=user,CN=Schema" the part "dc1:3890" has no '=',
  // so it becomes the server; port 3890 is all digits and at most 65535.
  constexpr Case kCases[] = {
      {u"LDAP://RootDSE", "", "", true},
      {u"ldap://rootdse", "", "", true},
      {u"LDAP://dc1.example.test/rootDSE", "dc1.example.test", "", true},
      {u"LDAP://CN=Schema,CN=Configuration,DC=example,DC=test", "", "CN=Schema,CN=Configuration,DC=example,DC=test", false},
      {u"LDAP://dc1:3890/CN=user,CN=Schema", "dc1:3890", "CN=user,CN=Schema", false},
      {u"LDAP://10.0.0.7:65535/DC=x", "10.0.0.7:65535", "DC=x", false},
      {u"LDAP://[::1]:389/DC=x", "[::1]:389", "DC=x", false},
      // A '/' inside the DN: escaped in the path, or after an '=' so it cannot be a server.
      {u"LDAP://CN=a\\/b,DC=x", "", "CN=a/b,DC=x", false},
      {u"LDAP://CN=J\u00f6rg,DC=x", "", "CN=J\xC3\xB6rg,DC=x", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.dn) + " @ " + std::string(c.server));
    Path p;
    ASSERT_EQ(ParsePath(c.path, &p), S_OK);
    EXPECT_EQ(p.server, c.server);
    EXPECT_EQ(p.dn, c.dn);
    EXPECT_EQ(p.root_dse, c.root_dse);
  }
}

TEST(ParsePath, BadPaths) {
  // The trace decides each refusal. In "h?x=1" the '=' makes the whole rest a DN, which
  // ldap_str2dn rejects. In "::1" the host before the colon is empty. In "dc1:0" the port fails
  // the number > 0 test. In "[]" the ']' is at offset 1. In "%2F…" the '%' is not a host
  // character.
  constexpr std::u16string_view kBad[] = {
      u"",
      u"LDAP:",
      u"LDAP://",
      u"WinNT://host/user",
      u"LDAP://host/",
      u"LDAP://ho st/DC=x",  // a blank cannot be in a host name
      u"LDAP://h?x=1/DC=x",  // nor URI syntax that would change the URI built from it
      u"LDAP://not a dn",
      // A socket, however written, is reached only as the configured server.
      u"LDAP://%2Ftmp%2Fs%2Fldapi/DC=x",
      u"LDAP://%2frun%2Fslapd%2Fldapi/RootDSE",
      u"LDAP://dc1%3A389/DC=x",
      // One port, a number that is one.
      u"LDAP://dc1:389:1/DC=x",
      u"LDAP://dc1:/DC=x",
      u"LDAP://dc1:ldap/DC=x",
      u"LDAP://dc1:0/DC=x",
      u"LDAP://dc1:65536/DC=x",
      u"LDAP://::1/DC=x",
      u"LDAP://[::1]x/DC=x",
      u"LDAP://[]/DC=x",
      u"LDAP://-dc1/DC=x",
      u"LDAP://dc1\tx/DC=x",
  };
  for (auto bad : kBad) {
    SCOPED_TRACE(std::string(bad.begin(), bad.end()));
    Path p;
    EXPECT_EQ(ParsePath(bad, &p), E_ADS_BAD_PATHNAME);
  }
}

TEST(IsServerName, NamesFromDirectoryData) {
  struct Case {
    std::u16string_view name;
    bool valid;
  };
  constexpr Case kCases[] = {
      {u"dc1.example.test", true}, {u"127.0.0.1:38498", true}, {u"[fe80::1]:636", true},
      {u"%2Ftmp%2Fs%2Fldapi", false}, {u"dc1/CN=x", false}, {u"dc1 example", false},
      {u"dc1:389:1", false}, {u"", false}, {std::u16string_view(u"dc1\0x", 5), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    EXPECT_EQ(IsServerName(c.name), c.valid);
  }
}

TEST(Dn, ParentAndFirstRdnRespectEscapes) {
  struct Case {
    std::string_view dn;
    std::string_view rdn;
    std::string_view parent;
  };
  // FirstSeparator skips the character after a backslash, so "Doe\, Jane" stays one RDN. A DN with
  // a single RDN gives an empty parent.
  constexpr Case kCases[] = {
      {"CN=NTDS Settings,CN=DC1,CN=Servers", "CN=NTDS Settings", "CN=DC1,CN=Servers"},
      {"CN=Doe\\, Jane,CN=Users,DC=x", "CN=Doe\\, Jane", "CN=Users,DC=x"},
      {"DC=test", "DC=test", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.dn);
    std::string rdn, parent;
    ASSERT_TRUE(FirstRdn(std::string(c.dn), &rdn));
    ASSERT_TRUE(ParentDn(std::string(c.dn), &parent));
    EXPECT_EQ(rdn, c.rdn);
    EXPECT_EQ(parent, c.parent);
  }
  std::string out;
  // Without an '=' the text fails ldap_str2dn, so ParentDn returns false before it looks for a
  // separator.
  EXPECT_FALSE(ParentDn("no equals sign", &out));
}

TEST(Values, TypedByKind) {
  struct Case {
    ValueKind kind;
    std::string_view value;
    VARTYPE vt;
  };
  constexpr Case kCases[] = {
      {ValueKind::kInteger, "2000000000", VT_I4},  {ValueKind::kInteger, "-5", VT_I4},
      {ValueKind::kBoolean, "TRUE", VT_BOOL},       {ValueKind::kBoolean, "FALSE", VT_BOOL},
      {ValueKind::kOctets, "\xB4\x5F", VT_ARRAY | VT_UI1}, {ValueKind::kString, "gecos", VT_BSTR},
      {ValueKind::kDn, "CN=x,DC=y", VT_BSTR},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    ScopedVariant v;
    // Each value is converted to a VARIANT and back, and must return as the same LDAP text. For
    // example, the two raw octets return as two bytes.
    ASSERT_EQ(ValuesToVariant({c.kind, true}, {std::string(c.value)}, false, v.get()), S_OK);
    EXPECT_EQ(v->vt, c.vt);
    Values back;  // and the same value goes back to LDAP
    ASSERT_EQ(VariantToValues(*v.get(), &back), S_OK);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], c.value);
  }
}

// An array is read by the element type it has, not the one its VARIANT
// names: a mismatch is refused before any element is touched.
TEST(Values, ArrayOfAnotherElementTypeIsRefused) {
  struct Case {
    VARTYPE tag;
    VARTYPE array;
  };
  // The tag and the element type of the array disagree in every case. out must stay empty, so
  // nothing is half-converted.
  constexpr Case kCases[] = {
      {VT_ARRAY | VT_VARIANT, VT_UI1},
      {VT_ARRAY | VT_UI1, VT_VARIANT},
      {VT_ARRAY | VT_BSTR, VT_I4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.tag << " holding " << c.array);
    VARIANT value;
    VariantInit(&value);
    value.vt = c.tag;
    value.parray = SafeArrayCreateVector(c.array, 0, 1);
    ASSERT_NE(value.parray, nullptr);
    Values out;
    EXPECT_EQ(VariantToValues(value, &out), DISP_E_TYPEMISMATCH);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(VariantClear(&value), S_OK);
  }
  // A byte-array item without its array, inside a VARIANT array.
  ScopedVariant list;
  list->vt = VT_ARRAY | VT_VARIANT;
  list->parray = SafeArrayCreateVector(VT_VARIANT, 0, 1);
  // The item is tagged as a byte array, but this code never sets its parray.
  static_cast<VARIANT*>(list->parray->pvData)[0].vt = VT_ARRAY | VT_UI1;
  Values out;
  EXPECT_EQ(VariantToValues(*list.get(), &out), E_INVALIDARG);
}

TEST(Values, ValuesThatDoNotFitTheirSyntax) {
  struct Case {
    ValueKind kind;
    std::string_view value;
  };
  // 2147483648 is one past the largest value VT_I4 holds. "12abc" has trailing text, and the empty
  // string has no digits. Only TRUE and FALSE are booleans.
  constexpr Case kCases[] = {
      {ValueKind::kInteger, "2147483648"}, {ValueKind::kInteger, "12abc"}, {ValueKind::kInteger, ""},
      {ValueKind::kBoolean, "yes"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    ScopedVariant v;
    EXPECT_EQ(ValuesToVariant({c.kind, true}, {std::string(c.value)}, false, v.get()), E_ADS_CANT_CONVERT_DATATYPE);
    EXPECT_EQ(v->vt, VT_EMPTY);
  }
}

TEST(Values, SeveralValuesOrGetExGiveAnArray) {
  ScopedVariant many, one;
  ASSERT_EQ(ValuesToVariant({ValueKind::kString, false}, {"a", "b"}, false, many.get()), S_OK);
  // Two values always give an array. The true flag (the GetEx path) gives an array even for the
  // single value 7. No values at all means not found.
  ASSERT_EQ(ValuesToVariant({ValueKind::kInteger, true}, {"7"}, true, one.get()), S_OK);
  ASSERT_EQ(many->vt, VT_ARRAY | VT_VARIANT);
  ASSERT_EQ(one->vt, VT_ARRAY | VT_VARIANT);
  EXPECT_EQ(many->parray->rgsabound[0].cElements, 2u);
  EXPECT_EQ(static_cast<VARIANT*>(one->parray->pvData)[0].lVal, 7);
  ScopedVariant none;
  EXPECT_EQ(ValuesToVariant({}, {}, false, none.get()), E_ADS_PROPERTY_NOT_FOUND);
}

TEST(Values, KindOfSyntax) {
  EXPECT_EQ(KindOfSyntax("1.3.6.1.4.1.1466.115.121.1.27"), ValueKind::kInteger);
  EXPECT_EQ(KindOfSyntax("1.3.6.1.4.1.1466.115.121.1.7"), ValueKind::kBoolean);
  EXPECT_EQ(KindOfSyntax("1.3.6.1.4.1.1466.115.121.1.40"), ValueKind::kOctets);
  EXPECT_EQ(KindOfSyntax("1.3.6.1.4.1.1466.115.121.1.12"), ValueKind::kDn);
  EXPECT_EQ(KindOfSyntax("1.3.6.1.4.1.1466.115.121.1.15"), ValueKind::kString);
  // ".270" must not match the integer syntax ".27" by prefix, so it falls back to string.
  EXPECT_EQ(KindOfSyntax("1.3.6.1.4.1.1466.115.121.1.270"), ValueKind::kString);
}

TEST(AdsValues, AllTypesToLdap) {
  OLECHAR text[] = u"J\u00f6rg";
  uint8_t bytes[] = {0x00, 0xFF};
  ADSVALUE values[4] = {};
  values[0].dwType = ADSTYPE_CASE_IGNORE_STRING;
  values[0].CaseIgnoreString = text;
  values[1].dwType = ADSTYPE_INTEGER;
  // -3 travels as the bit pattern of a uint32_t and is written back as signed text. One unknown
  // type fails the whole conversion.
  values[1].Integer = static_cast<uint32_t>(-3);
  values[2].dwType = ADSTYPE_BOOLEAN;
  values[2].Boolean = 1;
  values[3].dwType = ADSTYPE_OCTET_STRING;
  values[3].OctetString = {2, bytes};
  Values out;
  ASSERT_EQ(AdsValuesToValues(values, 4, &out), S_OK);
  EXPECT_EQ(out, (Values{"J\xC3\xB6rg", "-3", "TRUE", std::string("\x00\xFF", 2)}));
  values[1].dwType = static_cast<ADSTYPE>(99);
  EXPECT_EQ(AdsValuesToValues(values, 4, &out), E_ADS_CANT_CONVERT_DATATYPE);
}

TEST(ADsEncodeBinaryData, EveryByteAsBackslashAndTwoDigits) {
  const uint8_t guid[] = {0xB4, 0x5F, 0x17, 0x91, 0x00, 0x0A};
  OLECHAR* encoded = nullptr;
  ASSERT_EQ(ADsEncodeBinaryData(guid, sizeof guid, &encoded), S_OK);
  EXPECT_EQ(std::u16string_view(encoded), u"\\b4\\5f\\17\\91\\00\\0a");
  EXPECT_TRUE(FreeADsMem(encoded));
  // Zero bytes still give an allocated empty string, which is freed. Null data with a nonzero
  // length is refused.
  ASSERT_EQ(ADsEncodeBinaryData(guid, 0, &encoded), S_OK);
  EXPECT_EQ(std::u16string_view(encoded), u"");
  FreeADsMem(encoded);
  EXPECT_EQ(ADsEncodeBinaryData(nullptr, 3, &encoded), E_ADS_BAD_PARAMETER);
}

TEST(ADsBuildVarArrayStr, ArrayOfStringVariants) {
  const OLECHAR* names[] = {u"allowedChildClassesEffective", u"cn"};
  VARIANT value;
  ASSERT_EQ(ADsBuildVarArrayStr(names, 2, &value), S_OK);
  ASSERT_EQ(value.vt, VT_ARRAY | VT_VARIANT);
  auto* items = static_cast<VARIANT*>(value.parray->pvData);
  EXPECT_EQ(items[0].vt, VT_BSTR);
  EXPECT_EQ(BstrToUtf8(items[0].bstrVal), "allowedChildClassesEffective");
  EXPECT_EQ(BstrToUtf8(items[1].bstrVal), "cn");
  // VariantClear frees the array together with the BSTRs inside it.
  EXPECT_EQ(VariantClear(&value), S_OK);
}

}  // namespace
