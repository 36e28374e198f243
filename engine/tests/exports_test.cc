// trvidx.so exports exactly the search functions and the indexing
// interface, nothing else of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

// Runs nm on the library's dynamic symbol table, demangled and without undefined symbols. It keeps
// only names that contain "trvidx" or start with "Idx", so symbols pulled in from the standard
// library or other libraries are ignored, unless their demangled name mentions a trvidx type. If
// nm cannot be started the set comes back empty, and the comparison against the expected set then
// fails.
std::set<std::string> OwnDynamicSymbols(const std::string& library) {
  std::set<std::string> names;
  std::string command = "nm -D -C --defined-only '" + library + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    // The newline is stripped so that names compare exactly with the expected spellings.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // "<address> <kind> <name>"
    size_t name = text.find(' ', text.find(' ') + 1);
    // For "0000000000012340 T IdxEndSearch" the spaces are at offsets 16 and 18, so the name
    // starts at 19. A demangled name may hold spaces of its own, but only the line's first two
    // spaces are looked for and substr keeps all the rest. A line with fewer than two spaces is
    // skipped.
    if (name == std::string::npos) continue;
    std::string symbol = text.substr(name + 1);
    // rfind with position 0 can only match at the start, so it acts as a starts-with test for
    // "Idx".
    if (symbol.find("trvidx") != std::string::npos || symbol.rfind("Idx", 0) == 0) names.insert(symbol);
  }
  pclose(pipe);
  return names;
}

TEST(Exports, AreExactlyTheEngineInterface) {
  // The variable names the directory that holds trvidx.so; if it is unset the test stops here
  // instead of running nm on a wrong path.
  const char* bin = std::getenv("TREVALO_TEST_BIN");
  ASSERT_NE(bin, nullptr);
  const std::set<std::string> expected = {
      "IdxEndSearch",
      "IdxGetAtSearchResult",
      "IdxGetDebug",
      "IdxGetSearchResult",
      "IdxSearchEnumHitWords",
      "IdxSetDebug",
      "IdxStartSearch",
      "trvidx::HitWordFinder::Find(std::basic_string_view<char, std::char_traits<char> >) const",
      "trvidx::HitWordFinder::HitWordFinder(std::vector<std::__cxx11::basic_string<char, std::char_traits<char>, "
      "std::allocator<char> >, std::allocator<std::__cxx11::basic_string<char, std::char_traits<char>, "
      "std::allocator<char> > > > const&)",
      "trvidx::HitWordFinder::HitWordFinder(trvidx::HitWordFinder&&)",
      "trvidx::HitWordFinder::operator=(trvidx::HitWordFinder&&)",
      "trvidx::HitWordFinder::~HitWordFinder()",
      "trvidx::IndexDirectory[abi:cxx11]()",
      "trvidx::IndexWriter::Commit()",
      "trvidx::IndexWriter::Delete(unsigned int, std::basic_string_view<char, std::char_traits<char> >)",
      "trvidx::IndexWriter::IndexWriter(std::unique_ptr<trvidx::IndexWriter::Impl, "
      "std::default_delete<trvidx::IndexWriter::Impl> >)",
      "trvidx::IndexWriter::IndexWriter(trvidx::IndexWriter&&)",
      "trvidx::IndexWriter::Find(unsigned int, std::basic_string_view<char, std::char_traits<char> >)",
      "trvidx::IndexWriter::LastNumber()",
      "trvidx::IndexWriter::List()",
      "trvidx::IndexWriter::MarkUnreadable(unsigned int, std::basic_string_view<char, std::char_traits<char> >, long, "
      "unsigned int)",
      "trvidx::IndexWriter::Walk(std::function<bool (unsigned int)> const&, std::function<platform::Status "
      "(trvidx::IndexedObject const&)> const&)",
      "trvidx::IndexWriter::Open(std::__cxx11::basic_string<char, std::char_traits<char>, "
      "std::allocator<char> > const&)",
      "trvidx::IndexWriter::Prepare(trvidx::IndexDocument const&) const",
      "trvidx::IndexWriter::Rebuilding() const",
      "trvidx::IndexWriter::Replace(trvidx::IndexDocument const&)",
      "trvidx::IndexWriter::Replace(trvidx::PreparedDocument)",
      "trvidx::PreparedDocument::PreparedDocument(std::unique_ptr<trvidx::PreparedDocument::Impl, "
      "std::default_delete<trvidx::PreparedDocument::Impl> >)",
      "trvidx::PreparedDocument::PreparedDocument(trvidx::PreparedDocument&&)",
      "trvidx::PreparedDocument::operator=(trvidx::PreparedDocument&&)",
      "trvidx::PreparedDocument::~PreparedDocument()",
      "trvidx::IndexWriter::operator=(trvidx::IndexWriter&&)",
      "trvidx::IndexWriter::~IndexWriter()",
  };
  // Set equality fails both on an extra exported symbol and on a missing one. The expected strings
  // must match nm's demangled output exactly, down to the [abi:cxx11] tags and the std::__cxx11
  // spellings.
  EXPECT_EQ(OwnDynamicSymbols(std::string(bin) + "/trvidx.so"), expected);
}

}  // namespace
