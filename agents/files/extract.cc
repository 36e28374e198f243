// Text and properties of documents by kind.
#include "extract.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace trvfiles {
namespace {

// Pulls text, a title, a subject and an author out of file contents that have already been read.
// Each extractor fills an Extracted in place, sets a property only while it is still empty, and
// walks its input once. Loops test Over, which treats a null Budget as unlimited, so a budget that
// runs out leaves partial output. HTML and XML text is gathered with tags dropped and block tags
// turned into line ends, and DecodeEntities, backed by AppendUtf8 and the sorted kEntities table,
// runs last over the gathered text. Budget::Exhausted samples the clock and the cancel callback on
// every 1024th call, and a stop once found stays found.
bool Over(Budget* budget) { return budget != nullptr && budget->Exhausted(); }

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// prefix must be lower case; false when fewer than prefix.size() bytes remain from at.
bool StartsWithNoCase(std::string_view text, size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size() || at > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(text[at + i]) != prefix[i]) return false;
  return true;
}

// Position of needle (lower case) in text from at on, letter case ignored.
size_t FindNoCase(std::string_view text, std::string_view needle, size_t at) {
  // An empty needle matches at once, at at.
  if (needle.empty()) return at;
  for (size_t i = at; i + needle.size() <= text.size(); ++i) {
    // Only text's letters are folded, so needle must be lower case: "</title" finds "</TITLE".
    if (Lower(text[i]) == needle[0] && StartsWithNoCase(text, i, needle)) return i;
  }
  return std::string_view::npos;
}

// Writes cp as 1 to 4 UTF-8 bytes; zero, surrogates and values past 0x10FFFF become U+FFFD.
// Example: 0x20AC gives E2 82 AC, from 0xE0|2, 0x80|2 and 0x80|0x2C.
void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

struct NamedEntity {
  const char* name;
  uint32_t cp;
};
// The named references that turn up in real documents; sorted by name.
constexpr NamedEntity kEntities[] = {
    {"AElig", 0xC6},   {"Aacute", 0xC1}, {"Agrave", 0xC0}, {"Auml", 0xC4},  {"Ccedil", 0xC7},
    {"Eacute", 0xC9},  {"Egrave", 0xC8}, {"Ntilde", 0xD1}, {"Oslash", 0xD8}, {"Ouml", 0xD6},
    {"Uuml", 0xDC},    {"aacute", 0xE1}, {"acirc", 0xE2},  {"aelig", 0xE6},  {"agrave", 0xE0},
    {"amp", '&'},      {"apos", '\''},   {"aring", 0xE5},  {"auml", 0xE4},   {"bull", 0x2022},
    {"ccedil", 0xE7},  {"copy", 0xA9},   {"deg", 0xB0},    {"eacute", 0xE9}, {"ecirc", 0xEA},
    {"egrave", 0xE8},  {"euml", 0xEB},   {"euro", 0x20AC}, {"gt", '>'},      {"hellip", 0x2026},
    {"iacute", 0xED},  {"icirc", 0xEE},  {"iuml", 0xEF},   {"laquo", 0xAB},  {"ldquo", 0x201C},
    {"lsquo", 0x2018}, {"lt", '<'},      {"mdash", 0x2014}, {"middot", 0xB7}, {"nbsp", 0xA0},
    {"ndash", 0x2013}, {"ntilde", 0xF1}, {"oacute", 0xF3}, {"ocirc", 0xF4},  {"oslash", 0xF8},
    {"ouml", 0xF6},    {"para", 0xB6},   {"quot", '"'},    {"raquo", 0xBB},  {"rdquo", 0x201D},
    {"reg", 0xAE},     {"rsquo", 0x2019}, {"sect", 0xA7},  {"szlig", 0xDF},  {"times", 0xD7},
    {"trade", 0x2122}, {"uacute", 0xFA}, {"ucirc", 0xFB},  {"uuml", 0xFC},   {"yuml", 0xFF},
};

