// quikview as runApp starts it: on a terminal through the pager, on a
// desktop through the opener, and a clear refusal for what it cannot show.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "trvtest/sandbox.h"

namespace {

namespace fs = std::filesystem;

// Each fixture path is the name joined under trvtest::ProcessSandboxDir(), so the files of one
// test process stay together in that directory.
std::string Dir(const std::string& name) { return trvtest::ProcessSandboxDir() + "/" + name; }

// Sets an environment variable, or removes it when value is null, for the object's lifetime, then
// puts back the earlier value or its absence. The change is made in this process, so the quikview
// that RunQuikview spawns inherits it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The optional tells "was unset" apart from "was set to the empty string", so the destructor
    // can restore either.
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  // Only the pointer is kept, not a copy: the name must outlive the object, as the string literals
  // passed here do.
  const char* name_;
  std::optional<std::string> old_;
};

// Appends what read gives until it returns 0 at end of file or -1 on an error, so a failed read
// ends the text early.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  return text;
}

struct Outcome {
  // The code stays -1 when quikview could not be spawned or has no exit code.
  int code = -1;
  std::string out, err;
};

// Runs the built viewer from $TREVALO_TEST_BIN/viewers/quikview with the file as its only
// argument. Standard input is null, and standard output and error are pipes so a pager's output
// can be compared.
Outcome RunQuikview(const std::string& file) {
  platform::SpawnOptions options;
  options.argv = {std::string(std::getenv("TREVALO_TEST_BIN")) + "/viewers/quikview", file};
  options.in = platform::Stdio::kNull;
  options.out = platform::Stdio::kPipe;
  options.err = platform::Stdio::kPipe;
  platform::Result<platform::Child> child = platform::Spawn(options);
  EXPECT_TRUE(child.ok()) << child.status().message();
  if (!child.ok()) return {};
  Outcome run;
  run.out = ReadAll(child->out.get());
  run.err = ReadAll(child->err.get());
  // Waiting comes only after both pipes reach end of file, that is, once quikview and any pager it
  // started have closed them.
  EXPECT_TRUE(child->process.Wait().ok());
  run.code = child->process.exit_code().value_or(-1);
  return run;
}

// Parent directories are created first and the file is truncated. With program set, the owner gets
// read, write and execute, which the fake xdg-open scripts need to run.
void WriteFile(const std::string& path, const std::string& text, bool program = false) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
  if (program) fs::permissions(path, fs::perms::owner_all);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Uses the system's gzip with -c and writes its captured output. The ASSERT returns from Gzip
// only, not from the calling test.
void Gzip(const std::string& from, const std::string& to) {
  platform::Result<platform::RunResult> zipped = platform::RunProgram({"gzip", "-c", from});
  ASSERT_TRUE(zipped.ok() && zipped->exit_code == 0);
  WriteFile(to, zipped->output);
}

class Quikview : public testing::Test {
 protected:
  // image.bin is built with an explicit length of 9 so its NUL bytes are kept. no-programs stays
  // empty, so as PATH it makes every program lookup fail.
  void SetUp() override {
    WriteFile(Dir("doc.txt"), "first line\nsecond line\n");
    WriteFile(Dir("image.bin"), std::string("PNG\0\0data", 9));
    fs::create_directories(Dir("no-programs"));
  }
  // No desktop unless a test sets one up.
  ScopedEnv no_display_{"DISPLAY", nullptr};
  // Both members are constructed before SetUp and destroyed after the test body, so each test
  // starts without DISPLAY and WAYLAND_DISPLAY, that is, with no desktop.
  ScopedEnv no_wayland_{"WAYLAND_DISPLAY", nullptr};
};

TEST_F(Quikview, ShowsTextThroughThePager) {
  {
    // $PAGER is split into words, so cat gets -n and numbers the lines. The inner braces restore
    // PAGER before the next part.
    ScopedEnv pager("PAGER", "cat -n");
    Outcome run = RunQuikview(Dir("doc.txt"));
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "     1\tfirst line\n     2\tsecond line\n");
  }
  // Without a pager anywhere, the file itself.
  ScopedEnv pager("PAGER", nullptr);
  // With PAGER unset and PATH an empty directory, neither less nor more is found, so the file is
  // copied to standard output unchanged.
  ScopedEnv path("PATH", Dir("no-programs").c_str());
  Outcome run = RunQuikview(Dir("doc.txt"));
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "first line\nsecond line\n");
}

