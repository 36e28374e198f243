// Hit words found again in a text, with the index's word forms.
#include "trvidx/hit_words.h"

#include <xapian.h>

#include <set>

#include "platform/codepage.h"
#include "query.h"
#include "shards.h"
#include "terms.h"
#include "trvidx/index_writer.h"
#include "word_forms.h"

namespace trvidx {
namespace {

// The settings of the index a search reads; the configured ones when it
// cannot be read (then nothing was found in it either).
WordSettings SettingsOfIndex() {
  try {
    return IndexWordSettings(OpenIndexAt(IndexDirectory()).all);
  } catch (const Xapian::Error&) {
    auto configured = ConfiguredWordSettings();
    return configured.ok() ? configured.value() : WordSettings();
  }
}

}  // namespace

class HitWordFinder::Impl {
 public:
  explicit Impl(const WordSettings& settings) : forms(settings) {}

  WordForms forms;
  std::set<std::string> exact;     // words matched as they are
  std::set<std::string> stems;     // plain words, matched in any form
  std::vector<std::string> globs;  // wildcards
};

HitWordFinder::HitWordFinder(const std::vector<std::string>& hit_words)
    : impl_(std::make_unique<Impl>(SettingsOfIndex())) {
  for (const std::string& hit : hit_words) {
    std::vector<std::string> words = SplitWords(platform::Cp1252ToUtf8(hit));
    for (const std::string& word : words) {
      std::string exact = impl_->forms.Exact(LowerCase(word));
      if (exact.find('*') != std::string::npos) {
        impl_->globs.push_back(exact);
      } else if (std::string stem = impl_->forms.StemTerm(exact); words.size() == 1 && !stem.empty()) {
        impl_->stems.insert(stem);
      } else {
        impl_->exact.insert(exact);
      }
    }
  }
}

HitWordFinder::HitWordFinder(HitWordFinder&&) noexcept = default;
HitWordFinder& HitWordFinder::operator=(HitWordFinder&&) noexcept = default;
HitWordFinder::~HitWordFinder() = default;

std::vector<TextSpan> HitWordFinder::Find(std::string_view cp1252_text) const {
  std::vector<TextSpan> spans;
  const Impl& f = *impl_;
  ForEachWordAt(cp1252_text, [&](size_t offset, size_t length, const std::string& lower) {
    std::string exact = f.forms.Exact(lower);
    bool hit = f.exact.count(exact) != 0 || (!f.stems.empty() && f.stems.count(f.forms.StemTerm(exact)) != 0);
    for (size_t i = 0; i < f.globs.size() && !hit; ++i) hit = GlobMatch(f.globs[i], exact);
    if (hit) spans.push_back(TextSpan{offset, length});
  });
  return spans;
}

}  // namespace trvidx
