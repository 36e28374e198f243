/*
 * Checks resource tables: string lookup by number, dialog and menu templates found by number or by
 * case-insensitive name, and a ResourceSource that asks a loaded language library first and falls
 * back to the built-in table. The first field of a table is its size, so fields beyond that size
 * are never read; kOldTable and the size-four table show this. StringsSorted is checked at compile
 * time, and both the unsorted and the duplicate arrays fail it, so ids must rise strictly.
 */
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

#include "platform/error_codes.h"
#include "platform/last_error.h"

namespace {

// clang-format off
constexpr StringResource kBuiltIn[] = {
  {1,   "An unspecified error occurred"},
  {15,  "Error writting to %1!s!.\n%2!s!."},
  {422, "Trevalo Search Lindor 97 Indexer"},
  {423, " "},
};
// clang-format on
static_assert(platform::StringsSorted(kBuiltIn));
// Holds only strings, so all template lookups through kTable find nothing.
constexpr TrevaloResourceTable kTable = platform::MakeResourceTable(kBuiltIn);

constexpr StringResource kUnsorted[] = {{2, "b"}, {1, "a"}};
constexpr StringResource kDuplicate[] = {{1, "a"}, {1, "b"}};
static_assert(!platform::StringsSorted(kUnsorted));
static_assert(!platform::StringsSorted(kDuplicate));

constexpr platform::ControlTemplate kControls[] = {
    platform::DefButton(1, "OK", 10, 10, 50, 14),
    platform::Button(2, "Cancel", 70, 10, 50, 14),
};
// The second entry is written out field by field: number 0 and name "NAMED", with a control count
// of 1, so it uses only the first of kControls.
constexpr platform::DialogTemplate kDialogs[] = {
    platform::Dialog(142, "Debug Logging", 186, 95, kControls),
    {0, "NAMED", "Named", 100, 50, "MS Sans Serif", 8, platform::kDialogStyle, kControls, 1},
};
constexpr platform::MenuItemTemplate kMenuItems[] = {
    {0, platform::MF_POPUP, 0, "Menu"},
    {1, platform::MF_STRING, 1011, "Exit"},
    {1, platform::MF_STRING, 40002, "About ..."},
};
constexpr platform::MenuTemplate kMenus[] = {platform::Menu(116, kMenuItems)};
// Strings, dialogs and menus together, for the template tests.
constexpr TrevaloResourceTable kFullTable = platform::MakeResourceTable(kBuiltIn, kDialogs, kMenus);
// A table as a library built before dialogs existed hands it out.
constexpr TrevaloResourceTable kOldTable = {offsetof(TrevaloResourceTable, dialogs), kBuiltIn, 4,
                                            kDialogs, 2, kMenus, 1, nullptr, 0};

struct Case {
  uint32_t id;
  std::string_view text;
};

// Checks each case in turn through LoadString. A wrong id is reported through SCOPED_TRACE.
void ExpectStrings(const platform::ResourceSource& source, std::span<const Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(platform::LoadString(source, c.id), c.text);
  }
}

TEST(Resources, BuiltInTable) {
  platform::ResourceSource source(&kTable);
  constexpr Case kCases[] = {
      {1, "An unspecified error occurred"},
      {15, "Error writting to %1!s!.\n%2!s!."},
      {422, "Trevalo Search Lindor 97 Indexer"},
      {423, " "},
  };
  ExpectStrings(source, kCases);
}

