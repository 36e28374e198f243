// The dispatcher's resources: the German library carries every dialog,
// control, menu command and string of the built-in tables, translated.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "dispatcher_resources.h"
#include "platform/menu.h"
#include "platform/module.h"
#include "platform/resources.h"

namespace {

using namespace platform;

// The lambda runs only on the first call, so the library is loaded once for every test; when the
// load fails, null is cached and later calls do not retry.
const TrevaloResourceTable* German() {
  static const TrevaloResourceTable* table = [] {
    HMODULE library = LoadLibrary(std::string(std::getenv("TREVALO_TEST_BIN")) + "/ptvdllDE.so");
    return library ? ModuleResources(library) : nullptr;
  }();
  return table;
}

// Only each control's id and kind go into the set, so the order of the controls, their texts and
// their positions do not count; two controls with the same id and kind count once.
std::set<std::pair<int, ControlKind>> Controls(const DialogTemplate& dialog) {
  std::set<std::pair<int, ControlKind>> controls;
  for (size_t i = 0; i < dialog.control_count; ++i) {
    controls.emplace(dialog.controls[i].id, dialog.controls[i].kind);
  }
  return controls;
}

TEST(PtvdllResources, GermanMatchesTheBuiltInTables) {
  const TrevaloResourceTable& english = ptvdll::BuiltInResources();
  const TrevaloResourceTable* german = German();
  ASSERT_NE(german, nullptr) << ModuleErrorText();
  // Equal counts, with every English id found in German below, mean that no string is missing from
  // the German table.
  ASSERT_EQ(german->string_count, english.string_count);
  for (size_t i = 0; i < english.string_count; ++i) {
    const StringResource* de = FindString(*german, english.strings[i].id);
    ASSERT_NE(de, nullptr) << english.strings[i].id;
    // A string counts as translated only when its text differs from the English one, so a text
    // that is the same in both languages fails here.
    EXPECT_STRNE(de->text, english.strings[i].text) << english.strings[i].id;
  }
  ASSERT_EQ(german->dialog_count, english.dialog_count);
  for (size_t i = 0; i < english.dialog_count; ++i) {
    const DialogTemplate& en = english.dialogs[i];
    SCOPED_TRACE(en.id);
    const DialogTemplate* de = FindDialog(*german, en.id);
    ASSERT_NE(de, nullptr);
    EXPECT_EQ(Controls(*de), Controls(en));
    // Captions are not compared, except for the dispatcher window's caption checked after the
    // loop.
    EXPECT_EQ(de->style, en.style);
  }
  // The dispatcher window's caption names it in every language.
  EXPECT_STREQ(FindDialog(*german, ptvdll::kDlgDispatcher)->caption, "Trevalo Search CD-ROM Toolkit Query Dispatcher");
  const MenuTemplate* menu = FindMenu(*german, ptvdll::kMenuIcon);
  const MenuTemplate* built_in = FindMenu(english, ptvdll::kMenuIcon);
  ASSERT_TRUE(menu && built_in);
  ASSERT_EQ(menu->item_count, built_in->item_count);
  // Items are paired by position: the commands and nesting depths must match in order, while the
  // item texts may differ.
  for (size_t i = 0; i < menu->item_count; ++i) {
    EXPECT_EQ(menu->items[i].command, built_in->items[i].command) << i;
    EXPECT_EQ(menu->items[i].depth, built_in->items[i].depth) << i;
  }
}

TEST(PtvdllResources, IconsAreImages) {
  ResourceSource resources(&ptvdll::BuiltInResources());
  for (uint32_t id : {ptvdll::kIconWindow, ptvdll::kIconEven, ptvdll::kIconOdd}) {
    SCOPED_TRACE(id);
    HICON icon = LoadIcon(resources, id);
    ASSERT_NE(icon, nullptr);
    const IconResource* image = IconImage(icon);
    // The image data is not taken as a terminated string: its length comes from size.
    std::string svg(reinterpret_cast<const char*>(image->data), image->size);
    EXPECT_TRUE(svg.starts_with("<svg ")) << svg.substr(0, 40);
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
  }
  // Even and odd counts look different.
  EXPECT_NE(LoadIcon(resources, ptvdll::kIconEven), LoadIcon(resources, ptvdll::kIconOdd));
}

}  // namespace
