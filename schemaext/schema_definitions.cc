// The definitions as constant tables. Other software relies on every name,
// OID and GUID: never change them.
#include "schema_definitions.h"

namespace schemaext {
namespace {

// ParseGuid is consteval, so a mistyped GUID stops the build. Each constant is shared by a
// definition and its conflict probe, so the search looks for the exact bytes that creation writes.
constexpr GuidBytes kUidNumberGuid = ParseGuid("{91175FB4-D271-11D2-A864-0000F8079A71}");
constexpr GuidBytes kGidNumberGuid = ParseGuid("{A47B3FA6-D271-11D2-A864-0000F8079A71}");
constexpr GuidBytes kGecosGuid = ParseGuid("{AAA0CFAE-D271-11D2-A864-0000F8079A71}");
constexpr GuidBytes kHomeDirectoryGuid = ParseGuid("{AAA0CFAF-D271-11D2-A864-0000F8079A71}");
constexpr GuidBytes kLoginShellGuid = ParseGuid("{B2B3E67C-D271-11D2-A864-0000F8079A71}");
constexpr GuidBytes kMemberUidGuid = ParseGuid("{CAED2AE6-D271-11D2-A864-0000F8079A71}");
constexpr GuidBytes kUidGuid = ParseGuid("{EAE2A7D0-1909-11D3-B5AC-0000F8710084}");
constexpr GuidBytes kPasswordGuid = ParseGuid("{BD01BED0-48FB-11D3-B5B0-0000F8710084}");
constexpr GuidBytes kSfuNameGuid = ParseGuid("{1B8AF981-5969-11D3-B5B7-0000F8710084}");
constexpr GuidBytes kPosixAccountGuid = ParseGuid("{CAED2AE7-D271-11D2-A864-0000F8079A71}");
constexpr GuidBytes kPosixGroupGuid = ParseGuid("{D3FA989E-D271-11D2-A864-0000F8079A71}");

// rangeUpper of uidNumber and gidNumber, whose rangeLower is 0. The value is within int32_t, which
// AttributeList::Integer stores as its bit pattern.
constexpr int32_t kIdUpper = 2000000000;

// clang-format off
constexpr AttributeDefinition kAttributes[] = {
    {u"uidNumber",          u"1.3.6.1.1.1.1.0",                u"2.5.5.9", 2,  true,  1, true,  0, kIdUpper, u"Unix Uid Number",       kUidNumberGuid,     "uidNumber attribute created",          "Create Attribute uidNumber failed."},
    {u"gidNumber",          u"1.3.6.1.1.1.1.1",                u"2.5.5.9", 2,  true,  1, true,  0, kIdUpper, u"Unix Group ID",         kGidNumberGuid,     "gidNumber attribute created",          "Create Attribute gidNumber failed."},
    {u"gecos",              u"1.3.6.1.1.1.1.2",                u"2.5.5.4", 20, true,  0, false, 0, 0,        u"Unix user description", kGecosGuid,         "gecos attribute created",              "Create Attribute gecos failed."},
    {u"msSFUHomeDirectory", u"1.2.840.113556.1.4.7000.187.106", u"2.5.5.5", 22, true,  0, false, 0, 0,        u"Unix home directory",   kHomeDirectoryGuid, "msSFUHomeDirectory attribute created", "Create Attribute msSFUHomeDirectory failed."},
    {u"loginShell",         u"1.3.6.1.1.1.1.4",                u"2.5.5.5", 22, true,  0, false, 0, 0,        u"Unix User Login Shell", kLoginShellGuid,    "loginShell attribute created",         "Create loginShell Attribute failed."},
    {u"memberUID",          u"1.3.6.1.1.1.1.12",               u"2.5.5.5", 22, false, 0, false, 0, 0,        u"Unix group members",    kMemberUidGuid,     "memberUid attribute created",          "Create Attribute memberUID failed."},
    {u"uid",                u"0.9.2342.19200300.100.1.1",      u"2.5.5.5", 22, true,  1, false, 0, 0,        u"Unix User ID",          kUidGuid,           "uid attribute created",                "Create Attribute uid failed."},
    {u"msSFUPassword",      u"1.2.840.113556.1.4.7000.187.73", u"2.5.5.5", 22, true,  0, false, 0, 0,        u"Unix Password Field",   kPasswordGuid,      "msSFUPassword attribute created",      "Create Attribute msSFUPassword failed."},
    {u"msSFUName",          u"1.2.840.113556.1.4.7000.187.69", u"2.5.5.5", 22, true,  1, false, 0, 0,        u"SFU Unix Name",         kSfuNameGuid,       "msSFUName attribute created",          "Create Attribute msSFUName failed."},
};

// The optional attributes of posixAccount. Every name must be a name in kAttributes, because the
// classes are created after the attributes and refer to them by these strings.
constexpr std::u16string_view kPosixAccountMay[] = {
    u"uidNumber", u"gidNumber", u"msSFUHomeDirectory", u"gecos", u"loginShell", u"uid", u"msSFUPassword"};
// "memberUID" is spelled as the attribute's name in kAttributes. msSFUName and msSFUPassword
// appear only in posixGroup's list.
constexpr std::u16string_view kPosixGroupMay[] = {u"gidNumber", u"memberUID", u"msSFUPassword", u"msSFUName"};

// Created after every attribute and after a schema cache refresh. Both classes also take the
// shared auxiliary, security and hiding values from the header.
constexpr ClassDefinition kClasses[] = {
    {u"posixAccount", u"1.3.6.1.1.1.2.0", u"Posix Account", kPosixAccountGuid, kPosixAccountMay, "posixAccount class defined", "Create Class posixAccount failed."},
    {u"posixGroup",   u"1.3.6.1.1.1.2.2", u"Posix Group",   kPosixGroupGuid,   kPosixGroupMay,   "posixGroup class defined",   "Create Class posixGroup failed."},
};

// Each probe repeats its class's governs_id and GUID. CheckNamingConflicts matches any object
// whose cn, attributeID, governsID or schemaIDGUID equals these.
constexpr ConflictProbe kClassProbes[] = {
    {kPosixAccountGuid, u"posixAccount", u"1.3.6.1.1.1.2.0"},
    {kPosixGroupGuid,   u"posixGroup",   u"1.3.6.1.1.1.2.2"},
};

// msSFUPassword and msSFUName have no probe; the home directory is probed
// under its RFC 2307 name and OID.
constexpr ConflictProbe kAttributeProbes[] = {
    {kUidNumberGuid,     u"uidNumber",          u"1.3.6.1.1.1.1.0"},
    {kGidNumberGuid,     u"gidNumber",          u"1.3.6.1.1.1.1.1"},
    {kGecosGuid,         u"gecos",              u"1.3.6.1.1.1.1.2"},
    {kHomeDirectoryGuid, u"posixHomeDirectory", u"1.3.6.1.1.1.1.3"},
    {kLoginShellGuid,    u"loginShell",         u"1.3.6.1.1.1.1.4"},
    {kMemberUidGuid,     u"memberUID",          u"1.3.6.1.1.1.1.12"},
    {kUidGuid,           u"uid",                u"0.9.2342.19200300.100.1.1"},
};

constexpr AuxiliaryLink kLinks[] = {
    {u"posixAccount", u"CN=user"},
    {u"posixGroup",   u"CN=group"},
};
// clang-format on

}  // namespace

// The spans view static constexpr arrays, so they stay valid for the whole run. Callers walk them
// in table order, which is creation order.
std::span<const AttributeDefinition> AttributeDefinitions() { return kAttributes; }
std::span<const ClassDefinition> ClassDefinitions() { return kClasses; }
std::span<const ConflictProbe> ClassProbes() { return kClassProbes; }
std::span<const ConflictProbe> AttributeProbes() { return kAttributeProbes; }
std::span<const AuxiliaryLink> AuxiliaryLinks() { return kLinks; }

}  // namespace schemaext
