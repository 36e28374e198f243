// Text and SVG pictures of dialogs and sheets.
#include "platform/dialog_render.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fake_dialog.h"

namespace {

using namespace platform;
using namespace platform::testing;

// Every kind of control where its template puts it.
TEST(DialogRender, TextPlacesEveryControlKind) {
  // Each kind has its own mark: an edit as [text___], the default button double-bracketed, a radio
  // as (*), a check list tick as [x], the selected list line as ">", and an icon as its resource
  // name in braces.
  EXPECT_EQ(RenderDialogText(SampleDialog()),
            "+- Sample -----------------------------------------+\n"
            "|                                                  |\n"
            "|  {102}  Name:   [Ann_____________] [[   OK    ]] |\n"
            "|                                                  |\n"
            "|         [ ] Verbose                [  Cancel   ] |\n"
            "|                                                  |\n"
            "|  +- Interval ----------+ Agents:                 |\n"
            "|  |                     | +---------------------+ |\n"
            "|  | ( ) Daily           | |[x] Files            | |\n"
            "|  | (*) Weekly          | |[ ] Mail             | |\n"
            "|  +---------------------+ |[x] Web              | |\n"
            "|  Language:               +---------------------+ |\n"
            "|                                                  |\n"
            "|  >English                [Select All ]           |\n"
            "|   German                                         |\n"
            "|                                                  |\n"
            "+--------------------------------------------------+\n");
}

// One control in a small dialog: what its row shows.
TEST(DialogRender, TextOfOneControl) {
  // Each case is drawn alone in a 60×40 dialog, and only the start of its row is compared.
  struct Case {
    const char* name;
    ControlState control;
    const char* row;
  };
  ControlState disabled = Control(ControlKind::kButton, 5, "Apply", 4, 4, 40, 14);
  disabled.enabled = false;
  ControlState hidden = Control(ControlKind::kLabel, -1, "secret", 4, 4, 40, 8);
  hidden.visible = false;
  ControlState password = Control(ControlKind::kEdit, 7, "pw", 4, 4, 40, 12, ES_PASSWORD);
  ControlState many = Control(ControlKind::kListBox, 8, "", 4, 4, 60, 48);
  many.lines = Lines({{"a", false}, {"b", false}, {"c", false}, {"d", false}, {"e", false}});
  // A disabled button is drawn in parentheses. A hidden control leaves its row blank. A
  // two-character password shows two stars. A single "&" is dropped and "&&" shows as "&". CP1252
  // bytes come out as UTF-8.
  const Case kCases[] = {
      {"disabled button", disabled, "| ( Apply  )"},
      {"hidden", hidden, "|"},
      {"password", password, "| [**______]"},
      {"access key and a doubled ampersand", Control(ControlKind::kLabel, -1, "&Save && go", 4, 4, 60, 8),
       "| Save & go"},
      {"right aligned", Control(ControlKind::kLabel, -1, "End", 4, 4, 40, 8, SS_RIGHT), "|        End"},
      {"centred", Control(ControlKind::kLabel, -1, "Mid", 4, 4, 40, 8, SS_CENTER), "|    Mid"},
      {"cut to its width", Control(ControlKind::kCheckBox, 9, "A very long text", 4, 4, 40, 10), "| [ ] A very"},
      {"CP1252 to UTF-8", Control(ControlKind::kLabel, -1, "Gr\xF6\xDF" "e \x80", 4, 4, 40, 8),
       "| Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DialogSnapshot d;
    d.caption = "T";
    d.cx = 60;
    d.cy = 40;
    d.controls = {c.control};
    std::string text = RenderDialogText(d);
    // Row 0 of the client area is empty; the control's row comes next.
    size_t row = text.find('\n', text.find('\n') + 1) + 1;
    EXPECT_EQ(text.substr(row, std::string(c.row).size()), c.row) << text;
  }
  // A list longer than its box says how many lines are not shown.
  DialogSnapshot d;
  d.cx = 80;
  d.cy = 60;
  d.controls = {many};
  EXPECT_NE(RenderDialogText(d).find("| c           |    |\n| |(2 more)"), std::string::npos) << RenderDialogText(d);
}

// Parentheses around Apply are the disabled look, as for the disabled button above. Ticking 302 on
// page 1 turns them into brackets. The selected tab is bracketed, and after the switch the text
// "Comment" is no longer drawn.
TEST(DialogRender, SheetShowsTabsPageAndApplyState) {
  FakeDialog sheet(SampleSheet(), nullptr, SampleSheetPages());
  std::string before = RenderDialogText(sheet.Snapshot());
  EXPECT_NE(before.find("|  [General]  Unix "), std::string::npos) << before;
  EXPECT_NE(before.find("[[   OK    ]] [  Cancel  ] (   Apply   )"), std::string::npos) << before;
  sheet.SelectPage(1);
  ASSERT_TRUE(sheet.SetChecked(302, true));
  std::string after = RenderDialogText(sheet.Snapshot());
  EXPECT_NE(after.find("|   General  [Unix] "), std::string::npos) << after;
  EXPECT_NE(after.find("[x] Locked"), std::string::npos) << after;
  EXPECT_NE(after.find("[   Apply   ]"), std::string::npos) << after;
  EXPECT_EQ(after.find("Comment"), std::string::npos) << after;
}

// The SVG is well-formed XML (checked by Python's parser, which the build
// machine has) and escapes what the dialog's texts hold.
TEST(DialogRender, SvgIsWellFormedAndEscaped) {
  DialogSnapshot d = SampleDialog();
  // The caption mixes XML's special characters with a CP1252 byte, which must come out as entities
  // and as UTF-8. The absence of "&Name" shows that access-key ampersands are dropped rather than
  // escaped.
  d.caption = "Fish & <Chips> \"\xE4\"";
  std::string svg = RenderDialogSvg(d);
  EXPECT_NE(svg.find("<title>Fish &amp; &lt;Chips&gt; &quot;\xC3\xA4&quot;</title>"), std::string::npos);
  EXPECT_NE(svg.find(">Weekly</text>"), std::string::npos);
  EXPECT_EQ(svg.find("&Name"), std::string::npos);
  // mkstemp fills in the X's and opens the file. python3 parses it through std::system, and an
  // exit status of 0 means the parse succeeded.
  char path[] = "/tmp/dialog_svg_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, svg.data(), svg.size()), ssize_t(svg.size()));
  close(fd);
  std::string check = "python3 -c 'import sys, xml.dom.minidom as m; m.parse(sys.argv[1])' " + std::string(path);
  EXPECT_EQ(std::system(check.c_str()), 0) << svg;
  unlink(path);
}

}  // namespace
