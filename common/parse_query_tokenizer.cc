// The two tokenizers of the query parser: the simple form and the
// expression form.
//
// Each makes one pass over the text, term by term. A term that is not
// quoted is first looked at (field name, field value, whether its words are
// joined by punctuation into a phrase) without consuming anything; then it
// is written. Every scan stops at the text's zero byte, so no byte past the
// end is ever read.
#include <string>

#include "parse_query_syntax.h"
#include "trvcmn/ctype8.h"
#include "trvcmn/parse_query.h"

namespace {

using namespace parse_query;

enum class Form { kSimple = 0, kExpression = 1 };

// What the look-ahead found out about a term that is not quoted.
struct LookAhead {
  int field = 0;        // value of the term's known field, 0 when none
  bool quoted = false;  // the field's value is in double quotes
  bool phrase = false;  // the term is written in double quotes
};

class Tokenizer {
 public:
  Tokenizer(Form form, const char* text, const QueryTermClasses& classes)
      : form_(form), p_(text ? text : ""), classes_(classes) {}

  int Run();
  std::string& query() { return query_; }
  std::string& ranking() { return ranking_; }

 private:
  unsigned Class(char c) const { return classes_.classTable[static_cast<unsigned char>(c)]; }
  // The zero byte ends the text whatever class a table gives it.
  bool IsLetterOrDigit(char c) const { return c != 0 && (Class(c) & CT8_ALNUM) != 0; }
  bool IsSpace(char c) const { return c != 0 && (Class(c) & CT8_SPACE) != 0; }
  bool IsWordChar(char c) const { return IsLetterOrDigit(c) || c == kWildcard; }
  bool IsOperator(char c) const { return c != 0 && kOperators.find(c) != std::string_view::npos; }
  // A byte that starts a term and is copied into the output.
  bool IsTermChar(char c) const {
    return form_ == Form::kSimple ? IsWordChar(c) : IsLetterOrDigit(c) || IsOperator(c);
  }

  const char* SkipSpaces(const char* p) const {
    while (IsSpace(*p)) ++p;
    return p;
  }
  const char* SkipWordChars(const char* p) const {
    while (IsWordChar(*p)) ++p;
    return p;
  }
  // Steps to the first byte for which is_wanted holds, stopping at the end
  // and, in a quoted term, at a double quote.
  template <typename Wanted>
  const char* SkipUntil(const char* p, bool quoted, Wanted is_wanted) const {
    while (*p != 0 && !is_wanted(*p) && !(quoted && *p == kQuote)) ++p;
    return p;
  }

  void ReadSign();
  LookAhead Look(const char* term) const;
  bool JoinsIntoPhrase(const char* stop) const;
  int WriteFieldPrefix(const LookAhead& ahead);
  void WriteWords(bool quoted);

  void Put(char c) {
    if (to_query_) query_ += c;
    if (to_ranking_) ranking_ += c;
  }

