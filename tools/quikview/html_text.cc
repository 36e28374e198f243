// The text of an HTML page for the pager.
#include "html_text.h"

#include <algorithm>
#include <cctype>

#include "extract.h"

namespace quikview {
namespace {

constexpr std::string_view kSpace = " \t\r\n\f\v";

// A line of white space alone gives an empty view.
std::string_view TrimRight(std::string_view line) {
  const size_t end = line.find_last_not_of(kSpace);
  return end == std::string_view::npos ? std::string_view() : line.substr(0, end + 1);
}

// The first line that holds text.
std::string_view FirstLine(std::string_view text) {
  const size_t start = text.find_first_not_of(kSpace);
  if (start == std::string_view::npos) return {};
  text.remove_prefix(start);
  return text.substr(0, text.find('\n'));
}

}  // namespace

bool IsHtmlName(const std::string& path) {
  // Without a '/', rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
  std::string name = path.substr(path.rfind('/') + 1);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (name.ends_with(".gz")) name.resize(name.size() - 3);
  const size_t dot = name.rfind('.');
  // dot > 0 keeps a name such as ".html", which has nothing before its dot, from counting.
  // "Page.HTML.gz" becomes "page.html", whose extension is "html".
  return dot != std::string::npos && dot > 0 &&
         trvfiles::KindOfExtension(std::string_view(name).substr(dot + 1)) == trvfiles::Kind::kHtml;
}

std::string HtmlPageText(std::string_view html) {
  trvfiles::Extracted page;
  trvfiles::ExtractHtml(html, &page);
  const std::string title = trvfiles::CollapseSpace(page.title);
  std::string shown;
  bool gap = false;  // an empty line is owed before the next text
  // Collapsing both sides lets «My  Page» in the title match «My Page» at the top of the text.
  if (!title.empty() && trvfiles::CollapseSpace(FirstLine(page.text)) != title) {
    shown = title + "\n";
    gap = true;
  }
  for (std::string_view rest = page.text; !rest.empty();) {
    const size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = TrimRight(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (line.empty()) {
      // A gap is owed only once some text has been shown, so leading empty lines are dropped. A
      // run of empty lines owes one gap, and trailing ones add nothing.
      gap = !shown.empty();
      continue;
    }
    if (gap) shown += '\n';
    gap = false;
    shown.append(line).append("\n");
  }
  return shown;
}

}  // namespace quikview
