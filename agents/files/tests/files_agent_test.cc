// The file-system agent loaded as the agent table loads it, over real files
// in a temporary folder registered as its root.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "agent_testing.h"
#include "stored_zip.h"
#include "trvcmn/agent.h"
#include "trvcmn/config.h"

namespace {

namespace fs = std::filesystem;
using agent_testing::HandleOf;

// A temporary docs folder with sub and .hidden inside is registered as the root. Start loads
// trvfiles.so as agent type 0 under the display name "Documents", as in the agent's parts table.
class FilesAgentTest : public agent_testing::AgentTest {
 protected:
  void SetUp() override {
    dir_ = sandbox_.dir();
    fs::create_directories(dir_ / "docs" / "sub");
    fs::create_directories(dir_ / "docs" / ".hidden");
    Start("trvfiles.so", "Files", 0, dir_ / "docs", "Documents");
  }

  fs::path dir_;
};

// 2500 bytes read into a 1000-byte buffer arrive as 1000, 1000 and 500; the loop ends on the first
// nonzero return, past the end.
TEST_F(FilesAgentTest, ReadsARealFileInPieces) {
  std::string content(2500, '\0');
  // A repeating alphabet, so a piece read out of place changes the compared text.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
  const std::string path = Write("big.txt", content);
  OBJECT_HANDLE* handle = HandleOf(path);
  OBJECT_CONNECTION* c = rIoConnect(handle, &v_->read);
  ASSERT_NE(c, OBJCONN_FAILED);
  const auto conn = reinterpret_cast<uintptr_t>(c);

  std::vector<unsigned long> pieces;
  std::string read;
  unsigned char buffer[1000];
  unsigned long got = 0;
  while (rIoReadObject(conn, buffer, sizeof buffer, &got) == 0) {
    pieces.push_back(got);
    read.append(reinterpret_cast<char*>(buffer), got);
  }
  EXPECT_EQ(pieces, (std::vector<unsigned long>{1000, 1000, 500}));
  EXPECT_EQ(read, content);
  unsigned long position = 0;
  EXPECT_EQ(rIoTellObject(conn, &position), 0);
  EXPECT_EQ(position, 2500u);
  // From 2490, only the last 10 bytes remain, and the read returns just those.
  EXPECT_EQ(rIoSeekObject(conn, AGENT_SEEK_BEGIN, 2490), 0);
  ASSERT_EQ(rIoReadObject(conn, buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), content.substr(2490));
  uint64_t size = 0;
  EXPECT_EQ(rIoGetInfoObject(conn, AGENT_INFO_SIZE, &size), 0);
  EXPECT_EQ(size, 2500u);
  // An info kind the agent does not know (999) is refused.
  EXPECT_NE(rIoGetInfoObject(conn, 999, &size), 0);

  // Attributes: size first, then pairs of texts, "location" first.
  unsigned long needed = 0, count = 0;
  long out = 0;
  // The first call, with no buffer, reports the room needed and the number of pairs: at least
  // location, title and extension.
  ASSERT_EQ(rIoReadObjectAttributes(conn, &out, nullptr, 0, &needed, &count), 0);
  ASSERT_GE(count, 3u);
  std::vector<unsigned char> attributes(needed);
  ASSERT_EQ(rIoReadObjectAttributes(conn, &out, attributes.data(), needed, &needed, &count), 0);
  // The buffer begins with pointers, names at even indexes and values at odd ones, each pointing
  // at text further into the same buffer.
  auto** texts = reinterpret_cast<char**>(attributes.data());
  EXPECT_STREQ(texts[0], "location");
  EXPECT_EQ(std::string(texts[1]), path);
  std::map<std::string, std::string> by_name;
  for (unsigned long i = 0; i < count; ++i) by_name[texts[2 * i]] = texts[2 * i + 1];
  EXPECT_EQ(by_name["title"], "big.txt");
  EXPECT_EQ(by_name["extension"], "txt");
  EXPECT_EQ(rIoCloseObject(conn), 0);
  FreeObjectHandle(handle);
}

TEST_F(FilesAgentTest, OpenRefusesWhatIsNotADocumentBelowARoot) {
  const std::string inside = Write("a.txt", "text");
  std::ofstream(dir_ / "outside.txt") << "secret";
  // Each path must be refused twice, by Open (leaving the cookie invalid) and by GetDocument
  // (leaving doc null).
  const std::string kCases[] = {
      (dir_ / "outside.txt").string(),              // not below the root
      (dir_ / "docs" / ".." / "outside.txt").string(),  // escapes through ".."
      (dir_ / "docs" / "missing.txt").string(),     // does not exist
      (dir_ / "docs" / "sub").string(),             // a folder
      "relative/a.txt",                             // not absolute
      std::string(inside + '\0' + "x"),             // a zero byte inside
  };
  for (const std::string& path : kCases) {
    SCOPED_TRACE(path);
    OBJECT_HANDLE* handle = HandleOf(path);
    AGENT_COOKIE cookie = 0;
    EXPECT_NE(v_->read.Open(&cookie, handle), 0);
    EXPECT_EQ(cookie, AGENT_COOKIE_INVALID);
    AGENT_DOCUMENT* doc = nullptr;
    EXPECT_NE(v_->GetDocument(handle, &doc), 0);
    EXPECT_EQ(doc, nullptr);
    FreeObjectHandle(handle);
  }
  // A bad cookie is refused, not followed.
  unsigned long got = 0;
  unsigned char buffer[4];
  // 12345 was never handed out as a cookie, so reading and closing by it must fail.
  EXPECT_NE(v_->read.Read(12345, buffer, 4, &got), 0);
  EXPECT_NE(v_->read.Close(12345), 0);
}

TEST_F(FilesAgentTest, ListsDocumentsAndReadsTheirProperties) {
  Write("b.md", "Intro\n\n# Markdown Title\n\nSome *text* here.\n");
  Write("a.html",
        "<html><head><title>Caf&eacute; &amp; Bar</title><meta name=\"author\" content=\"Ann\">"
        "<style>.x{color:red}</style><script>var hidden=1;</script></head>"
        "<body><p>Hello&nbsp;world &#x263A;</p><p>second</p></body></html>");
  Write("sub/c.rst", "=======\nRST Doc\n=======\n\nBody text.\n");
  Write("sub/code.cc", "int main() { return 0; }\n");
  // An ELF header with zero bytes: listed like any file, but GetDocument refuses it as binary.
  Write("sub/blob.bin", std::string("\x7f" "ELF\0\0\0\x01\x02", 9));
  // Name and text are written as UTF-8; the agent hands them out in cp1252, so ü becomes FC and ß
  // becomes DF.
  Write("\xC3\xBC" "ber.txt", "gr\xC3\xBC\xC3\x9F" "e\n");  // UTF-8 name and text
  // Nothing below .hidden may appear in the listing.
  Write(".hidden/secret.txt", "never listed");

  AGENT_COOKIE e = 0;
  ASSERT_EQ(v_->EnumBegin(root_key_.c_str(), &e), 0);
  std::vector<std::string> listed;
  std::map<std::string, std::string> titles, texts, authors;
  AGENT_DOC_ENTRY entry{};
  int rc;
  while ((rc = v_->EnumNext(e, &entry)) == 0) {
    const std::string path(reinterpret_cast<const char*>(entry.handle->data), entry.handle->length);
    // The docs folder's path and the slash after it are cut off, leaving the path below the root.
    listed.push_back(path.substr((dir_ / "docs").string().size() + 1));
    EXPECT_GT(entry.modified, 0);
    AGENT_DOCUMENT* doc = nullptr;
    // When GetDocument fails, as for the binary file, the entry is still listed but no properties
    // are recorded.
    if (v_->GetDocument(entry.handle, &doc) == 0) {
      titles[listed.back()] = doc->title;
      texts[listed.back()] = std::string(doc->text, doc->textLength);
      authors[listed.back()] = doc->author;
      EXPECT_EQ(doc->modified, entry.modified);
      v_->FreeDocument(doc);
    }
  }
  // The loop must end on 259, the return the test expects once every entry has been handed out.
  EXPECT_EQ(rc, 259);
  EXPECT_EQ(v_->EnumEnd(e), 0);
  // A folder's files in name order, then its subfolders.
  const std::vector<std::string> expected = {"a.html", "b.md", "\xC3\xBC" "ber.txt",
                                             "sub/blob.bin", "sub/c.rst", "sub/code.cc"};
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(titles.count("sub/blob.bin"), 0u);  // binary: skipped
  EXPECT_EQ(titles["a.html"], "Caf\xE9 & Bar");
  EXPECT_EQ(authors["a.html"], "Ann");
  EXPECT_EQ(texts["a.html"].find("hidden"), std::string::npos);
  EXPECT_EQ(texts["a.html"].find("color"), std::string::npos);
  // In cp1252, &nbsp; is A0, and ☺, which has no cp1252 form, becomes "?".
  EXPECT_NE(texts["a.html"].find("Hello\xA0world ?"), std::string::npos) << texts["a.html"];
  EXPECT_NE(texts["a.html"].find("second"), std::string::npos);
  EXPECT_EQ(titles["b.md"], "Markdown Title");
  EXPECT_EQ(titles["sub/c.rst"], "RST Doc");
  // Source code is plain text with no title of its own, so the file name is the title.
  EXPECT_EQ(titles["sub/code.cc"], "code.cc");
  EXPECT_EQ(texts["\xC3\xBC" "ber.txt"], "gr\xFC\xDF" "e\n");
  EXPECT_EQ(titles["\xC3\xBC" "ber.txt"], "\xFC" "ber.txt");

  // Field names, with room asked first.
  unsigned long needed = 0, count = 0;
  // Asked with no room, GetFieldNames returns 122 and reports the room needed in needed.
  EXPECT_EQ(v_->GetFieldNames(nullptr, 0, &needed, &count), 122);
  // One pointer more than needed / sizeof(char*), so the vector is never empty and a remainder
  // still fits.
  std::vector<char*> names(needed / sizeof(char*) + 1);
  ASSERT_EQ(v_->GetFieldNames(names.data(), needed, &needed, &count), 0);
  std::vector<std::string> got(names.begin(), names.begin() + count);
  EXPECT_EQ(got, (std::vector<std::string>{"location", "title", "extension", "subject", "author"}));

  // The root's location.
  char location[512];
  EXPECT_EQ(v_->GetRootLocation(root_key_.c_str(), location, sizeof location, &needed), 0);
  EXPECT_EQ(std::string(location), (dir_ / "docs").string());
  // Three bytes cannot hold the location, so the same 122 comes back.
  EXPECT_EQ(v_->GetRootLocation(root_key_.c_str(), location, 3, &needed), 122);
}

// Compressed documents are read by the kind of the name inside; damaged or
// binary contents are skipped like any binary file.
TEST_F(FilesAgentTest, ReadsCompressedDocuments) {
  // ASSERT inside a lambda returns only from the lambda, so a failed write ends just that call.
  auto write_gz = [&](const std::string& relative, const std::string& content) {
    const std::string path = (dir_ / "docs" / relative).string();
    gzFile f = gzopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(gzwrite(f, content.data(), static_cast<unsigned>(content.size())), static_cast<int>(content.size()));
    gzclose(f);
  };
  write_gz("guide.rst.gz", "=====\nGuide\n=====\n\nCompressed body.\n");
  // Only the inner name's kind matters. This one is still read as text, and its title is the whole
  // file name.
  write_gz("changelog.Debian.gz", "pkg (1.0) unstable; urgency=low\n");
  // A PNG inside the gzip is binary: 11.
  write_gz("image.png.gz", std::string("\x89PNG\0\0\0\x0d", 8));
  // A PDF is not read from inside a gzip: 11.
  write_gz("report.pdf.gz", "%PDF-1.4 not read compressed");
  // A valid gzip header followed by garbage fails to decompress: 11.
  Write("damaged.txt.gz", std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03garbage", 18));

  struct Case {
    const char* file;
    int result;
    const char* title;  // when read
    const char* text;   // a part of the text, when read
  };
  const Case kCases[] = {
      {"guide.rst.gz", 0, "Guide", "Compressed body."},
      {"changelog.Debian.gz", 0, "changelog.Debian.gz", "urgency=low"},
      {"image.png.gz", 11, nullptr, nullptr},        // ERROR_BAD_FORMAT
      {"report.pdf.gz", 11, nullptr, nullptr},
      {"damaged.txt.gz", 11, nullptr, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    OBJECT_HANDLE* h = HandleOf((dir_ / "docs" / c.file).string());
    AGENT_DOCUMENT* doc = nullptr;
    EXPECT_EQ(v_->GetDocument(h, &doc), c.result);
    if (doc) {
      EXPECT_STREQ(doc->title, c.title);
      EXPECT_NE(std::string(doc->text, doc->textLength).find(c.text), std::string::npos);
      v_->FreeDocument(doc);
    }
    FreeObjectHandle(h);
  }
}

TEST_F(FilesAgentTest, ExtractsPdfThroughPdftotext) {
  // Runs only where pdftotext is installed. The test expects kTinyPdf to carry the title "Tiny"
  // and the author "Pat".
  if (access("/usr/bin/pdftotext", X_OK) != 0) GTEST_SKIP() << "pdftotext is not installed";
  const std::string path = Write("tiny.pdf", agent_testing::kTinyPdf);
  OBJECT_HANDLE* handle = HandleOf(path);
  AGENT_DOCUMENT* doc = nullptr;
  ASSERT_EQ(v_->GetDocument(handle, &doc), 0);
  EXPECT_STREQ(doc->title, "Tiny");
  EXPECT_STREQ(doc->author, "Pat");
  EXPECT_NE(std::string(doc->text, doc->textLength).find("Hello PDF"), std::string::npos);
  EXPECT_STREQ(doc->extension, "pdf");
  v_->FreeDocument(doc);
  FreeObjectHandle(handle);
}

// Office documents of each format, built here as zips of their XML parts:
// the body parts give the text, the metadata part the properties.
TEST_F(FilesAgentTest, ExtractsOfficeDocumentsThroughUnzip) {
  if (access("/usr/bin/unzip", X_OK) != 0) GTEST_SKIP() << "unzip is not installed";
  // The same core.xml serves the three OOXML cases, so each checks the same title, subject and
  // author.
  const std::string core =
      "<cp:coreProperties xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Quarterly "
      "plan</dc:title><dc:subject>Budget</dc:subject><dc:creator>Ann</dc:creator></cp:coreProperties>";
  const std::string odf_meta =
      "<office:document-meta><office:meta><dc:title>Open plan</dc:title><dc:description>Notes"
      "</dc:description><meta:initial-creator>Bo</meta:initial-creator></office:meta></office:document-meta>";
  auto odf_content = [](const std::string& body) {
    return "<office:document-content><office:body>" + body + "</office:body></office:document-content>";
  };
  struct Case {
    const char* file;
    std::vector<stored_zip::Part> parts;
    const char* title;
    const char* subject;
    const char* author;
    std::vector<std::string> text;  // parts of the text, each on a line of its own
  };
  const Case kCases[] = {
      {"letter.docx",
       {{"[Content_Types].xml", "<Types/>"},
        {"word/document.xml",
         "<w:document><w:body><w:p><w:r><w:t>Dear Stra\xC3\x9F" "e,</w:t></w:r></w:p>"
         "<w:p><w:r><w:t>see &lt;below&gt;</w:t></w:r></w:p></w:body></w:document>"},
        {"docProps/core.xml", core}},
       "Quarterly plan", "Budget", "Ann", {"Dear Stra\xDF" "e,", "see <below>"}},
      {"deck.pptx",
       {{"ppt/slides/slide1.xml", "<p:sld><a:p><a:r><a:t>First slide</a:t></a:r></a:p></p:sld>"},
        {"ppt/slides/slide2.xml", "<p:sld><a:p><a:r><a:t>Second slide</a:t></a:r></a:p></p:sld>"},
        {"docProps/core.xml", core}},
       "Quarterly plan", "Budget", "Ann", {"First slide", "Second slide"}},
      {"sheet.xlsx",
       {{"xl/sharedStrings.xml", "<sst><si><t>Revenue</t></si><si><t>Costs</t></si></sst>"},
        {"docProps/core.xml", core}},
       "Quarterly plan", "Budget", "Ann", {"Revenue", "Costs"}},
      {"text.odt",
       {{"mimetype", "application/vnd.oasis.opendocument.text"},
        {"content.xml", odf_content("<office:text><text:h>Heading</text:h><text:p>Body "
                                    "text</text:p></office:text>")},
        {"meta.xml", odf_meta}},
       "Open plan", "Notes", "Bo", {"Heading", "Body text"}},
      {"slides.odp",
       {{"content.xml", odf_content("<office:presentation><draw:page><text:p>Only slide</text:p>"
                                    "</draw:page></office:presentation>")},
        {"meta.xml", odf_meta}},
       "Open plan", "Notes", "Bo", {"Only slide"}},
      {"cells.ods",
       {{"content.xml", odf_content("<office:spreadsheet><table:table-cell><text:p>North</text:p>"
                                    "</table:table-cell><table:table-cell><text:p>South</text:p>"
                                    "</table:table-cell></office:spreadsheet>")}},
       "cells.ods", "", "", {"North", "South"}},  // no metadata part: the name is the title
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    OBJECT_HANDLE* h = HandleOf(Write(c.file, stored_zip::Archive(c.parts)));
    AGENT_DOCUMENT* doc = nullptr;
    ASSERT_EQ(v_->GetDocument(h, &doc), 0);
    EXPECT_STREQ(doc->title, c.title);
    EXPECT_STREQ(doc->subject, c.subject);
    EXPECT_STREQ(doc->author, c.author);
    const std::string text = "\n" + std::string(doc->text, doc->textLength) + "\n";
    for (const std::string& line : c.text)
      EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << text;
    v_->FreeDocument(doc);
    FreeObjectHandle(h);
  }

  // What is no zip, or lacks its body part, is no document.
  for (const auto& [file, bytes] :
       {std::pair<std::string, std::string>{"plain.docx", "not a zip at all"},
        {"empty.odt", stored_zip::Archive({{"meta.xml", odf_meta}})}}) {
    SCOPED_TRACE(file);
    OBJECT_HANDLE* h = HandleOf(Write(file, bytes));
    AGENT_DOCUMENT* doc = nullptr;
    EXPECT_EQ(v_->GetDocument(h, &doc), 11);  // ERROR_BAD_FORMAT
    EXPECT_EQ(doc, nullptr);
    FreeObjectHandle(h);
  }
}

}  // namespace

namespace {

// A folder that cannot be listed, or a root that is not there (a disc not
// inserted), is reported as a part missing from the listing, by the handle
// beginning its documents share; the listing goes on past it.
TEST_F(FilesAgentTest, ListingReportsWhatItCouldNotRead) {
  Write("a.txt", "a");
  fs::create_directories(dir_ / "docs" / "locked");
  Write("locked/x.txt", "x");
  Write("sub/b.txt", "b");
  fs::permissions(dir_ / "docs" / "locked", fs::perms::none);
  // A second root key whose Path names a folder that does not exist; SetRegValue returns 1 when it
  // succeeds.
  const std::string missing_key = key_ + "\\Roots\\1";
  ASSERT_EQ(SetRegValue(missing_key.c_str(), "Path", (dir_ / "absent").string()), 1);

  std::vector<std::pair<int, std::string>> got;
  {
    agent_testing::WithoutOverridingPermissions as_a_user;
    // Listed inside the WithoutOverridingPermissions scope, so locked's missing permissions take
    // effect. Each pair is the return code and the path with dir_'s prefix cut off.
    got = agent_testing::ListEntries(v_, dir_.string().size());
  }
  fs::permissions(dir_ / "docs" / "locked", fs::perms::owner_all);
  // locked is reported as incomplete by its own path with a trailing slash, and the listing goes
  // on to sub, then to the absent second root.
  const std::vector<std::pair<int, std::string>> want = {
      {0, "/docs/a.txt"}, {AGENT_ENUM_INCOMPLETE, "/docs/locked/"}, {0, "/docs/sub/b.txt"},
      {AGENT_ENUM_INCOMPLETE, "/absent"}};
  EXPECT_EQ(got, want);
}

TEST_F(FilesAgentTest, DocumentPastTheSizeLimitIsNotRead) {
  const std::string path = Write("huge.txt", "");
  // 256 MiB plus one byte, one byte past the size limit; the file is sparse, so it costs no disk.
  fs::resize_file(path, (uint64_t{256} << 20) + 1);  // sparse: costs no disk
  OBJECT_HANDLE* h = HandleOf(path);
  AGENT_DOCUMENT* doc = nullptr;
  EXPECT_EQ(v_->GetDocument(h, &doc), AGENT_ERROR_TOO_LARGE);
  EXPECT_EQ(doc, nullptr);
  FreeObjectHandle(h);
}

// Once the indexer calls the read off, the agent returns at once, and an
// extractor program it started for the document is ended, not left running.
TEST_F(FilesAgentTest, CalledOffReadEndsAtOnceWithItsExtractor) {
  // The set-cancel function is reached through its reserved slot in the vector table.
  auto set_cancel = reinterpret_cast<AGENT_SET_CANCEL_FN>(v_->reserved[AGENT_SLOT_SET_CANCEL]);
  ASSERT_NE(set_cancel, nullptr);
  // An extractor that never finishes; it tells its process id first.
  const fs::path tools = dir_ / "tools";
  fs::create_directories(tools);
  const std::string started = (dir_ / "started").string();
  // The script writes its pid to a temporary file and renames it, so the reader never sees a
  // partial number. exec keeps that pid for the sleep that follows.
  std::ofstream(tools / "pdftotext") << "#!/bin/sh\necho $$ > " << started << ".tmp\nmv " << started
                                     << ".tmp " << started << "\nexec sleep 600\n";
  fs::permissions(tools / "pdftotext", fs::perms::owner_all);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // tools is put first in PATH, so this script is the pdftotext the agent runs.
  setenv("PATH", (tools.string() + ":" + path).c_str(), 1);

  struct Case {
    const char* file;
    std::string content;
    bool wait_for_extractor;
  };
  // The 8 MiB page is called off at once and must stop the agent's own extraction. The PDF is
  // called off only once the script has started, so the agent is already waiting on the program.
  const Case kCases[] = {
      {"page.html", std::string(8 << 20, 'x'), false},
      {"paper.pdf", "%PDF-1.4", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    fs::remove(started);
    struct Question {
      const std::string* started;
      bool wait;
    } question{&started, c.wait_for_extractor};
    set_cancel(
        [](void* context) -> int {
          auto* q = static_cast<Question*>(context);
          // 1 calls the read off: at once when not waiting, otherwise once the pid file exists.
          return !q->wait || fs::exists(*q->started) ? 1 : 0;
        },
        &question);
    OBJECT_HANDLE* h = HandleOf(Write(c.file, c.content));
    AGENT_DOCUMENT* doc = nullptr;
    EXPECT_EQ(v_->GetDocument(h, &doc), AGENT_ERROR_CANCELLED);
    EXPECT_EQ(doc, nullptr);
    FreeObjectHandle(h);
    if (c.wait_for_extractor) {
      std::ifstream in(started);
      pid_t pid = 0;
      ASSERT_TRUE(in >> pid);
      // Signal 0 only probes. ESRCH means no such process is left, not even one waiting to be
      // reaped, so the program was ended and waited for.
      const bool gone = kill(pid, 0) != 0 && errno == ESRCH;
      EXPECT_TRUE(gone);
      // A survivor is killed so that a failure leaves nothing running.
      if (!gone) kill(pid, SIGKILL);
    }
  }
  // The cancel question and PATH are restored so later tests run as before.
  set_cancel(nullptr, nullptr);
  setenv("PATH", path.c_str(), 1);
}

}  // namespace