// Binary search, so kEntities must stay sorted in byte order, capitals before small letters; names
// match case-sensitively, so "Eacute" and "eacute" differ.
bool LookupEntity(std::string_view name, uint32_t* cp) {
  auto it = std::lower_bound(std::begin(kEntities), std::end(kEntities), name,
                             [](const NamedEntity& e, std::string_view n) { return e.name < n; });
  if (it == std::end(kEntities) || it->name != name) return false;
  *cp = it->cp;
  return true;
}

// The value of attribute name (lower case) in the inside of a tag.
std::string AttributeValue(std::string_view tag, std::string_view name) {
  // Walks name[=value] pairs from the start of tag and returns the first whose name equals name
  // ignoring case, entity-decoded; a missing attribute, or one without '=', gives an empty string.
  size_t i = 0;
  while (i < tag.size()) {
    while (i < tag.size() && (IsSpace(tag[i]) || tag[i] == '/')) ++i;
    const size_t name_start = i;
    while (i < tag.size() && !IsSpace(tag[i]) && tag[i] != '=' && tag[i] != '/') ++i;
    std::string_view attr = tag.substr(name_start, i - name_start);
    while (i < tag.size() && IsSpace(tag[i])) ++i;
    std::string_view value;
    if (i < tag.size() && tag[i] == '=') {
      ++i;
      while (i < tag.size() && IsSpace(tag[i])) ++i;
      // A quoted value ends at the matching quote, or at the end of tag when the quote is
      // unclosed; an unquoted one ends at white space.
      if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
        const char quote = tag[i++];
        const size_t end = tag.find(quote, i);
        const size_t stop = end == std::string_view::npos ? tag.size() : end;
        value = tag.substr(i, stop - i);
        // With an unclosed quote this steps one past tag.size(), and the loop test then ends the
        // scan.
        i = stop + 1;
      } else {
        const size_t start = i;
        while (i < tag.size() && !IsSpace(tag[i])) ++i;
        value = tag.substr(start, i - start);
      }
    }
    if (attr.size() == name.size() && StartsWithNoCase(attr, 0, name))
      return DecodeEntities(value);
    // An empty name means the scan stood on '=' or at the end; one more step keeps the loop from
    // stalling.
    if (attr.empty()) ++i;
  }
  return {};
}

// Tags after which the text goes on in a new line, so that words of two
// blocks are not run together.
bool IsBlockTag(std::string_view name) {
  // Names must be lower case, as ExtractHtml makes them; the list is searched in order.
  static constexpr std::string_view kBlocks[] = {
      "address", "article", "aside", "blockquote", "br", "dd", "div", "dl", "dt",
      "figcaption", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr",
      "li", "main", "nav", "ol", "p", "pre", "section", "table", "td", "th", "tr", "ul"};
  for (std::string_view b : kBlocks)
    if (name == b) return true;
  return false;
}

// The text between an element's start tag (ending at from) and its end
// tag; from moves past the end tag.
std::string_view ElementText(std::string_view html, std::string_view name, size_t* from) {
  // The end tag is found ignoring case; without one the inner text runs to the end of html and
  // *from becomes html.size().
  const std::string close = "</" + std::string(name);
  const size_t end = FindNoCase(html, close, *from);
  const size_t stop = end == std::string_view::npos ? html.size() : end;
  std::string_view inner = html.substr(*from, stop - *from);
  // *from moves past the '>' of the end tag, or to the end when that '>' is missing.
  const size_t gt = stop == html.size() ? stop : html.find('>', stop);
  *from = gt == std::string_view::npos ? html.size() : gt + 1;
  return inner;
}

// The first element <name>…</name> of an XML text, entities decoded.
std::string XmlElement(std::string_view xml, std::string_view name) {
  // Only "<name" followed by '>' or white space counts, so "<dc:title" does not stop at
  // "<dc:titles"; name must be lower case for FindNoCase.
  const std::string open = "<" + std::string(name);
  size_t at = 0;
  while ((at = FindNoCase(xml, open, at)) != std::string_view::npos) {
    const size_t after = at + open.size();
    if (after < xml.size() && (xml[after] == '>' || IsSpace(xml[after]))) {
      size_t from = xml.find('>', after);
      if (from == std::string_view::npos) return {};
      // A self-closing element has no text; from is at least after, so from - 1 is in range.
      if (xml[from - 1] == '/') return {};
      ++from;
      // Inner markup goes through XmlText, which drops nested tags and decodes entities, then
      // white space is collapsed.
      return CollapseSpace(XmlText(ElementText(xml, name, &from)));
    }
    // A longer name with the same prefix is passed over and the search goes on after it.
    at = after;
  }
  return {};
}

