// The fuzzers' index, written with the engine's own vocabulary.
#include "fuzz_index.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "terms.h"

namespace fuzz {
namespace {

// One test document. type is the source number that becomes its source term.
struct Doc {
  uint32_t type;
  const char* title;
  const char* text;
  int64_t seconds;  // noon UTC of the document's day
};

// Several documents share words such as "apple" and have different dates, so wildcards expand to
// more than one term and date ranges have distinct bounds.
constexpr Doc kDocs[] = {
    {0, "Apple pie recipe", "apple pie with cinnamon and sugar", 1584273600},
    {0, "Banana bread", "banana bread needs ripe banana and flour, yeast", 1622548800},
    {7, "Cherry tart", "cherry tart with apple glaze", 1577793600},
    {2, "Budget memo", "the budget for the apple orchard project near the river", 1641816000},
    {0, "Quarterly report", "report on foo-bar sales; apples and pears sold \xC3\xA9t\xC3\xA9",
     1623758400},
};

Xapian::Database Build() {
  Xapian::WritableDatabase db(std::string(), Xapian::DB_BACKEND_INMEMORY);
  for (const Doc& d : kDocs) {
    Xapian::Document doc;
    // One position counter runs through the title and then the body, so body positions follow the
    // title's.
    Xapian::termpos pos = 0;
    // Field words stand in the body's sequence too, under their prefix as well.
    const std::string title = trvidx::FieldPrefix("title");
    trvidx::ForEachWord(d.title, [&](const std::string& w) {
      doc.add_posting(w, ++pos);
      // Each title word is posted twice at the same position: bare and under the title field
      // prefix.
      doc.add_posting(title + w, pos);
    });
    trvidx::ForEachWord(d.text, [&](const std::string& w) { doc.add_posting(w, ++pos); });
    doc.add_boolean_term(trvidx::SourceTerm(d.type));
    // The day, month and year terms all come from the same local day.
    const int64_t day = trvidx::LocalDay(d.seconds);
    doc.add_boolean_term(trvidx::DayTerm(day));
    doc.add_boolean_term(trvidx::MonthTerm(day));
    doc.add_boolean_term(trvidx::YearTerm(day));
    // A sortable encoding lets value ranges on kDateSlot compare dates in order.
    doc.add_value(trvidx::kDateSlot, Xapian::sortable_serialise(static_cast<double>(d.seconds)));
    db.add_document(doc);
  }
  db.commit();
  return db;
}

}  // namespace

const Xapian::Database& FuzzIndex() {
  // Built on the first call only, then shared read-only by every run.
  static const Xapian::Database db = Build();
  return db;
}

void RunOnIndex(const Xapian::Query& query) {
  if (query.empty()) return;
  try {
    Xapian::Enquire enquire(FuzzIndex());
    enquire.set_query(query);
    // BM25 weighting, as a search would use.
    enquire.set_weighting_scheme(Xapian::BM25Weight());
    (void)enquire.get_mset(0, 10);
  } catch (const Xapian::Error& e) {
    std::fprintf(stderr, "Xapian refused a parsed query: %s\n%s\n", e.get_description().c_str(),
                 query.get_description().c_str());
    // Aborting makes the fuzzer keep the input that produced the refused query.
    std::abort();
  }
}

}  // namespace fuzz