TEST(Resources, MissingIdIsAnError) {
  platform::ResourceSource source(&kTable);
  platform::ResourceSource empty(nullptr);
  // The ids are chosen around the present ones: 0 and 2 on either side of 1, 421 and 424 on either
  // side of 422 and 423, and the largest id. All must give an empty string with
  // ERROR_RESOURCE_NAME_NOT_FOUND.
  for (uint32_t id : {0u, 2u, 421u, 424u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(id);
    platform::SetLastError(0);
    EXPECT_EQ(platform::LoadString(source, id), "");
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_RESOURCE_NAME_NOT_FOUND);
  }
  platform::SetLastError(0);
  // A source built on a null table finds nothing, but it reports the same error rather than
  // failing some other way.
  EXPECT_EQ(platform::LoadString(empty, 1), "");
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST(Resources, LanguageLibraryAnswersFirst) {
  platform::HMODULE de = platform::LoadLibrary("module_test_resDE");
  ASSERT_NE(de, nullptr) << platform::ModuleErrorText();
  platform::ResourceSource source(&kTable);
  // Use succeeds only for a library that exports a resource table. After it, that table is
  // searched before the built-in one.
  ASSERT_TRUE(source.Use(de));
  EXPECT_EQ(source.module(), de);
  constexpr Case kTranslated[] = {
      {1, "Ein unbekannter Fehler ist aufgetreten"},
      {422, "Trevalo Search Lindor 97 Indizierer"},
      {15, "Error writting to %1!s!.\n%2!s!."},  // not translated: built-in
  };
  ExpectStrings(source, kTranslated);
  // Reset drops the language library, so the built-in English text answers again.
  source.Reset();
  EXPECT_EQ(platform::LoadString(source, 422), "Trevalo Search Lindor 97 Indexer");
  EXPECT_TRUE(platform::FreeLibrary(de));
}

TEST(Resources, LibraryWithoutTablesIsRefused) {
  platform::HMODULE plain = platform::LoadLibrary("module_test_lib");
  ASSERT_NE(plain, nullptr);
  platform::ResourceSource source(&kTable);
  platform::SetLastError(0);
  // The library exports no resource table, so Use fails with ERROR_PROC_NOT_FOUND and leaves no
  // module in use.
  EXPECT_FALSE(source.Use(plain));
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(source.module(), nullptr);
  EXPECT_EQ(platform::LoadString(source, 422), "Trevalo Search Lindor 97 Indexer");
  EXPECT_TRUE(platform::FreeLibrary(plain));
}

TEST(Resources, OlderTableWithoutStringsIsEmpty) {
  // A table whose library predates the string fields.
  TrevaloResourceTable old{sizeof(uint32_t), kBuiltIn, 4};
  EXPECT_EQ(platform::FindString(old, 1), nullptr);
}

}  // namespace

TEST(Resources, TemplatesByNumberOrName) {
  platform::ResourceSource source(&kFullTable);
  const platform::DialogTemplate* dialog = source.FindDialog(142);
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(dialog->caption, "Debug Logging");
  ASSERT_EQ(dialog->control_count, 2u);
  EXPECT_EQ(dialog->controls[0].kind, platform::ControlKind::kDefButton);
  // The template is stored as "NAMED", so a lowercase lookup shows that name matching ignores
  // case.
  ASSERT_NE(source.FindDialog("named"), nullptr);  // names ignore case
  EXPECT_STREQ(source.FindDialog("named")->caption, "Named");
  const platform::MenuTemplate* menu = source.FindMenu(116);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->items[2].command, 40002u);

  platform::SetLastError(0);
  EXPECT_EQ(source.FindDialog(143), nullptr);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_RESOURCE_NAME_NOT_FOUND);
  // The named dialog has number 0, yet a lookup by 0 must not return it.
  EXPECT_EQ(source.FindDialog(0u), nullptr);  // only named templates have number 0
  EXPECT_EQ(source.FindIcon(102), nullptr);
  // Fields past the size a library was built with are never read.
  EXPECT_EQ(platform::FindDialog(kOldTable, 142), nullptr);
  EXPECT_EQ(platform::FindMenu(kOldTable, 116), nullptr);
  EXPECT_NE(platform::FindString(kOldTable, 422), nullptr);
}

TEST(Resources, LanguageLibraryDialogsFirst) {
  platform::HMODULE de = platform::LoadLibrary("module_test_resDE");
  ASSERT_NE(de, nullptr) << platform::ModuleErrorText();
  platform::ResourceSource source(&kFullTable);
  ASSERT_TRUE(source.Use(de));
  // The translated dialog hides the built-in dialog of the same number.
  EXPECT_STREQ(source.FindDialog(142)->caption, "Debug-Protokollierung");
  EXPECT_STREQ(source.FindDialog("named")->caption, "Named");  // not translated: built-in
  // ModuleResources gives the library's own table directly, without a ResourceSource.
  EXPECT_STREQ(platform::ModuleResources(de)->dialogs[0].caption, "Debug-Protokollierung");
  EXPECT_TRUE(platform::FreeLibrary(de));
}