// True when line is at least min_length long and repeats one adornment character, e.g. "====="
// under a five-letter title.
bool IsUnderline(std::string_view line, size_t min_length) {
  static constexpr std::string_view kAdornments = "=-~^*#+\"'`:._";
  if (line.empty() || line.size() < min_length || kAdornments.find(line[0]) == std::string_view::npos)
    return false;
  return std::all_of(line.begin(), line.end(), [&](char c) { return c == line[0]; });
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

// calls_ starts at 0, so the first call looks; after that only calls 1024, 2048 and so on do, and
// a stop once found is returned from then on.
bool Budget::Exhausted() {
  if (why_ != Stop::kNone) return true;
  if (calls_++ % 1024 != 0) return false;
  return ExhaustedNow();
}

bool Budget::ExhaustedNow() {
  if (why_ != Stop::kNone) return true;
  // Cancellation is asked first, so a cancelled run is kCancelled even past the deadline.
  if (cancelled_ != nullptr && cancelled_(context_) != 0) why_ = Stop::kCancelled;
  else if (Clock::now() >= deadline_) why_ = Stop::kTimedOut;
  return why_ != Stop::kNone;
}

// ext must be lower case and without the dot; the named kinds are tested before the plain list,
// and anything else is kUnknown, which ExtractFile reads as plain text.
Kind KindOfExtension(std::string_view ext) {
  static constexpr std::string_view kPlain[] = {
      "txt", "text", "log", "csv", "tsv", "c", "h", "cc", "cpp", "cxx", "hh", "hpp", "hxx",
      "py", "js", "ts", "java", "go", "rs", "sh", "bash", "pl", "pm", "rb", "php", "cs", "sql",
      "json", "xml", "yaml", "yml", "toml", "ini", "cfg", "conf", "cmake", "tex", "el", "lisp",
      "scm", "hs", "ml", "lua", "tcl", "awk", "sed", "m4", "s", "asm", "css", "scss", "kt",
      "swift", "vim", "diff", "patch", "po", "f", "f90", "pas", "bat", "ps1", "r", "jl",
      "dart", "scala", "clj", "erl", "ex", "exs", "nim", "zig", "d", "v", "vhd", "mk", "am",
      "in", "bib", "sty", "cls", "texi", "man", "nfo", "me", "1", "2", "3", "4", "5", "6", "7",
      "8"};
  if (ext == "md" || ext == "markdown" || ext == "mdown" || ext == "mkd") return Kind::kMarkdown;
  if (ext == "rst" || ext == "rest") return Kind::kRst;
  if (ext == "html" || ext == "htm" || ext == "xhtml" || ext == "shtml") return Kind::kHtml;
  if (ext == "pdf") return Kind::kPdf;
  if (ext == "docx" || ext == "odt" || ext == "pptx" || ext == "odp" || ext == "xlsx" ||
      ext == "ods")
    return Kind::kOffice;
  for (std::string_view p : kPlain)
    if (ext == p) return Kind::kPlain;
  return Kind::kUnknown;
}

bool LooksBinary(std::string_view bytes) {
  // Only the first 8192 bytes count: a zero byte there means binary, and tab, line ends, form
  // feed, vertical tab and escape are not counted as control bytes.
  const size_t n = std::min<size_t>(bytes.size(), 8192);
  size_t control = 0;
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == 0) return true;
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != 0x1B)
      ++control;
  }
  // Example: with n = 8192, 410 control bytes give 8200 > 8192, binary; 409 give 8180, text. Empty
  // input is text.
  return control * 20 > n;  // more than 5% control bytes
}

