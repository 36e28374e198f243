// Parser of the engine's query language, building Xapian query trees.
//
// Grammar, loosest binding first:
//   or    := and { ("OR" | "|") and }
//   and   := near { ["&"] near }          side by side means both
//   near  := unary { "~" unary }
//   unary := "!" unary | primary
//   primary := "(" or ")" | term | "phrase" | name:value | [date-date]
// A negated operand of "&" becomes AND_NOT; a negation anywhere else (alone,
// inside OR) stands for every document without it.
#include "query.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>
#include <utility>

#include "platform/codepage.h"
#include "terms.h"
#include "trvidx/trvidx.h"
#include "word_forms.h"

namespace trvidx {
namespace {

using platform::Result;
using platform::Status;

// Thrown inside the parser only, caught by its entry points.
struct ParseFailure {
  uint32_t code;
  std::string what;
};

[[noreturn]] void Fail(uint32_t code, std::string what) { throw ParseFailure{code, std::move(what)}; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool IsOperator(char c) {
  return c == '(' || c == ')' || c == '&' || c == '|' || c == '~' || c == '!' || c == '"' ||
         c == '[' || c == ']';
}
bool IsAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::vector<std::string> SplitWords(std::string_view utf8) {
  std::vector<std::string> words;
  std::string word;
  for (Xapian::Utf8Iterator it(utf8.data(), utf8.size()), end; it != end; ++it) {
    unsigned ch = *it;
    if (ch == '*' || IsWordChar(ch)) {
      Xapian::Unicode::append_utf8(word, ch);
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

bool GlobMatch(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

namespace {

bool HasWildcard(std::string_view word) { return word.find('*') != std::string_view::npos; }

std::vector<std::string> ExpandOrFail(const ShardedIndex& index, const std::string& prefix,
                                      std::string_view pattern) {
  auto terms = ExpandWildcard(index, prefix, pattern);
  if (!terms.ok()) Fail(terms.status().code(), terms.status().message());
  return std::move(terms.value());
}

// The query of one lower-case word (maybe a wildcard) under prefix. Inside
// a phrase or near, Xapian takes a wildcard's words only as a plain OR.
Xapian::Query WordQuery(const ShardedIndex& index, const std::string& prefix,
                        const std::string& word, Xapian::termpos pos, bool positional) {
  if (!HasWildcard(word)) return Xapian::Query(prefix + word, 1, pos);
  std::vector<std::string> terms = ExpandOrFail(index, prefix, word);
  if (terms.empty()) return Xapian::Query::MatchNothing;
  return Xapian::Query(positional ? Xapian::Query::OP_OR : Xapian::Query::OP_SYNONYM, terms.begin(),
                       terms.end());
}

// The queries of each word of a term, ready for a phrase or near.
std::vector<Xapian::Query> WordQueries(const ShardedIndex& index, const WordForms& forms,
                                       const std::string& prefix, const std::vector<std::string>& words) {
  std::vector<Xapian::Query> parts;
  for (size_t i = 0; i < words.size(); ++i) {
    parts.push_back(WordQuery(index, prefix, forms.Exact(LowerCase(words[i])),
                              static_cast<Xapian::termpos>(i + 1), true));
  }
  return parts;
}

// How a term's words are matched: a plain word (no field, phrase or
// wildcard) in any of its forms, everything else exactly.
enum class Forms { kExact, kAny, kAnyExactFirst };

// A term's words as a query. kAny matches the word's stem, which every form
// of it gives; kAnyExactFirst also weighs its exact form, so that documents
// holding the word as typed rank above those holding another form.
Xapian::Query WordsQuery(const ShardedIndex& index, const WordForms& forms, const std::string& prefix,
                         const std::vector<std::string>& words, Forms match) {
  if (words.size() == 1) {
    std::string exact = forms.Exact(LowerCase(words[0]));
    std::string stem = prefix.empty() && !HasWildcard(exact) ? forms.StemTerm(exact) : std::string();
    if (stem.empty() || match == Forms::kExact) return WordQuery(index, prefix, exact, 1, false);
    if (match == Forms::kAny) return Xapian::Query(stem);
    // Every document with the exact form holds the stem too: the stem
    // alone decides what matches (and bounds the count as a single term).
    return Xapian::Query(Xapian::Query::OP_AND_MAYBE, Xapian::Query(stem), Xapian::Query(exact, 1, 1));
  }
  std::vector<Xapian::Query> parts = WordQueries(index, forms, prefix, words);
  return Xapian::Query(Xapian::Query::OP_PHRASE, parts.begin(), parts.end(),
                       static_cast<Xapian::termcount>(parts.size()));
}

enum class Tok { kEnd, kOpen, kClose, kAnd, kOr, kNear, kNot, kWords, kRange };

struct Token {
  explicit Token(Tok k = Tok::kEnd) : kind(k) {}
  Tok kind;
  std::string field;               // kWords: lower-case field name, or empty
  std::vector<std::string> words;  // kWords
  bool quoted = false;             // kWords: written as a phrase
  std::string range;               // kRange: text between the brackets
};

class Lexer {
 public:
  explicit Lexer(std::string utf8) : text_(std::move(utf8)) {}

  Token Next() {
    for (;;) {
      while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
      if (pos_ == text_.size()) return Token();
      char c = text_[pos_];
      switch (c) {
        case '(': ++pos_; return Token(Tok::kOpen);
        case ')': ++pos_; return Token(Tok::kClose);
        case '&': ++pos_; return Token(Tok::kAnd);
        case '|': ++pos_; return Token(Tok::kOr);
        case '~': ++pos_; return Token(Tok::kNear);
        case '!': ++pos_; return Token(Tok::kNot);
        case ']': Fail(IDX_E_UNBALANCED, "\"]\" without \"[\"");
        case '[': {
          size_t close = text_.find(']', pos_);
          if (close == std::string::npos) Fail(IDX_E_UNBALANCED, "\"[\" without \"]\"");
          Token t(Tok::kRange);
          t.range = text_.substr(pos_ + 1, close - pos_ - 1);
          pos_ = close + 1;
          return t;
        }
        case '"': {
          Token t(Tok::kWords);
          t.quoted = true;
          t.words = SplitWords(Quoted());
          if (t.words.empty()) continue;  // an empty phrase asks for nothing
          return t;
        }
        default:
          if (std::optional<Token> t = Term()) return *t;
      }
    }
  }

 private:
  // The text of a phrase starting at the opening quote; steps past its end.
  std::string_view Quoted() {
    size_t close = text_.find('"', pos_ + 1);
    if (close == std::string::npos) Fail(IDX_E_UNBALANCED, "phrase without closing quote");
    std::string_view inside(text_.data() + pos_ + 1, close - pos_ - 1);
    pos_ = close + 1;
    return inside;
  }

  // A bare term; nothing when it holds no word.
  std::optional<Token> Term() {
    size_t start = pos_;
    while (pos_ < text_.size() && !IsSpace(text_[pos_]) && !IsOperator(text_[pos_])) ++pos_;
    std::string_view raw(text_.data() + start, pos_ - start);
    if (raw == "OR") return Token(Tok::kOr);
    Token t(Tok::kWords);
    size_t name_end = 0;
    while (name_end < raw.size() && IsAsciiAlnum(raw[name_end])) ++name_end;
    if (name_end > 0 && name_end < raw.size() && raw[name_end] == ':') {
      t.field = LowerCase(raw.substr(0, name_end));
      raw.remove_prefix(name_end + 1);
      if (raw.empty() && pos_ < text_.size() && text_[pos_] == '"') {
        t.quoted = true;
        t.words = SplitWords(Quoted());
      } else {
        t.words = SplitWords(raw);
      }
      if (t.words.empty()) Fail(IDX_E_BAD_TERM, "field " + t.field + " without a value");
      return t;
    }
    t.words = SplitWords(raw);
    if (t.words.empty()) return std::nullopt;
    return t;
  }

  std::string text_;
  size_t pos_ = 0;
};

// A parsed operand: its query, whether it stands negated, and, when it may
// be an operand of "~", the queries of its words.
struct Node {
  explicit Node(Xapian::Query q, bool negated_ = false) : query(std::move(q)), negated(negated_) {}
  Xapian::Query query;
  bool negated;
  std::vector<Xapian::Query> words;  // empty: not a word or phrase
};

Xapian::Query Materialize(const Node& n) {
  if (!n.negated) return n.query;
  return Xapian::Query(Xapian::Query::OP_AND_NOT, Xapian::Query::MatchAll, n.query);
}

// Parses "d/m/yyyy" into days since 1970; nothing when empty.
std::optional<int64_t> ParseDay(std::string_view text) {
  if (text.empty()) return std::nullopt;
  unsigned parts[3];
  size_t lengths[3];
  for (int i = 0; i < 3; ++i) {
    size_t end = i < 2 ? text.find('/') : text.size();
    if (end == std::string_view::npos) Fail(IDX_E_BAD_DATE_RANGE, "date is not dd/mm/yyyy");
    std::string_view part = text.substr(0, end);
    auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), parts[i]);
    if (ec != std::errc() || ptr != part.data() + part.size() || part.empty())
      Fail(IDX_E_BAD_DATE_RANGE, "date is not dd/mm/yyyy");
    lengths[i] = part.size();
    text.remove_prefix(i < 2 ? end + 1 : end);
  }
  unsigned day = parts[0], month = parts[1], year = parts[2];
  if (lengths[0] > 2 || lengths[1] > 2 || lengths[2] != 4 || month < 1 || month > 12 || day < 1)
    Fail(IDX_E_BAD_DATE_RANGE, "date is not dd/mm/yyyy");
  int y;
  unsigned m, d;
  int64_t days = DaysFromCivil(static_cast<int>(year), month, day);
  CivilFromDays(days, &y, &m, &d);
  if (d != day) Fail(IDX_E_BAD_DATE_RANGE, "no such day");  // 31/04, 29/02/2023
  return days;
}

// The local day of the smallest or largest date the index holds.
std::optional<int64_t> BoundDay(const ShardedIndex& index, bool upper) {
  std::string bound =
      upper ? index.all.get_value_upper_bound(kDateSlot) : index.all.get_value_lower_bound(kDateSlot);
  if (bound.empty()) return std::nullopt;
  return LocalDay(static_cast<int64_t>(Xapian::sortable_unserialise(bound)));
}

// Whole years, then whole months, then days: the fewest date terms that
// cover [from, to].
Xapian::Query DayRangeQuery(int64_t from, int64_t to) {
  std::vector<std::string> terms;
  for (int64_t day = from; day <= to;) {
    int y;
    unsigned m, d;
    CivilFromDays(day, &y, &m, &d);
    int64_t next_year = DaysFromCivil(y + 1, 1, 1);
    int64_t next_month = m == 12 ? next_year : DaysFromCivil(y, m + 1, 1);
    if (m == 1 && d == 1 && next_year - 1 <= to) {
      terms.push_back(YearTerm(day));
      day = next_year;
    } else if (d == 1 && next_month - 1 <= to) {
      terms.push_back(MonthTerm(day));
      day = next_month;
    } else {
      terms.push_back(DayTerm(day));
      ++day;
    }
  }
  if (terms.empty()) return Xapian::Query::MatchNothing;
  return Xapian::Query(Xapian::Query::OP_OR, terms.begin(), terms.end());
}

Xapian::Query DateRangeQuery(const ShardedIndex& index, std::string_view range) {
  size_t dash = range.find('-');
  if (dash == std::string_view::npos || range.find('-', dash + 1) != std::string_view::npos)
    Fail(IDX_E_BAD_DATE_RANGE, "date range is not [from-to]");
  auto trim = [](std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
  };
  std::optional<int64_t> from = ParseDay(trim(range.substr(0, dash)));
  std::optional<int64_t> to = ParseDay(trim(range.substr(dash + 1)));
  if (from && to && *from > *to) Fail(IDX_E_BAD_DATE_RANGE, "date range ends before it starts");
  if (!from && !to) return Xapian::Query::MatchAll;
  if (!from) from = BoundDay(index, false);
  if (!to) to = BoundDay(index, true);
  if (!from || !to) return Xapian::Query::MatchNothing;  // no dated document at all
  return DayRangeQuery(*from, *to);
}

class Parser {
 public:
  Parser(const ShardedIndex& index, const WordForms& forms, std::string utf8)
      : index_(index), forms_(forms), lexer_(std::move(utf8)) {
    Advance();
  }

  Xapian::Query Parse() {
    if (tok_.kind == Tok::kEnd) return Xapian::Query();
    Node n = ParseOr();
    if (tok_.kind == Tok::kClose) Fail(IDX_E_UNBALANCED, "\")\" without \"(\"");
    return Materialize(n);
  }

 private:
  void Advance() { tok_ = lexer_.Next(); }

  bool StartsOperand() const {
    return tok_.kind == Tok::kWords || tok_.kind == Tok::kRange || tok_.kind == Tok::kOpen ||
           tok_.kind == Tok::kNot;
  }

  Node ParseOr() {
    std::vector<Node> alternatives;
    alternatives.push_back(ParseAnd());
    while (tok_.kind == Tok::kOr) {
      Advance();
      alternatives.push_back(ParseAnd());
    }
    if (alternatives.size() == 1) return alternatives[0];
    std::vector<Xapian::Query> parts;
    for (const Node& n : alternatives) parts.push_back(Materialize(n));
    return Node(Xapian::Query(Xapian::Query::OP_OR, parts.begin(), parts.end()));
  }

  Node ParseAnd() {
    std::vector<Node> operands;
    operands.push_back(ParseNear());
    for (;;) {
      if (tok_.kind == Tok::kAnd) {
        Advance();
      } else if (!StartsOperand()) {
        break;
      }
      operands.push_back(ParseNear());
    }
    if (operands.size() == 1) return operands[0];
    std::vector<Xapian::Query> required, excluded;
    for (const Node& n : operands) (n.negated ? excluded : required).push_back(n.query);
    Xapian::Query none(Xapian::Query::OP_OR, excluded.begin(), excluded.end());
    // Only exclusions: the whole chain is the negation of any of them.
    if (required.empty()) return Node(none, true);
    Xapian::Query all(Xapian::Query::OP_AND, required.begin(), required.end());
    if (excluded.empty()) return Node(all);
    return Node(Xapian::Query(Xapian::Query::OP_AND_NOT, all, none));
  }

  // Xapian cannot nest a phrase in a near: the near takes all the words of
  // its phrases (its window widened by their extra words), and each phrase
  // must occur as well.
  Node ParseNear() {
    Node first = ParseUnary();
    if (tok_.kind != Tok::kNear) return first;
    std::vector<Xapian::Query> words, phrases;
    auto add = [&](const Node& n) {
      if (n.words.empty() || n.negated) Fail(IDX_E_BAD_TERM, "\"~\" joins words and phrases only");
      words.insert(words.end(), n.words.begin(), n.words.end());
      if (n.words.size() > 1) phrases.push_back(n.query);
    };
    add(first);
    size_t operands = 1;
    while (tok_.kind == Tok::kNear) {
      Advance();
      add(ParseUnary());
      ++operands;
    }
    auto window = static_cast<Xapian::termcount>(kNearWindow + words.size() - operands);
    Xapian::Query near(Xapian::Query::OP_NEAR, words.begin(), words.end(), window);
    if (phrases.empty()) return Node(near);
    phrases.push_back(near);
    return Node(Xapian::Query(Xapian::Query::OP_AND, phrases.begin(), phrases.end()));
  }

  // A loop, not recursion: a run of "!" may be as long as the text.
  Node ParseUnary() {
    bool negations = false, negated = false;
    for (; tok_.kind == Tok::kNot; Advance()) {
      negations = true;
      negated = !negated;
    }
    Node n = ParsePrimary();
    if (!negations) return n;
    n.negated = n.negated != negated;
    n.words.clear();
    return n;
  }

  Node ParsePrimary() {
    switch (tok_.kind) {
      case Tok::kOpen: {
        // Each bracket costs a few stack frames here and a level of the
        // query tree in Xapian.
        if (++depth_ > IDX_MAX_NESTING) Fail(IDX_E_UNBALANCED, "brackets nested too deep");
        Advance();
        if (tok_.kind == Tok::kClose) Fail(IDX_E_MISSING_OPERAND, "empty brackets");
        Node n = ParseOr();
        if (tok_.kind != Tok::kClose) Fail(IDX_E_UNBALANCED, "\"(\" without \")\"");
        Advance();
        --depth_;
        n.words.clear();
        return n;
      }
      case Tok::kWords: {
        Node n = TermNode(tok_);
        Advance();
        return n;
      }
      case Tok::kRange: {
        Node n(DateRangeQuery(index_, tok_.range));
        Advance();
        return n;
      }
      case Tok::kClose:
        Fail(IDX_E_UNBALANCED, "\")\" without \"(\"");
      default:
        Fail(IDX_E_MISSING_OPERAND, "operator without operand");
    }
  }

  Node TermNode(const Token& t) {
    if (t.field == kSourceField) return Node(SourceQuery(t));
    std::string prefix = t.field.empty() ? std::string() : FieldPrefix(t.field);
    // "*" alone is every document; under a field, every one with that field.
    if (prefix.empty() && t.words.size() == 1 && t.words[0].find_first_not_of('*') == std::string::npos)
      return Node(Xapian::Query::MatchAll);
    Node n(WordsQuery(index_, forms_, prefix, t.words, t.quoted ? Forms::kExact : Forms::kAny));
    n.words = WordQueries(index_, forms_, prefix, t.words);
    return n;
  }

  Xapian::Query SourceQuery(const Token& t) {
    std::string tag = t.words.size() == 1 ? LowerCase(t.words[0]) : std::string();
    uint32_t type = 0;
    const char* first = tag.data() + 2;
    const char* last = tag.data() + tag.size();
    auto [ptr, ec] = std::from_chars(first, last, type, 16);
    if (tag.size() < 3 || tag.compare(0, 2, "xx") != 0 || ec != std::errc() || ptr != last)
      Fail(IDX_E_BAD_TERM, "source tag is not xx<hex>");
    return Xapian::Query(SourceTerm(type));
  }

  const ShardedIndex& index_;
  const WordForms& forms_;
  Lexer lexer_;
  Token tok_;
  int depth_ = 0;  // brackets open around the current token
};

Status ToStatus(const ParseFailure& f) { return Status::Error(f.code, f.what); }

}  // namespace

Result<std::vector<std::string>> ExpandWildcard(const ShardedIndex& index, const std::string& prefix,
                                                std::string_view pattern) {
  const std::string literal = prefix + std::string(pattern.substr(0, pattern.find('*')));
  // Each shard's words side by side, as each remote shard's list is a round
  // trip; a list stops one past the limit.
  std::vector<std::vector<std::string>> found(index.shards.size());
  ForEachShard(index, [&](size_t shard) {
    const Xapian::Database& db = index.shards[shard];
    for (auto it = db.allterms_begin(literal), end = db.allterms_end(literal);
         it != end && found[shard].size() <= kMaxWildcardTerms; ++it) {
      std::string term = *it;
      std::string_view word = std::string_view(term).substr(prefix.size());
      // Unprefixed words never start with an upper-case ASCII letter: those
      // are the prefixed terms.
      if (prefix.empty() && !word.empty() && word[0] >= 'A' && word[0] <= 'Z') continue;
      if (GlobMatch(pattern, word)) found[shard].push_back(std::move(term));
    }
  });
  std::vector<std::string> terms = std::move(found[0]);
  for (size_t shard = 1; shard < found.size(); ++shard) {
    std::vector<std::string> both;
    std::set_union(terms.begin(), terms.end(), found[shard].begin(), found[shard].end(), std::back_inserter(both));
    terms = std::move(both);
  }
  if (terms.size() > kMaxWildcardTerms)
    return Status::Error(IDX_E_BAD_TERM, "wildcard " + std::string(pattern) + " matches too many words");
  return terms;
}

bool IsHeld(const RankingWord& w, const Xapian::MSet& matches) {
  return std::all_of(w.word_terms.begin(), w.word_terms.end(), [&](const std::vector<std::string>& terms) {
    return std::any_of(terms.begin(), terms.end(),
                       [&](const std::string& t) { return matches.get_termfreq(t) != 0; });
  });
}

Result<Xapian::Query> ParseQueryText(const ShardedIndex& index, const WordForms& forms,
                                     std::string_view text) {
  try {
    return Parser(index, forms, platform::Cp1252ToUtf8(text)).Parse();
  } catch (const ParseFailure& f) {
    return ToStatus(f);
  }
}

Result<std::vector<RankingWord>> ParseRankingText(const ShardedIndex& index, const WordForms& forms,
                                                  std::string_view text) {
  std::string utf8 = platform::Cp1252ToUtf8(text);
  std::vector<RankingWord> result;
  try {
    size_t pos = 0;
    while (pos < utf8.size()) {
      if (IsSpace(utf8[pos]) || (IsOperator(utf8[pos]) && utf8[pos] != '"')) {
        ++pos;
        continue;
      }
      size_t end;
      std::vector<std::string> words;
      const bool quoted = utf8[pos] == '"';
      if (quoted) {
        // A phrase left open runs to the end.
        end = utf8.find('"', pos + 1);
        words = SplitWords(std::string_view(utf8).substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1));
        end = end == std::string::npos ? utf8.size() : end + 1;
      } else {
        end = pos;
        while (end < utf8.size() && !IsSpace(utf8[end]) && !IsOperator(utf8[end])) ++end;
        words = SplitWords(std::string_view(utf8).substr(pos, end - pos));
      }
      pos = end;
      if (words.empty()) continue;
      RankingWord r;
      std::string display;
      for (const std::string& w : words) display += (display.empty() ? "" : " ") + w;
      r.display = platform::Utf8ToCp1252(display);
      r.query = WordsQuery(index, forms, "", words, quoted ? Forms::kExact : Forms::kAnyExactFirst);
      for (const std::string& w : words) {
        std::string exact = forms.Exact(LowerCase(w));
        std::vector<std::string>& terms = r.word_terms.emplace_back();
        if (HasWildcard(exact)) {
          // A lone wildcard's query is its words; inside a phrase they are
          // looked up again.
          terms = words.size() == 1 ? std::vector<std::string>(r.query.get_unique_terms_begin(),
                                                               r.query.get_unique_terms_end())
                                    : ExpandOrFail(index, "", exact);
          continue;
        }
        terms.push_back(exact);
        // A plain word is held in any of its forms.
        std::string stem = quoted || words.size() > 1 ? "" : forms.StemTerm(exact);
        if (!stem.empty()) terms.push_back(stem);
      }
      result.push_back(std::move(r));
    }
  } catch (const ParseFailure& f) {
    return ToStatus(f);
  }
  return result;
}

}  // namespace trvidx