// The kernel's documentation comes gzip-compressed, papers as PDF: on a
// terminal both are paged as their text.
TEST_F(Quikview, CompressedTextAndPdfArePagedAsText) {
  // A one-page PDF with a single line of text. pdftotext ends each page with a form feed, which is
  // why the expected output has a second numbered line holding only "\f".
  WriteFile(Dir("paper.pdf"),
            "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
            "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
            "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Contents 4 0 R "
            "/Resources << /Font << /F1 5 0 R >> >> >> endobj\n"
            "4 0 obj << /Length 44 >> stream\nBT /F1 12 Tf 20 50 Td (Plum tart recipe) Tj ET\n"
            "endstream endobj\n5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
            "trailer << /Root 1 0 R >>\n%%EOF\n");
  // For image.bin.gz, the NUL bytes show only after decompression, so the refusal has to come from
  // the look at the uncompressed head.
  for (const char* name : {"doc.txt", "image.bin"}) Gzip(Dir(name), Dir(name) + ".gz");
  // Cut before its check sum: all of the text is there, but not all of the file.
  const std::string zipped = ReadFile(Dir("doc.txt.gz"));
  // The last 8 bytes of a gzip file are its trailer (CRC-32 and length). Without them the first
  // read returns all 23 bytes of text, which are paged. The next read gives 0 with Z_BUF_ERROR, so
  // kDoc is shown and the exit code is still 1.
  WriteFile(Dir("cut.txt.gz"), zipped.substr(0, zipped.size() - 8));
  struct Case {
    const char* file;
    const char* path;  // null: as it is
    int code;
    const char* shown;
    const char* message;  // with code 1
  };
  const char kDoc[] = "     1\tfirst line\n     2\tsecond line\n";
  const Case kCases[] = {
      {"doc.txt.gz", nullptr, 0, kDoc, nullptr},
      {"paper.pdf", nullptr, 0, "     1\tPlum tart recipe\n     2\t\f", nullptr},
      {"image.bin.gz", nullptr, 1, "", ": cannot show it: not a text file"},
      {"cut.txt.gz", nullptr, 1, kDoc, ": cannot show it: damaged gzip data"},
      {"paper.pdf", "no-programs", 1, "", "shown through pdftotext (poppler-utils), which is not there"},
  };
  // An absolute path, so the pager still starts in the last case, where PATH is no-programs and
  // only pdftotext must be missing.
  ScopedEnv pager("PAGER", "/bin/cat -n");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    // Only cases that name a directory change PATH, and the optional restores it at the end of
    // each iteration.
    std::optional<ScopedEnv> path;
    if (c.path) path.emplace("PATH", Dir(c.path).c_str());
    Outcome run = RunQuikview(Dir(c.file));
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_EQ(run.out, c.shown);
    if (c.message) {
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
  }
}

// An HTML page is paged as its text, its title first; the blank lines its
// markup leaves shrink to one, preformatted text keeps its indent.
TEST_F(Quikview, HtmlPagesArePagedAsTheirText) {
  // The expected text shows the title's newline and spaces collapsing to "Plum tart", the style's
  // content dropped, whitespace-only lines and the "\r" merging into one blank line, and the pre
  // block keeping its indent.
  WriteFile(Dir("page.html"),
            "<html><head><title>Plum\n  tart</title><style>h1 { color: red }</style></head>\n"
            "<body>\n  <h1>Recipe</h1>\n   \n \n<p>Bake &amp; serve</p>   \r\n"
            "<pre>  stone\n    halve</pre></body></html>\n");
  WriteFile(Dir("titled.htm"), "<title>Plum tart</title><h1>Plum tart</h1><p>A &lt; B</p>");
  // The upper-case name with .gz checks that the name test ignores case and the compression
  // suffix.
  Gzip(Dir("titled.htm"), Dir("PAGE.HTM.gz"));
  const std::string zipped = ReadFile(Dir("PAGE.HTM.gz"));
  // Cut in the middle, the compressed stream itself breaks off. The whole page is read before any
  // paging, so nothing reaches standard output.
  WriteFile(Dir("cut.html.gz"), zipped.substr(0, zipped.size() / 2));
  // The explicit length of 10 keeps the NUL inside the markup.
  WriteFile(Dir("binary.html"), std::string("<p>a\0b</p>", 10));
  struct Case {
    const char* file;
    int code;
    const char* shown;  // the output, or with code 1 the message
  };
  const Case kCases[] = {
      {"page.html", 0, "Plum tart\n\nRecipe\n\nBake & serve\n\n  stone\n    halve\n"},
      // A page that begins with its title does not show it twice.
      {"PAGE.HTM.gz", 0, "Plum tart\n\nA < B\n"},
      {"cut.html.gz", 1, ": cannot show it: damaged gzip data"},
      {"binary.html", 1, ": cannot show it: not a text file"},
  };
  // A plain cat, so the output is exactly the extracted text.
  ScopedEnv pager("PAGER", "cat");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    Outcome run = RunQuikview(Dir(c.file));
    EXPECT_EQ(run.code, c.code) << run.err;
    if (c.code == 0) {
      EXPECT_EQ(run.out, c.shown);
    } else {
      EXPECT_EQ(run.out, "");
      EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
    }
  }
}

