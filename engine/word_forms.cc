// Word forms: the configured and recorded settings, accent folding through
// the toolkit's character services, and Xapian's stemmers.
#include "word_forms.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/error_codes.h"
#include "terms.h"
#include "trvcmn/config.h"
#include "trvcmn/ctype8.h"

namespace trvidx {
namespace {

// Name of the configuration value under trvcmn::kConfigRoot that ConfiguredWordSettings reads for
// the stemmer language.
constexpr char kStemLanguageValue[] = "StemLanguage";
// Name of the numeric configuration value read for accent folding. An absent value counts as 1.
constexpr char kFoldAccentsValue[] = "FoldAccents";

// Xapian's own name of a stemmer ("en" and "english" are one stemmer, and
// an index made with either serves both).
std::string StemmerName(const Xapian::Stem& stem) {
  // Only the text between the first '(' and the last ')' is kept, so the result is the stemmer's
  // own name rather than the name it was built with.
  std::string description = stem.get_description();  // "Xapian::Stem(english)"
  size_t open = description.find('('), close = description.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return "none";
  // Worked example: in "Xapian::Stem(english)" open is 12 and close is 20, so substr(13, 7) gives
  // "english". An empty name between the parentheses also reports "none".
  std::string name = description.substr(open + 1, close - open - 1);
  return name.empty() ? "none" : name;
}

// The plain letters of each character above ASCII that CP1252 holds, as the
// toolkit's active folding writes them, lower-cased; sorted by code point.
using FoldTable = std::vector<std::pair<unsigned, std::string>>;

FoldTable MakeFoldTable() {
  CTYPE8_VECTORS ctype{};
  // Uses the toolkit's active string folding when GetCtype8Pointers answers 1, else the plain
  // CP1252 fold, so the table follows whatever folding trvcmn has active.
  CT8_STRING_TO_ASCII_FN fold = GetCtype8Pointers(&ctype) == 1 ? ctype.stringToAscii : cp1252_string_to_ascii;
  FoldTable table;
  // Only bytes above ASCII get entries. ExactForm copies ASCII through without a lookup.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const char text[2] = {static_cast<char>(byte), '\0'};
    char out[8];
    // A byte the fold does not accept (result other than 1) gets no entry, so ExactForm keeps that
    // character unchanged.
    if (fold(text, out, sizeof out) != 1) continue;
    std::string plain = out;
    for (char& c : plain)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // The key is the byte's Unicode code point, so lookups work on UTF-8 input rather than CP1252
    // bytes.
    std::string utf8 = platform::Cp1252ToUtf8(std::string_view(text, 1));
    Xapian::Utf8Iterator it(utf8);
    table.emplace_back(*it, std::move(plain));
  }
  // lower_bound in ExactForm needs the entries ordered by code point.
  std::sort(table.begin(), table.end());
  return table;
}

const FoldTable& Folds() {
  // The active vectors are set while trvcmn starts and never change.
  static const FoldTable table = MakeFoldTable();
  return table;
}

std::string ExactForm(std::string_view lower_utf8, bool fold) {
  // Without folding, the lower-case text already is the exact term.
  if (!fold) return std::string(lower_utf8);
  std::string out;
  out.reserve(lower_utf8.size());
  const FoldTable& folds = Folds();
  for (Xapian::Utf8Iterator it(lower_utf8.data(), lower_utf8.size()), end; it != end; ++it) {
    unsigned ch = *it;
    // ASCII never has an entry, so the search is skipped for it.
    auto found = ch < 0x80 ? folds.end()
                           : std::lower_bound(folds.begin(), folds.end(), ch,
                                              [](const auto& entry, unsigned c) { return entry.first < c; });
    // lower_bound only finds a position, so an equal code point must also be checked. A character
    // not in the table is re-encoded as it came.
    if (found != folds.end() && found->first == ch) {
      out += found->second;
    } else {
      Xapian::Unicode::append_utf8(out, ch);
    }
  }
  return out;
}

using ExactByteTable = std::array<std::string, 256>;

ExactByteTable MakeExactBytes(bool fold) {
  ExactByteTable table;
  const std::array<Cp1252Char, 256>& chars = Cp1252Chars();
  for (int byte = 0; byte < 256; ++byte)
    if (chars[byte].word) table[byte] = ExactForm(std::string_view(chars[byte].lower, chars[byte].length), fold);
  return table;
}

}  // namespace

