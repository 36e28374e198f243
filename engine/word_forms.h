// How a word of a text becomes the terms that index and query share: its
// exact form (lower case, accents folded to plain letters when the index
// folds them) and its stem term ("Z" + stem, when the index stems).
//
// The settings belong to the index: they are recorded in its metadata when
// it is made, every search reads them from there, and a writer that is
// configured otherwise rebuilds the index (see IndexWriter::Open).
//
// Configuration (root "SOFTWARE\Korvane\Trevalo Search\Corvisk\1.0"):
//   "StemLanguage" (text)  a language Xapian stems, by name or code
//                          ("french", "fr"), or "none" for no stemming;
//                          default "german" when "Language" is DE, else
//                          "english"
//   "FoldAccents" (number) 0 keeps accents (café and cafe differ); default 1
#ifndef TREVALO_ENGINE_WORD_FORMS_H_
#define TREVALO_ENGINE_WORD_FORMS_H_

#include <xapian.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace trvidx {

// The first byte of a stem term; no other term starts with it.
inline constexpr char kStemPrefix = 'Z';

struct WordSettings {
  std::string stem_language = "none";  // Xapian's name of the stemmer
  bool fold_accents = false;

  bool operator==(const WordSettings&) const = default;
};

// The configured settings; fails with ERROR_INVALID_PARAMETER naming the
// value when "StemLanguage" is not a language Xapian stems.
platform::Result<WordSettings> ConfiguredWordSettings();

// Metadata of the index: the key, the settings as text and back (nothing
// when the text is not such settings).
inline constexpr char kWordSettingsKey[] = "!words";
std::string EncodeWordSettings(const WordSettings& settings);
std::optional<WordSettings> DecodeWordSettings(std::string_view text);

// The settings db was indexed with: those recorded, else those of an index
// made before they were recorded (no stems, accents kept). May throw
// Xapian::Error.
WordSettings IndexWordSettings(const Xapian::Database& db);

// One thread's word forms under settings (Xapian's stemmers are not shared
// between threads).
class WordForms {
 public:
  // REQUIRES: settings.stem_language names a stemmer Xapian has.
  explicit WordForms(const WordSettings& settings);

  // The exact term of a lower-case UTF-8 word (or wildcard pattern).
  std::string Exact(std::string_view lower_utf8) const;
  // The exact form of each CP1252 byte: Exact of its lower case (see
  // Cp1252Chars), empty for a byte that is no word character. Exact works
  // character by character, so a CP1252 word's exact term is its bytes'
  // forms one after the other.
  const std::array<std::string, 256>& ExactBytes() const;
  // The stem term of an exact term; empty when the index does not stem.
  std::string StemTerm(const std::string& exact) const;
  bool stems() const { return stems_; }
  // True when a stem term's stem begins with the first letter of the exact
  // term it comes from, so that a word whose first letter begins none of a
  // search's terms is none of them. Said only of no stemming and of the
  // English stemmer, whose rules all change a word's end, within regions
  // that start after its first letter.
  bool StemKeepsFirstLetter() const { return !stems_ || settings_.stem_language == "english"; }
  const WordSettings& settings() const { return settings_; }

 private:
  WordSettings settings_;
  Xapian::Stem stemmer_;
  bool stems_;
  bool fold_;
};

}  // namespace trvidx

#endif  // TREVALO_ENGINE_WORD_FORMS_H_
