// Any bytes as a result record of the engine, written out as the client
// writes a hit: decoded, its location moved onto a CD-ROM copy (both folder
// forms), its date and object string formatted, its lines appended.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dates.h"
#include "record.h"
#include "trvcmn/object.h"

namespace {

constexpr std::string_view kAppDirs[] = {"/media/cdrom/trvcd/intel/bin",
                                         "E:\\trvcd\\intel\\bin"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  jclient::ResultView view;
  if (!jclient::DecodeResult(data, size, &view)) return 0;
  std::string object_string;
  ObjectToObjectString(view.type,
                       const_cast<OBJECT_HANDLE*>(reinterpret_cast<const OBJECT_HANDLE*>(view.handle)),
                       object_string);
  const std::string date = jclient::RecordDateText(view.date);
  std::string reply;
  for (std::string_view app_dir : kAppDirs) {
    const std::string location = jclient::RewriteLocation(view.location, app_dir);
    jclient::AppendRecord({view.title, view.text, view.author, view.subject, location, view.rank,
                           date, object_string},
                          &reply);
  }
  return 0;
}
