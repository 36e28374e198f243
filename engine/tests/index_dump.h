// Everything an index holds, as lines of text, so that tests can tell two
// indexes apart: each document by its number (its data, every term with
// its within-document frequency and positions, every value), then the
// user metadata.
#ifndef TREVALO_ENGINE_TESTS_INDEX_DUMP_H_
#define TREVALO_ENGINE_TESTS_INDEX_DUMP_H_

#include <string>
#include <vector>

namespace trvidx_test {

// The lines of the index in directory; one line naming the error when it
// cannot be read.
std::vector<std::string> DumpIndex(const std::string& directory);

// Where two dumps first differ ("line 12: <a's> | <b's>"); empty when they
// are the same. Short enough to print, where the dumps are not.
std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b);

}  // namespace trvidx_test

#endif  // TREVALO_ENGINE_TESTS_INDEX_DUMP_H_
