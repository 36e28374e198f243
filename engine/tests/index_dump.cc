// An index as lines of text.
#include "index_dump.h"

#include <xapian.h>

#include <algorithm>

namespace trvidx_test {

std::vector<std::string> DumpIndex(const std::string& directory) {
  std::vector<std::string> lines;
  try {
    // Opens the index read-only. A missing or unreadable index throws Xapian::Error, which becomes
    // the single "cannot read" line.
    Xapian::Database db(directory);
    lines.push_back("documents " + std::to_string(db.get_doccount()) + ", last " +
                    std::to_string(db.get_lastdocid()));
    // The posting list of the empty term walks every document in ascending number order, and term
    // lists come sorted by term, so the same index always gives the same lines.
    for (auto id = db.postlist_begin(""); id != db.postlist_end(""); ++id) {
      Xapian::Document doc = db.get_document(*id);
      lines.push_back("document " + std::to_string(*id) + " data " + doc.get_data());
      for (auto t = doc.termlist_begin(); t != doc.termlist_end(); ++t) {
        std::string line = " term " + *t + " wdf " + std::to_string(t.get_wdf()) + " at";
        // Positions are appended in the order the position list yields them, on the same line as
        // their term.
        for (auto p = t.positionlist_begin(); p != t.positionlist_end(); ++p) line += " " + std::to_string(*p);
        lines.push_back(line);
      }
      for (auto v = doc.values_begin(); v != doc.values_end(); ++v)
        lines.push_back(" value " + std::to_string(v.get_valueno()) + " " + *v);
    }
    for (auto key = db.metadata_keys_begin(); key != db.metadata_keys_end(); ++key)
      lines.push_back("metadata " + *key + " = " + db.get_metadata(*key));
  } catch (const Xapian::Error& e) {
    lines.push_back("cannot read " + directory + ": " + e.get_description());
  }
  return lines;
}

std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::string left = i < a.size() ? a[i] : "(end)", right = i < b.size() ? b[i] : "(end)";
    if (left != right) return "line " + std::to_string(i + 1) + ": " + left + " | " + right;
  }
  // Same length and every line equal.
  return {};
}

}  // namespace trvidx_test
