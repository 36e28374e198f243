// The definition tables against the values they must carry.
#include "schema_definitions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/guid.h"

namespace {

using namespace schemaext;

// Keeps the low byte of each UTF-16 unit, which is enough for the ASCII names used in trace
// messages.
std::string Narrow(std::u16string_view s) { return std::string(s.begin(), s.end()); }

// Pins the stored byte layout of the first GUID once by hand. It then checks every attribute GUID
// against the platform's text-to-bytes conversion, so a table entry in the wrong byte order fails
// here.
TEST(SchemaDefinitions, GuidLayout) {
  constexpr GuidBytes kExpected = {0xB4, 0x5F, 0x17, 0x91, 0x71, 0xD2, 0xD2, 0x11,
                                   0xA8, 0x64, 0x00, 0x00, 0xF8, 0x07, 0x9A, 0x71};
  EXPECT_EQ(AttributeDefinitions()[0].schema_id_guid, kExpected);
  // Every GUID as the platform's own GUID code lays out its text form.
  struct Case {
    std::u16string_view name;
    const char* text;
  };
  constexpr Case kCases[] = {
      {u"uidNumber", "{91175FB4-D271-11D2-A864-0000F8079A71}"},
      {u"gidNumber", "{A47B3FA6-D271-11D2-A864-0000F8079A71}"},
      {u"gecos", "{AAA0CFAE-D271-11D2-A864-0000F8079A71}"},
      {u"msSFUHomeDirectory", "{AAA0CFAF-D271-11D2-A864-0000F8079A71}"},
      {u"loginShell", "{B2B3E67C-D271-11D2-A864-0000F8079A71}"},
      {u"memberUID", "{CAED2AE6-D271-11D2-A864-0000F8079A71}"},
      {u"uid", "{EAE2A7D0-1909-11D3-B5AC-0000F8710084}"},
      {u"msSFUPassword", "{BD01BED0-48FB-11D3-B5B0-0000F8710084}"},
      {u"msSFUName", "{1B8AF981-5969-11D3-B5B7-0000F8710084}"},
  };
  // The cases are compared by index, so they must match the attribute table in both length and
  // order.
  ASSERT_EQ(std::size(kCases), AttributeDefinitions().size());
  for (size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(kCases[i].text);
    EXPECT_EQ(AttributeDefinitions()[i].name, kCases[i].name);
    EXPECT_EQ(AttributeDefinitions()[i].schema_id_guid, platform::GuidToBytes(*platform::GuidFromString(kCases[i].text)));
  }
  EXPECT_EQ(ClassDefinitions()[0].schema_id_guid,
            platform::GuidToBytes(*platform::GuidFromString("{CAED2AE7-D271-11D2-A864-0000F8079A71}")));
  EXPECT_EQ(ClassDefinitions()[1].schema_id_guid,
            platform::GuidToBytes(*platform::GuidFromString("{D3FA989E-D271-11D2-A864-0000F8079A71}")));
}

// Only uidNumber and gidNumber carry a range, from 0 to 2000000000. memberUID is the one
// multi-valued attribute. Every failure message must contain the attribute name as the table
// spells it.
TEST(SchemaDefinitions, OnlyIdsAreRangedOnlyMemberUidIsMultiValued) {
  for (const AttributeDefinition& a : AttributeDefinitions()) {
    SCOPED_TRACE(Narrow(a.name));
    bool id = a.name == u"uidNumber" || a.name == u"gidNumber";
    EXPECT_EQ(a.ranged, id);
    if (id) {
      EXPECT_EQ(a.range_lower, 0);
      EXPECT_EQ(a.range_upper, 2000000000);
    }
    EXPECT_EQ(a.single_valued, a.name != u"memberUID");
    // Success and failure texts name the attribute (memberUid in the success line).
    EXPECT_NE(std::string(a.failure_message).find(Narrow(a.name)), std::string::npos);
  }
}

// Probes are matched to definitions by index, so their order must follow the tables.
TEST(SchemaDefinitions, ProbesMatchTheDefinitions) {
  // Class probes: both classes with their OIDs and GUIDs, in order.
  ASSERT_EQ(ClassProbes().size(), ClassDefinitions().size());
  for (size_t i = 0; i < ClassProbes().size(); ++i) {
    EXPECT_EQ(ClassProbes()[i].name, ClassDefinitions()[i].name);
    EXPECT_EQ(ClassProbes()[i].oid, ClassDefinitions()[i].governs_id);
    EXPECT_EQ(ClassProbes()[i].guid, ClassDefinitions()[i].schema_id_guid);
  }
  // Attribute probes: the first seven attributes, the home directory under its RFC 2307 name.
  ASSERT_EQ(AttributeProbes().size(), 7u);
  // The GUID always comes from the definition. msSFUHomeDirectory is probed under
  // posixHomeDirectory with its own OID. Every other probe reuses the definition's name and
  // attributeID.
  for (size_t i = 0; i < AttributeProbes().size(); ++i) {
    const ConflictProbe& p = AttributeProbes()[i];
    const AttributeDefinition& a = AttributeDefinitions()[i];
    SCOPED_TRACE(Narrow(p.name));
    EXPECT_EQ(p.guid, a.schema_id_guid);
    if (a.name == u"msSFUHomeDirectory") {
      EXPECT_EQ(p.name, u"posixHomeDirectory");
      EXPECT_EQ(p.oid, u"1.3.6.1.1.1.1.3");
    } else {
      EXPECT_EQ(p.name, a.name);
      EXPECT_EQ(p.oid, a.attribute_id);
    }
  }
}

// Each name a class may contain must be one the attribute table defines. posixAccount lists seven
// attributes and posixGroup four. The auxiliary links attach the first class to CN=user and the
// second to CN=group.
TEST(SchemaDefinitions, ClassesMayContainOnlyDefinedAttributes) {
  std::set<std::u16string_view> defined;
  for (const auto& a : AttributeDefinitions()) defined.insert(a.name);
  for (const ClassDefinition& c : ClassDefinitions()) {
    SCOPED_TRACE(Narrow(c.name));
    for (auto may : c.may_contain) EXPECT_TRUE(defined.count(may)) << Narrow(may);
  }
  EXPECT_EQ(ClassDefinitions()[0].may_contain.size(), 7u);
  EXPECT_EQ(ClassDefinitions()[1].may_contain.size(), 4u);
  EXPECT_EQ(AuxiliaryLinks()[0].target, u"CN=user");
  EXPECT_EQ(AuxiliaryLinks()[1].target, u"CN=group");
}

}  // namespace
