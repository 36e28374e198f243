// Icons: handles to the images that icon resources hold.
//
// An icon's handle is made once per image and kept for the life of the
// process, so loading the same resource again gives the same handle and
// nothing needs destroying. The image bytes stay where the resource table
// keeps them: the library that holds them stays loaded while they are used.
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/menu.h"

namespace platform {

struct IconObject {
  IconResource image;
};

namespace {

std::mutex& IconsMutex() {
  static auto* mu = new std::mutex;
  return *mu;
}

// REQUIRES: IconsMutex held.
std::vector<std::unique_ptr<IconObject>>& Icons() {
  static auto* icons = new std::vector<std::unique_ptr<IconObject>>;
  return *icons;
}

bool SameImage(const IconResource& a, const IconResource& b) {
  return a.id == b.id && a.name == b.name && a.media_type == b.media_type && a.data == b.data && a.size == b.size;
}

// The bytes must be what the media type says, so that a table pointing at
// the wrong array fails where it is loaded, not where it is drawn.
bool LooksLikeImage(const IconResource& icon) {
  if (icon.media_type == nullptr || icon.data == nullptr || icon.size == 0) return false;
  std::string_view bytes(reinterpret_cast<const char*>(icon.data), icon.size);
  std::string_view type(icon.media_type);
  if (type == "image/png") return bytes.starts_with("\x89PNG\r\n\x1a\n");
  if (type == "image/svg+xml") return bytes.find("<svg") != std::string_view::npos;
  return false;
}

}  // namespace

HICON LoadIcon(const ResourceSource& resources, ResourceRef icon) {
  const IconResource* found = resources.FindIcon(icon);
  return found != nullptr ? LoadIconIndirect(*found) : nullptr;
}

HICON LoadIconIndirect(const IconResource& icon) {
  if (!LooksLikeImage(icon)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  std::lock_guard lock(IconsMutex());
  for (const auto& known : Icons()) {
    if (SameImage(known->image, icon)) return known.get();
  }
  Icons().push_back(std::make_unique<IconObject>(IconObject{icon}));
  return Icons().back().get();
}

const IconResource* IconImage(HICON icon) {
  std::lock_guard lock(IconsMutex());
  for (const auto& known : Icons()) {
    if (known.get() == icon) return &known->image;
  }
  SetLastError(ERROR_INVALID_ICON_HANDLE);
  return nullptr;
}

}  // namespace platform
