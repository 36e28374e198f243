// The German resource library against the built-in English resources: a
// translation for every text meant for people, and dialogs laid out alike.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>

#include "client_strings.h"
#include "platform/module.h"
#include "platform/resources.h"

namespace {

// The German library is loaded once, from the folder named by TREVALO_TEST_BIN. If that fails,
// every call records a failure and returns an empty table, so lookups find nothing instead of
// reading through null.
const TrevaloResourceTable& German() {
  static const TrevaloResourceTable* table = [] {
    platform::HMODULE de = platform::LoadLibrary(std::string(std::getenv("TREVALO_TEST_BIN")) + "/trvjclientDE.so");
    return de != nullptr ? platform::ModuleResources(de) : nullptr;
  }();
  EXPECT_NE(table, nullptr);
  static const TrevaloResourceTable kEmpty{};
  return table != nullptr ? *table : kEmpty;
}

// Strings that every language shares: the indexer's caption, the query's
// OR-join and the attribute name.
bool Untranslated(uint32_t id) { return (id >= 422 && id <= 427) || id == 432; }

// Every English string ID must have German text that differs from the English, except the shared
// IDs, which must not appear in the German table at all.
TEST(Resources, EveryTextForPeopleIsTranslated) {
  const TrevaloResourceTable& english = jclient::BuiltInStrings();
  for (size_t i = 0; i < english.string_count; ++i) {
    const StringResource& row = english.strings[i];
    SCOPED_TRACE(row.id);
    const StringResource* german = platform::FindString(German(), row.id);
    if (Untranslated(row.id)) {
      EXPECT_EQ(german, nullptr);
      continue;
    }
    ASSERT_NE(german, nullptr);
    // Compares the text content, not the pointers.
    EXPECT_STRNE(german->text, row.text);
  }
}

// Each English dialog needs a German one with the same ID, size and style, and with the same
// controls in the same order: the same kind, ID, style and rectangle.
TEST(Resources, GermanDialogsAreLaidOutAsTheEnglishOnes) {
  const TrevaloResourceTable& english = jclient::BuiltInStrings();
  ASSERT_GT(english.dialog_count, 0u);
  for (size_t i = 0; i < english.dialog_count; ++i) {
    const platform::DialogTemplate& en = english.dialogs[i];
    SCOPED_TRACE(en.id);
    const platform::DialogTemplate* de = platform::FindDialog(German(), en.id);
    ASSERT_NE(de, nullptr);
    EXPECT_EQ(de->cx, en.cx);
    EXPECT_EQ(de->cy, en.cy);
    EXPECT_EQ(de->style, en.style);
    ASSERT_EQ(de->control_count, en.control_count);
    for (size_t c = 0; c < en.control_count; ++c) {
      const platform::ControlTemplate& a = en.controls[c];
      const platform::ControlTemplate& b = de->controls[c];
      SCOPED_TRACE(a.id);
      EXPECT_EQ(b.kind, a.kind);
      EXPECT_EQ(b.id, a.id);
      EXPECT_EQ(b.style, a.style);
      EXPECT_EQ(std::make_tuple(b.x, b.y, b.cx, b.cy), std::make_tuple(a.x, a.y, a.cx, a.cy));
    }
  }
}

}  // namespace