// Every refusal exits 1, writes nothing to standard output and names its reason on standard error.
// A missing file gives strerror's text, and "false" is found on PATH and exits 1.
TEST_F(Quikview, WhatItCannotShowIsRefusedClearly) {
  fs::create_directories(Dir("folder"));
  struct Case {
    std::string file;
    const char* pager;
    const char* message;
  };
  const Case kCases[] = {
      {"", "cat", "quikview: no file to show"},
      {Dir("missing.txt"), "cat", ": cannot show it: No such file or directory"},
      {Dir("folder"), "cat", ": cannot show it: not a file"},
      {Dir("image.bin"), "cat", ": cannot show it: not a text file"},
      {Dir("doc.txt"), "/nonexistent/pager", ": cannot show it: the pager does not start"},
      {Dir("doc.txt"), "false", ": cannot show it: the pager false ended with 1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file + " " + c.pager);
    ScopedEnv pager("PAGER", c.pager);
    Outcome run = RunQuikview(c.file);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

// A desktop whose opener records the file and lets an "application" hold it
// open for a moment after the opener has ended.
TEST_F(Quikview, OnADesktopWaitsWhileTheApplicationHoldsTheFile) {
  const std::string record = Dir("opened");
  // The fake opener records its argument, then ends at once. A background subshell holds the file
  // open on descriptor 3 for a second and only then records "released". Its output goes to
  // /dev/null, so it does not hold RunQuikview's pipes open.
  WriteFile(Dir("desktop/xdg-open"),
            "#!/bin/sh\n"
            "echo \"xdg-open $1\" >> '" + record + "'\n"
            "(exec 3<\"$1\"; sleep 1; echo released >> '" + record + "') >/dev/null 2>&1 &\n",
            true);
  // DISPLAY alone counts as a desktop here. PATH puts the fake opener first but keeps the system
  // directories for sh and sleep.
  ScopedEnv display("DISPLAY", ":77");
  ScopedEnv path("PATH", (Dir("desktop") + ":/usr/bin:/bin").c_str());
  // Spaces, quotes and a semicolon in the name: the record shows it intact only if it reaches
  // xdg-open as one argument with no shell reparsing it.
  const std::string file = Dir("a \"b\"; c.txt");
  WriteFile(file, "text\n");
  Outcome run = RunQuikview(file);
  EXPECT_EQ(run.code, 0) << run.err;
  // "released" is in the record only if quikview ran until the background holder let go of the
  // file.
  EXPECT_EQ(ReadFile(record), "xdg-open " + file + "\nreleased\n");
}

TEST_F(Quikview, AnOpenerThatFailsIsReported) {
  WriteFile(Dir("failing/xdg-open"), "#!/bin/sh\nexit 3\n", true);
  // WAYLAND_DISPLAY alone, with DISPLAY unset by the fixture, also counts as a desktop.
  ScopedEnv display("WAYLAND_DISPLAY", "wayland-9");
  ScopedEnv path("PATH", (Dir("failing") + ":/usr/bin:/bin").c_str());
  Outcome run = RunQuikview(Dir("doc.txt"));
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("the desktop could not open it: xdg-open ended with 3"), std::string::npos)
      << run.err;
}

}  // namespace