  const Form form_;
  const char* p_;
  const QueryTermClasses& classes_;
  std::string query_;
  std::string ranking_;
  bool query_started_ = false;
  bool ranking_started_ = false;
  // Where the current term goes.
  bool to_query_ = false;
  bool to_ranking_ = false;
  bool excluded_ = false;
};

// A sign routes the term: "+" to both outputs, "-" to the query negated,
// none to the ranking. The expression form has no signs.
void Tokenizer::ReadSign() {
  to_query_ = form_ == Form::kExpression;
  to_ranking_ = form_ == Form::kSimple;
  excluded_ = false;
  if (form_ != Form::kSimple || (*p_ != kRequired && *p_ != kExcluded)) return;
  to_query_ = true;
  to_ranking_ = *p_ == kRequired;
  excluded_ = *p_ == kExcluded;
  p_ = SkipSpaces(p_ + 1);
}

// Field name and value runs are scanned with letters, digits and "*" in
// both forms.
LookAhead Tokenizer::Look(const char* term) const {
  LookAhead ahead;
  const char* stop = SkipWordChars(term);
  if (*stop == kFieldSeparator && classes_.findField) {
    int field = classes_.findField(std::string_view(term, stop - term));
    if (field != 0) {
      const char* value = SkipSpaces(stop + 1);
      bool quoted = *value == kQuote;
      if (quoted) ++value;
      value = SkipUntil(value, quoted, [this](char c) { return IsWordChar(c); });
      // A field without a value is an ordinary word, and the term then
      // counts as ending here.
      if (!IsWordChar(*value)) return ahead;
      ahead.field = field;
      ahead.quoted = quoted;
      stop = SkipWordChars(value);
    }
  }
  ahead.phrase = ahead.quoted || JoinsIntoPhrase(stop);
  return ahead;
}

// Punctuation between two words of one term («foo-bar») makes a phrase.
bool Tokenizer::JoinsIntoPhrase(const char* stop) const {
  if (*stop == 0 || IsSpace(*stop)) return false;
  auto joins = [this](char c) {
    return IsLetterOrDigit(c) || IsSpace(c) || (form_ == Form::kSimple ? c == kWildcard : IsOperator(c));
  };
  while (*stop != 0 && !joins(*stop)) ++stop;
  return IsWordChar(*stop);
}

// Writes "name:" of a known field and steps to its value.
int Tokenizer::WriteFieldPrefix(const LookAhead& ahead) {
  while (IsLetterOrDigit(*p_)) Put(*p_++);
  if (*p_ != kFieldSeparator) return kParseFieldWithoutColon;
  p_ = SkipSpaces(p_ + 1);
  if (ahead.quoted != (*p_ == kQuote)) return kParseFieldQuoting;
  if (ahead.quoted) ++p_;
  p_ = SkipUntil(p_, ahead.quoted, [this](char c) { return IsTermChar(c); });
  Put(kFieldSeparator);
  return 0;
}

// Copies the term's runs of term characters, one space between runs. The
// term ends at white space, or at the closing quote when quoted.
void Tokenizer::WriteWords(bool quoted) {
  auto ends_term = [this, quoted](char c) { return quoted ? c == kQuote : IsSpace(c); };
  for (;;) {
    while (IsTermChar(*p_)) Put(*p_++);
    while (*p_ != 0 && !IsTermChar(*p_) && !ends_term(*p_)) ++p_;
    if (!IsTermChar(*p_)) return;
    Put(kSpace);
  }
}

int Tokenizer::Run() {
  while (*p_ != 0) {
    p_ = SkipSpaces(p_);
    ReadSign();
    bool quoted = *p_ == kQuote;
    if (quoted) ++p_;
    p_ = SkipUntil(p_, quoted, [this](char c) { return IsTermChar(c); });
    // An empty term drops its sign; a quote reached here opens the next term.
    if (!IsTermChar(*p_)) continue;

    LookAhead ahead;
    if (quoted) ahead.phrase = true;
    else ahead = Look(p_);
    if (ahead.field < 0 && !excluded_) {
      to_query_ = true;
      to_ranking_ = false;
    }

    if (to_query_) {
      if (query_started_) {
        if (form_ == Form::kSimple) query_ += kAndSeparator;
        else query_ += kSpace;
      }
      query_started_ = true;
      if (excluded_) query_ += kNot;
    }
    if (to_ranking_) {
      if (ranking_started_) ranking_ += kSpace;
      ranking_started_ = true;
    }
    if (ahead.field != 0) {
      if (int code = WriteFieldPrefix(ahead)) return code;
      quoted = ahead.quoted;
    }
    if (ahead.phrase) Put(kQuote);
    WriteWords(quoted);
    if (ahead.phrase) {
      // A phrase left open at the end of the text is closed all the same.
      Put(kQuote);
      if (*p_ == kQuote) ++p_;
    }
  }
  return 0;
}

}  // namespace

int SplitSimpleQuery(const char* text, const QueryTermClasses& classes, std::string* query,
                     std::string* ranking) {
  Tokenizer tokenizer(Form::kSimple, text, classes);
  int code = tokenizer.Run();
  // Built aside and assigned last, so an output may be the caller's text.
  *query = std::move(tokenizer.query());
  *ranking = std::move(tokenizer.ranking());
  return code;
}

int SplitQueryExpression(const char* text, const QueryTermClasses& classes, std::string* query) {
  Tokenizer tokenizer(Form::kExpression, text, classes);
  int code = tokenizer.Run();
  *query = std::move(tokenizer.query());
  return code;
}
