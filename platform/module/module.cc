// Loading libraries by name through the dynamic loader.
#include "platform/module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/error_codes.h"
#include "platform/last_error.h"

namespace platform {

// What LoadLibrary handed out. The dlopen handle is unique per library, so it
// is the key that finds an already-loaded library again.
struct Module {
  void* dl = nullptr;
  int references = 0;
};

namespace {

thread_local std::string error_text;

std::mutex& TableMutex() {
  static std::mutex mu;
  return mu;
}
// Keyed by dlopen handle. Module objects are never reused while listed, so a
// freed handle is recognised as bad rather than dereferenced.
std::map<void*, Module*>& Table() {
  static auto* table = new std::map<void*, Module*>;
  return *table;
}

bool Listed(HMODULE module) {
  for (const auto& [dl, m] : Table()) {
    if (m == module) return true;
  }
  return false;
}

void Fail(uint32_t code, std::string text) {
  error_text = std::move(text);
  SetLastError(code);
}

std::string ProgramDirectory() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

// The deliverables are installed (and built) beside this library: its own
// directory, wherever the tree was put, so an installation can be moved.
std::string LibraryDirectory() {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&LibraryDirectory), &info) == 0 || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The places a bare name is looked for, in order; the last is the bare name
// itself, which the loader resolves along its own path.
std::vector<std::string> Candidates(std::string_view name) {
  std::string file(name);
  if (file.find('/') != std::string::npos) return {file};
  if (file.find('.') == std::string::npos) file += ".so";
  std::vector<std::string> out;
  if (std::string dir = ProgramDirectory(); !dir.empty()) out.push_back(dir + file);
  static const std::string library_dir = LibraryDirectory();
  if (!library_dir.empty()) out.push_back(library_dir + file);
  out.push_back(file);
  return out;
}

}  // namespace

HMODULE LoadLibrary(std::string_view name) {
  if (name.empty()) {
    Fail(ERROR_MOD_NOT_FOUND, "empty library name");
    return nullptr;
  }
  std::vector<std::string> candidates = Candidates(name);
  void* dl = nullptr;
  std::string why;
  for (size_t i = 0; i < candidates.size() && !dl; ++i) {
    const std::string& path = candidates[i];
    // A directory candidate that does not exist is no error of its own: only
    // a file that is there and will not load, or the last resort, explains.
    bool last = i + 1 == candidates.size();
    if (!last && access(path.c_str(), F_OK) != 0) continue;
    dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
      const char* e = dlerror();
      if (why.empty() || !last) why = e ? e : path + ": cannot load";
    }
  }
  if (!dl) {
    Fail(ERROR_MOD_NOT_FOUND, why);
    return nullptr;
  }
  std::lock_guard lock(TableMutex());
  Module*& module = Table()[dl];
  if (module) {
    // Our first dlopen keeps the library loaded; the loader's count stays at
    // one per listed module, so the last FreeLibrary really unloads it.
    dlclose(dl);
  } else {
    module = new Module{dl, 0};
  }
  ++module->references;
  return module;
}

void* GetProcAddress(HMODULE module, const char* name) {
  void* dl = nullptr;
  {
    std::lock_guard lock(TableMutex());
    if (!module || !Listed(module)) {
      Fail(ERROR_INVALID_HANDLE, "not a loaded library");
      return nullptr;
    }
    dl = module->dl;
  }
  if (!name) {
    Fail(ERROR_PROC_NOT_FOUND, "no entry point name");
    return nullptr;
  }
  dlerror();
  void* address = dlsym(dl, name);
  if (!address) {
    const char* e = dlerror();
    Fail(ERROR_PROC_NOT_FOUND, e ? e : std::string(name) + ": no such entry point");
  }
  return address;
}

bool FreeLibrary(HMODULE module) {
  void* to_close = nullptr;
  {
    std::lock_guard lock(TableMutex());
    if (!module || !Listed(module)) {
      Fail(ERROR_INVALID_HANDLE, "not a loaded library");
      return false;
    }
    if (--module->references == 0) {
      to_close = module->dl;
      Table().erase(module->dl);
      delete module;
    }
  }
  if (to_close && dlclose(to_close) != 0) {
    const char* e = dlerror();
    Fail(ERROR_INVALID_HANDLE, e ? e : "dlclose failed");
    return false;
  }
  return true;
}

HMODULE ModuleOfAddress(const void* address) {
  Dl_info info;
  if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
    Fail(ERROR_MOD_NOT_FOUND, "no library holds that address");
    return nullptr;
  }
  void* dl = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (dl == nullptr) {
    const char* e = dlerror();
    Fail(ERROR_MOD_NOT_FOUND, e ? e : std::string(info.dli_fname) + ": not loaded");
    return nullptr;
  }
  std::lock_guard lock(TableMutex());
  Module*& module = Table()[dl];
  if (module) {
    dlclose(dl);  // the listed module holds the loader's reference already
  } else {
    module = new Module{dl, 1};  // keeps the loader's reference for good
  }
  return module;
}

std::string GetModuleFileName(HMODULE module) {
  if (!module) {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) {
      Fail(ERROR_FILE_NOT_FOUND, "cannot read /proc/self/exe");
      return {};
    }
    return std::string(buf, static_cast<size_t>(n));
  }
  std::lock_guard lock(TableMutex());
  if (!Listed(module)) {
    Fail(ERROR_INVALID_HANDLE, "not a loaded library");
    return {};
  }
  link_map* map = nullptr;
  if (dlinfo(module->dl, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) {
    Fail(ERROR_INVALID_HANDLE, "no path for the library");
    return {};
  }
  char resolved[PATH_MAX];
  if (realpath(map->l_name, resolved)) return resolved;
  return map->l_name;
}

std::string ModuleErrorText() { return error_text; }

}  // namespace platform
