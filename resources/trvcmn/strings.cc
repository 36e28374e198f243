// trvcmn's built-in English string table. Texts are the system's own and
// stay exactly as they are, spelling included; one row per id, sorted.
#include "resources/trvcmn_strings.h"

namespace trvcmn {
namespace {

// clang-format off
constexpr StringResource kStrings[] = {
  {1, "An unspecified error occurred"},
  {2, "The file could not be located"},
  {3, "All or part of the path is invalid"},
  {4, "The permitted number of open files was exceeded"},
  {5, "The file could not be accessed"},
  {6, "There was an attempt ot use and invalid file handle"},
  {7, "The current working directory cannot be removed"},
  {8, "There are no more directory entries"},
  {9, "There was an error trying to set the file pointer"},
  {10, "There was a hardware error"},
  {11, "SHARE.EXE was not loaded, or a shared region was locked"},
  {12, "SHARE.EXE was not loaded, or a shared region was locked"},
  {13, "The disk is full"},
  {14, "The end of the file was reached"},
  {15, "Error writting to %1!s!.\n%2!s!."},
  {16, "Could not load agent %s.\n%s"},
  {17, "Could not load agent %s.\n%s"},
  {18, "Could not read registry settings for agent %s."},
  {19, "Could not load agent %s.\nThe agent could not initialize itself."},
  {20, "Could not free the library for agent %s.\n%s"},
  {21, "Could not unload the agent %s.\nThe agent could not de-initialize itself.\n%s"},
};
// clang-format on
static_assert(platform::StringsSorted(kStrings), "ids sorted and unique");

}  // namespace

const TrevaloResourceTable kBuiltInStrings = platform::MakeResourceTable(kStrings);

}  // namespace trvcmn
