/*
 * Checks the module loader through its public calls: loading a library by bare name, by name with
 * extension, by path and through the system search path; the not-found errors and their text;
 * reference counting across repeated loads and frees; symbol lookup; rejected handles; and mapping
 * an address back to its module handle. Each test frees every handle it loads, so no test leaves a
 * library resident for the next. A test calls SetLastError(0) before a failing call so that the
 * following check proves that call set the code.
 */
#include "platform/module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <string_view>

#include "platform/error_codes.h"
#include "platform/last_error.h"

namespace {

using platform::HMODULE;

// Directory of the running executable, with its trailing '/'. If readlink fails, n is not
// positive, the path is empty, and rfind gives npos, so npos + 1 wraps to 0 and the result is "".
std::string ProgramDir() {
  char buf[PATH_MAX];
  // readlink writes no terminating zero, so the length it returns is what bounds the string.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string path(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return path.substr(0, path.rfind('/') + 1);
}

// With no '/', rfind gives npos and npos + 1 wraps to 0, so the whole string is returned.
std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

TEST(Module, LoadsByEveryFormOfName) {
  struct Case {
    std::string name;
    std::string file;  // base name of the library that must be loaded
  };
  // Every form must resolve to the same file, so each case compares only the base name of the file
  // that was actually loaded.
  const Case cases[] = {
      {"module_test_lib", "module_test_lib.so"},        // bare: ".so" added, program dir
      {"module_test_lib.so", "module_test_lib.so"},     // extension kept
      {ProgramDir() + "module_test_lib.so", "module_test_lib.so"},  // path as is
      {"libm.so.6", "libm.so.6"},                       // found along the loader's path
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HMODULE m = platform::LoadLibrary(c.name);
    // The loader's own message is streamed into the failure so a missing test library shows its
    // cause.
    ASSERT_NE(m, nullptr) << platform::ModuleErrorText();
    EXPECT_EQ(BaseName(platform::GetModuleFileName(m)), c.file);
    EXPECT_TRUE(platform::FreeLibrary(m));
  }
}

TEST(Module, FailuresSetNotFound) {
  struct Case {
    std::string_view name;
    std::string_view text;  // part of the loader's explanation
  };
  // For each case, the loader's text must contain the expected part. For a missing file that part
  // is the name with ".so" added, or the path as given; for the broken library it is the
  // unresolved symbol; for an empty name it is the word "empty".
  constexpr Case kCases[] = {
      {"trevalo_no_such_library", "trevalo_no_such_library.so"},
      {"/nonexistent/dir/module_test_lib.so", "/nonexistent/dir/module_test_lib.so"},
      {"module_test_broken", "TrevaloSymbolNobodyDefines"},  // present but unbindable
      {"", "empty"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    platform::SetLastError(0);
    EXPECT_EQ(platform::LoadLibrary(c.name), nullptr);
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_MOD_NOT_FOUND);
    EXPECT_NE(platform::ModuleErrorText().find(c.text), std::string::npos) << platform::ModuleErrorText();
  }
}

TEST(Module, SecondLoadAddsAReference) {
  // Loaded by bare name, then loaded again by full path. Both loads must give one handle whose
  // reference count is two.
  HMODULE first = platform::LoadLibrary("module_test_lib");
  ASSERT_NE(first, nullptr);
  HMODULE second = platform::LoadLibrary(ProgramDir() + "module_test_lib.so");
  EXPECT_EQ(second, first);
  // The pointer is taken before either free so that it can be called after the first free.
  auto answer = platform::GetProc<int (*)()>(first, "TestLibAnswer");
  ASSERT_NE(answer, nullptr);
  EXPECT_TRUE(platform::FreeLibrary(first));
  // Still loaded: one reference left.
  EXPECT_EQ(answer(), 42);
  // The handle from the second load still resolves the same symbol to the same address.
  EXPECT_EQ(platform::GetProcAddress(second, "TestLibAnswer"), reinterpret_cast<void*>(answer));
  EXPECT_TRUE(platform::FreeLibrary(second));
  // The last reference gone, the loader has really unloaded it (a second
  // load once left an extra loader reference behind).
  std::string path = ProgramDir() + "module_test_lib.so";
  // RTLD_NOLOAD only reports whether the library is already resident, so a null here means the
  // last FreeLibrary unloaded it.
  EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  platform::SetLastError(0);
  // Once unloaded, the handle is stale and is rejected rather than freed again.
  EXPECT_FALSE(platform::FreeLibrary(second));
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_HANDLE);
}

TEST(Module, EntryPoints) {
  HMODULE m = platform::LoadLibrary("module_test_lib");
  ASSERT_NE(m, nullptr);
  platform::SetLastError(0);
  // A symbol the library does not export yields a null pointer, ERROR_PROC_NOT_FOUND, and a
  // message naming the symbol.
  EXPECT_EQ(platform::GetProcAddress(m, "initAgent"), nullptr);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_PROC_NOT_FOUND);
  EXPECT_NE(platform::ModuleErrorText().find("initAgent"), std::string::npos);
  EXPECT_NE(platform::GetProcAddress(m, "TestLibAnswer"), nullptr);
  EXPECT_TRUE(platform::FreeLibrary(m));
}

TEST(Module, BadHandles) {
  int not_a_module = 0;
  // One null handle, and one non-null pointer that was never returned by LoadLibrary.
  const HMODULE kBad[] = {nullptr, reinterpret_cast<HMODULE>(&not_a_module)};
  for (HMODULE bad : kBad) {
    SCOPED_TRACE(static_cast<const void*>(bad));
    platform::SetLastError(0);
    EXPECT_FALSE(platform::FreeLibrary(bad));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_HANDLE);
    platform::SetLastError(0);
    EXPECT_EQ(platform::GetProcAddress(bad, "TestLibAnswer"), nullptr);
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_HANDLE);
  }
}

TEST(Module, LibraryFindsItsOwnHandle) {
  HMODULE m = platform::LoadLibrary("module_test_lib");
  ASSERT_NE(m, nullptr) << platform::ModuleErrorText();
  // The library finds its own handle through ModuleOfAddress. The result must equal the handle
  // LoadLibrary returned.
  auto own = platform::GetProc<HMODULE (*)()>(m, "TestLibOwnModule");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own(), m);
  // No reference more: the one FreeLibrary unloads it.
  EXPECT_TRUE(platform::FreeLibrary(m));
  // After the single free, the handle no longer resolves symbols.
  EXPECT_EQ(platform::GetProcAddress(m, "TestLibAnswer"), nullptr);

  // A library linked in rather than loaded gets a handle all the same.
  HMODULE linked = platform::ModuleOfAddress(reinterpret_cast<const void*>(&platform::LoadLibrary));
  ASSERT_NE(linked, nullptr) << platform::ModuleErrorText();
  EXPECT_EQ(BaseName(platform::GetModuleFileName(linked)), "platform_module.so");
  // Two functions of the same library give the same handle.
  EXPECT_EQ(platform::ModuleOfAddress(reinterpret_cast<const void*>(&platform::FreeLibrary)), linked);

  platform::SetLastError(0);
  // An address in no module yields null and ERROR_MOD_NOT_FOUND.
  EXPECT_EQ(platform::ModuleOfAddress(nullptr), nullptr);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_MOD_NOT_FOUND);
}

TEST(Module, MainProgramFileName) {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  ASSERT_GT(n, 0);
  // A null handle stands for the main program, whose file name is the full path of the executable.
  EXPECT_EQ(platform::GetModuleFileName(nullptr), std::string(buf, static_cast<size_t>(n)));
}

}  // namespace