std::string DecodeEntities(std::string_view text, Budget* budget) {
  // No reference is longer than this: a ';' further on ends something else.
  constexpr size_t kLongestReference = 12;
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  // When the budget stops, the output so far is returned without the rest of text.
  while (i < text.size() && !Over(budget)) {
    const size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, amp - i));
    // The ';' is sought only within kLongestReference bytes after the '&'; with none there, the
    // '&' is copied and scanning resumes right after it.
    const size_t near = text.substr(amp + 1, kLongestReference).find(';');
    const size_t semi = near == std::string_view::npos ? near : amp + 1 + near;
    if (semi == std::string_view::npos) {
      out.push_back('&');
      i = amp + 1;
      continue;
    }
    std::string_view ref = text.substr(amp + 1, semi - amp - 1);
    uint32_t cp = 0;
    bool ok = false;
    // Numeric references: "&#233;" and "&#xE9;" both give 233, written as C3 A9; "&#;" falls
    // through to the name table and is not found.
    if (ref.size() >= 2 && ref[0] == '#') {
      const bool hex = ref[1] == 'x' || ref[1] == 'X';
      std::string_view digits = ref.substr(hex ? 2 : 1);
      ok = !digits.empty();
      for (char c : digits) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (hex && c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else { ok = false; break; }
        cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(v);
        // Clamping keeps cp from wrapping on long digit runs; AppendUtf8 then writes U+FFFD for
        // it, as it does for "&#0;".
        if (cp > 0x10FFFF) cp = 0x110000;  // stays invalid, no overflow
      }
    } else {
      ok = LookupEntity(ref, &cp);
    }
    if (ok) {
      AppendUtf8(cp, &out);
      i = semi + 1;
    } else {
      // An unknown or malformed reference stays as written: only the '&' goes out here, and the
      // next round copies the rest.
      out.push_back('&');
      i = amp + 1;
    }
  }
  return out;
}

// Leading white space is dropped because space is set only once out has a byte, and trailing space
// is never written: "  a \n b  " becomes "a b".
std::string CollapseSpace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool space = false;
  for (char c : text) {
    if (IsSpace(c)) {
      space = !out.empty();
    } else {
      if (space) out.push_back(' ');
      space = false;
      out.push_back(c);
    }
  }
  return out;
}

// Plain text yields no properties, only its text.
void ExtractPlain(std::string_view text, Extracted* out) { out->text.assign(text); }

void ExtractMarkdown(std::string_view text, Extracted* out, Budget* budget) {
  // The whole file is the text; parsing below only looks for the title, author and subject.
  out->text.assign(text);
  size_t pos = 0;
  // Front matter: "---" lines around "key: value" lines.
  if (text.substr(0, 4) == "---\n") {
    const size_t end = text.find("\n---", 3);
    if (end != std::string_view::npos) {
      // The block runs from after the opening line up to and including the newline before the
      // closing "---".
      std::string_view block = text.substr(4, end - 3);
      size_t at = 0;
      while (at < block.size()) {
        size_t nl = block.find('\n', at);
        if (nl == std::string_view::npos) nl = block.size();
        std::string_view line = block.substr(at, nl - at);
        auto value_of = [&](std::string_view key) -> std::string {
          if (line.substr(0, key.size()) != key) return {};
          std::string v = CollapseSpace(line.substr(key.size()));
          // One pair of matching outer quotes is removed: title: "Notes" gives Notes.
          if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
          return v;
        };
        if (out->title.empty()) out->title = value_of("title:");
        if (out->author.empty()) out->author = value_of("author:");
        if (out->subject.empty()) out->subject = value_of("description:");
        at = nl + 1;
      }
      // The heading search resumes on the line after the closing "---", or not at all when that
      // was the last line.
      pos = text.find('\n', end + 1);
      pos = pos == std::string_view::npos ? text.size() : pos + 1;
    }
  }
  // A title from front matter ends the search; no heading replaces it.
  if (!out->title.empty()) return;
  std::string_view previous;
  bool in_fence = false;
  while (pos < text.size() && !Over(budget)) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = TrimRight(text.substr(pos, nl - pos));
    pos = nl + 1;
    if (line.substr(0, 3) == "```" || line.substr(0, 3) == "~~~") {
      in_fence = !in_fence;
      // Clearing previous keeps a fence line from becoming a Setext title's text.
      previous = {};
      continue;
    }
    if (in_fence) continue;
    if (!line.empty() && line[0] == '#') {
      size_t hashes = line.find_first_not_of('#');
      // An ATX heading needs one to six '#' and then a blank: "## Intro ##" gives Intro, while
      // "#tag" and "#######" are passed over.
      if (hashes != std::string_view::npos && hashes <= 6 && line[hashes] == ' ') {
        std::string_view title = line.substr(hashes);
        while (!title.empty() && (title.back() == '#' || IsSpace(title.back()))) title.remove_suffix(1);
        out->title = CollapseSpace(title);
        // A heading with no words, such as "# #", leaves the title empty and the scan goes on.
        if (!out->title.empty()) return;
      }
    }
    // Setext: a line underlined with = or -.
    if (!previous.empty() && !line.empty() && (line[0] == '=' || line[0] == '-') &&
        line.find_first_not_of(line[0]) == std::string_view::npos) {
      // The line directly above an all '=' or all '-' line is the title; a blank line empties
      // previous, so the underline must follow its text directly.
      out->title = CollapseSpace(previous);
      return;
    }
    previous = line;
  }
}

