// Language libraries that fall short of the contract, for trvcmn's start-up
// tests. Each carries one string so tests can see that trvcmn's resources
// come from it all the same.
//   TEST_LANGUAGE_REFUSES  GetLangPointers answers 0
//   TEST_LANGUAGE_EMPTY    GetLangPointers accepts but fills nothing
//   (otherwise)            no GetLangPointers at all
#include "platform/resources.h"
#include "trvcmn/ctype8.h"

namespace {

constexpr StringResource kStrings[] = {
    {16, "TEST LANGUAGE: agent %s not loaded.\n%s"},
};
constexpr TrevaloResourceTable kTable = platform::MakeResourceTable(kStrings);

}  // namespace

TREVALO_RESOURCE_EXPORT const TrevaloResourceTable* TrevaloResources() { return &kTable; }

#ifdef TEST_LANGUAGE_REFUSES
extern "C" __attribute__((visibility("default"))) int GetLangPointers(LANG_VECTORS*) { return 0; }
#endif
#ifdef TEST_LANGUAGE_EMPTY
extern "C" __attribute__((visibility("default"))) int GetLangPointers(LANG_VECTORS* vectors) {
  *vectors = LANG_VECTORS{};
  return 1;
}
#endif