platform::Result<WordSettings> ConfiguredWordSettings() {
  WordSettings settings;
  std::string language;
  // A missing or empty value falls back to "german" when the toolkit language is "DE", and to
  // "english" otherwise.
  if (!GetRegValue(trvcmn::kConfigRoot, kStemLanguageValue, language) || language.empty())
    language = std::strcmp(GetLanguage(), "DE") == 0 ? "german" : "english";
  try {
    // Xapian::Stem throws InvalidArgumentError for an unknown name. A code such as "fr" is stored
    // under Xapian's own name, "french".
    settings.stem_language = StemmerName(Xapian::Stem(language));
  } catch (const Xapian::InvalidArgumentError&) {
    return platform::Status::Error(
        platform::ERROR_INVALID_PARAMETER,
        std::string("the configuration's \"") + kStemLanguageValue + "\" is \"" + language +
            "\", which is not a language the stemmer knows (\"none\" or one of: " +
            Xapian::Stem::get_available_languages() + ")");
  }
  uint32_t fold = 1;
  // Folding is on unless the value exists and is 0. A stored value of 2 also folds.
  settings.fold_accents = !GetRegValue(trvcmn::kConfigRoot, kFoldAccentsValue, &fold) || fold != 0;
  return settings;
}

std::string EncodeWordSettings(const WordSettings& settings) {
  // Worked example: {"english", true} encodes as "stem=english accents=fold".
  return "stem=" + settings.stem_language + " accents=" + (settings.fold_accents ? "fold" : "keep");
}

std::optional<WordSettings> DecodeWordSettings(std::string_view text) {
  constexpr std::string_view kStem = "stem=";
  size_t space = text.find(' ');
  // The first space ends the language, so a language name cannot contain a space.
  if (!text.starts_with(kStem) || space == std::string_view::npos) return std::nullopt;
  WordSettings settings;
  settings.stem_language = std::string(text.substr(kStem.size(), space - kStem.size()));
  std::string_view accents = text.substr(space + 1);
  if (accents != "accents=fold" && accents != "accents=keep") return std::nullopt;
  settings.fold_accents = accents == "accents=fold";
  try {
    // Only Xapian's own name round-trips. "stem=en accents=keep" is refused because StemmerName
    // gives "english". This also keeps WordForms' REQUIRES true for decoded settings.
    if (StemmerName(Xapian::Stem(settings.stem_language)) != settings.stem_language) return std::nullopt;
  } catch (const Xapian::InvalidArgumentError&) {
    return std::nullopt;
  }
  return settings;
}

WordSettings IndexWordSettings(const Xapian::Database& db) {
  // An index without the key yields empty metadata, which does not decode, so it gets the
  // defaults: no stemming and accents kept.
  std::optional<WordSettings> recorded = DecodeWordSettings(db.get_metadata(kWordSettingsKey));
  return recorded ? *recorded : WordSettings();
}

WordForms::WordForms(const WordSettings& settings)
    : settings_(settings),
      stemmer_(settings.stem_language),
      stems_(settings.stem_language != "none"),
      fold_(settings.fold_accents) {}

std::string WordForms::Exact(std::string_view lower_utf8) const { return ExactForm(lower_utf8, fold_); }

const std::array<std::string, 256>& WordForms::ExactBytes() const {
  // Both tables are built once per process on first use and shared by every WordForms. fold_ only
  // picks between them.
  static const ExactByteTable kFolded = MakeExactBytes(true);
  static const ExactByteTable kKept = MakeExactBytes(false);
  return fold_ ? kFolded : kKept;
}

std::string WordForms::StemTerm(const std::string& exact) const {
  if (!stems_) return {};
  // Worked example: an exact term stemmed to "appl" gives "Zappl".
  return kStemPrefix + stemmer_(exact);
}

}  // namespace trvidx
