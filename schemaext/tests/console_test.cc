// PrintLine's formatting and ReportFailure's two forms.
#include "console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace schemaext;

TEST(FormatLine, Conversions) {
  struct Case {
    const char* format;
    std::vector<PrintArg> args;
    const char* expected;
  };
  const Case kCases[] = {
      {"ds path = %S", {std::u16string_view(u"LDAP://dc1/CN=Schema")}, "ds path = LDAP://dc1/CN=Schema"},
      {"added %S class to %S class", {std::u16string_view(u"posixAccount"), std::u16string_view(u"LDAP://x")},
       "added posixAccount class to LDAP://x class"},
      {"%S", {std::u16string_view(u"J\u00f6rg")}, "J\xC3\xB6rg"},
      {"%s %X", {std::string_view("msg"), int64_t{static_cast<int32_t>(0x8000500D)}}, "msg 8000500D"},
      {"%X", {int64_t{0x5012}}, "5012"},  // no prefix, no leading zeros
      {"100%% %d", {int64_t{-3}}, "100% -3"},
      {"missing %S", {}, "missing "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(FormatLine(c.format, c.args), c.expected);
  }
}

// Points the console at a memory stream while write() runs. The console stream is reset to nullptr
// before fclose, so no later print reaches a closed FILE. buffer and size are read only after
// fclose has flushed them.
std::string Capture(void (*write)()) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  SetConsoleStream(out);
  write();
  SetConsoleStream(nullptr);
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// ReportFailure has two shapes. When the code has system text, that text goes on a tab-indented
// line of its own. When it has none, the hex code follows the message after a single space.
TEST(ReportFailure, WithAndWithoutSystemText) {
  EXPECT_EQ(Capture([] { ReportFailure("Create Attribute uid failed.", static_cast<int32_t>(0x80071392)); }),
            "Create Attribute uid failed.\n\tAn object of that name is there already.\n");
  EXPECT_EQ(Capture([] { ReportFailure("User has no rights to extend the schema", static_cast<int32_t>(0x8000500D)); }),
            "User has no rights to extend the schema 8000500D\n");
  EXPECT_EQ(Capture([] { PrintLine("User has no rights to extend the schema"); }),
            "User has no rights to extend the schema\n");
}

}  // namespace