void ExtractRst(std::string_view text, Extracted* out, Budget* budget) {
  out->text.assign(text);
  // A window of three lines shifted once per line: lines[1] is the candidate title and lines[2]
  // the line under it.
  std::string_view lines[3];
  size_t pos = 0;
  while (pos < text.size() && !Over(budget)) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    lines[0] = lines[1];
    lines[1] = lines[2];
    lines[2] = TrimRight(text.substr(pos, nl - pos));
    pos = nl + 1;
    std::string_view title = lines[1];
    while (!title.empty() && IsSpace(title.front())) title.remove_prefix(1);
    // Leading indentation is ignored, and blank lines and ".." lines, which open rST comments and
    // directives, are never titles.
    if (title.empty() || title.substr(0, 2) == "..") continue;
    // The underline must be at least as long as the trimmed title, and the title may not be an
    // adornment line itself, so for "=====", "Title", "=====" the overline is passed over and
    // Title is taken.
    if (IsUnderline(lines[2], title.size()) && !IsUnderline(title, 1)) {
      out->title = CollapseSpace(title);
      return;
    }
  }
}

void ExtractHtml(std::string_view html, Extracted* out, Budget* budget) {
  // text holds the raw bytes between tags, entities still encoded, so the offsets kept in
  // heading_start index into it; decoding happens once at the end.
  std::string text;
  text.reserve(html.size() / 2);
  size_t i = 0;
  // The first heading with words in it is the title when <title> is
  // missing: its text is what the loop collects between <h1> and </h1>.
  std::string first_heading;
  constexpr size_t kNoHeading = std::string::npos;
  size_t heading_start = kNoHeading;
  // Takes what was gathered since heading_start as the first heading, decoded and collapsed, and
  // stops gathering.
  auto end_heading = [&] {
    if (heading_start == kNoHeading) return;
    first_heading = CollapseSpace(DecodeEntities(std::string_view(text).substr(heading_start)));
    heading_start = kNoHeading;
  };
  while (i < html.size() && !Over(budget)) {
    const size_t lt = html.find('<', i);
    if (lt == std::string_view::npos) {
      text.append(html.substr(i));
      break;
    }
    text.append(html.substr(i, lt - i));
    // Comments are dropped whole; an unclosed comment drops the rest of the input.
    if (html.compare(lt, 4, "<!--") == 0) {
      const size_t end = html.find("-->", lt + 4);
      i = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    const size_t gt = html.find('>', lt + 1);
    if (gt == std::string_view::npos) break;  // a cut-off tag at the end
    std::string_view tag = html.substr(lt + 1, gt - lt - 1);
    i = gt + 1;
    const bool closing = !tag.empty() && tag[0] == '/';
    size_t name_start = closing ? 1 : 0;
    size_t name_end = name_start;
    while (name_end < tag.size() && !IsSpace(tag[name_end]) && tag[name_end] != '/') ++name_end;
    std::string name(tag.substr(name_start, name_end - name_start));
    // Names are lower-cased so "<H1>" and "<h1>" take the same branch below.
    for (char& c : name) c = Lower(c);
    if (closing) {
      if (name == "h1") end_heading();
      // A closing block tag ends the line, so "<p>a</p><p>b</p>" gives two lines rather than "ab".
      if (IsBlockTag(name)) text.push_back('\n');
      continue;
    }
    if (name == "script" || name == "style") {
      // Script and style contents never reach text; i moves past their end tag.
      ElementText(html, name, &i);
    } else if (name == "title") {
      std::string_view inner = ElementText(html, name, &i);
      // Only the first <title> counts; the line end after it keeps it apart from the following
      // text.
      if (out->title.empty()) out->title = CollapseSpace(DecodeEntities(inner));
      text.push_back('\n');
    } else if (name == "meta") {
      // Attributes are read from after the tag name; the meta name matches ignoring case, and
      // author, then description or subject, fill only empty properties.
      const std::string meta_name = AttributeValue(tag.substr(name_end), "name");
      std::string lower;
      for (char c : meta_name) lower.push_back(Lower(c));
      const std::string content = CollapseSpace(AttributeValue(tag.substr(name_end), "content"));
      if (lower == "author" && out->author.empty()) out->author = content;
      if ((lower == "description" || lower == "subject") && out->subject.empty())
        out->subject = content;
    } else if (name == "h1" && first_heading.empty()) {
      text.push_back('\n');
      // A second <h1> before </h1> keeps the earlier start.
      if (heading_start == kNoHeading) heading_start = text.size();
    } else if (IsBlockTag(name)) {
      text.push_back('\n');
    }
  }
  // An <h1> still open at the end takes the text up to the end.
  if (first_heading.empty()) end_heading();
  // A <title> wins over the first heading.
  if (out->title.empty()) out->title = first_heading;
  out->text = DecodeEntities(text, budget);
}

// Tags are removed before entities are decoded, so "&lt;" in the text ends up as a literal '<' and
// never starts a tag.
std::string XmlText(std::string_view xml, Budget* budget) {
  std::string text;
  text.reserve(xml.size() / 3);
  size_t i = 0;
  while (i < xml.size() && !Over(budget)) {
    const size_t lt = xml.find('<', i);
    if (lt == std::string_view::npos) {
      text.append(xml.substr(i));
      break;
    }
    text.append(xml.substr(i, lt - i));
    const size_t gt = xml.find('>', lt + 1);
    if (gt == std::string_view::npos) break;
    std::string_view tag = xml.substr(lt + 1, gt - lt - 1);
    i = gt + 1;
    const bool closing = !tag.empty() && tag[0] == '/';
    if (closing) tag.remove_prefix(1);
    size_t end = 0;
    while (end < tag.size() && !IsSpace(tag[end]) && tag[end] != '/') ++end;
    std::string_view name = tag.substr(0, end);
    const size_t colon = name.find(':');
    // Namespace prefixes are dropped: "w:p" and "text:p" both become "p".
    if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
    // Opening, closing and empty tags of these names each add one line end ("tab" a tab), but none
    // at the start of the text or right after a line end.
    if (name == "p" || name == "h" || name == "br" || name == "cr" || name == "line-break" ||
        name == "tab" || name == "s" || name == "si" || name == "c") {
      if (!text.empty() && text.back() != '\n') text.push_back(name == "tab" ? '\t' : '\n');
    }
  }
  return DecodeEntities(text, budget);
}

void ExtractOfficeMeta(std::string_view xml, Extracted* out) {
  // Each property keeps the first source that has one: dc:subject before dc:description,
  // dc:creator before meta:initial-creator; the names are lower case, as XmlElement needs.
  if (out->title.empty()) out->title = XmlElement(xml, "dc:title");
  if (out->subject.empty()) out->subject = XmlElement(xml, "dc:subject");
  if (out->subject.empty()) out->subject = XmlElement(xml, "dc:description");
  if (out->author.empty()) out->author = XmlElement(xml, "dc:creator");
  if (out->author.empty()) out->author = XmlElement(xml, "meta:initial-creator");
}

}  // namespace trvfiles
