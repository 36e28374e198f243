// trvcmn's start-up and shutdown.
#include "trvcmn_app.h"

#include <atomic>
#include <cstdio>

#include "config_paths.h"
#include "ctype8_state.h"
#include "platform/module.h"
#include "resources/trvcmn_strings.h"
#include "trvcmn/log_stamp.h"

namespace trvcmn {

namespace {
// Set while the_app is fully built: lets a late WriteToLog (from another
// library's shutdown) find out that there is no log any more.
std::atomic<TrvcmnApp*> live_app{nullptr};
}  // namespace

TrvcmnApp::TrvcmnApp() : language_(ReadLanguageCode()), resources_(&kBuiltInStrings) {
  InitInstance();
  live_app.store(this);
}

TrvcmnApp::~TrvcmnApp() {
  live_app.store(nullptr);
  ExitInstance();
  if (language_library_) {
    resources_.Reset();
    platform::FreeLibrary(language_library_);
  }
}

void TrvcmnApp::InitInstance() {
  log_file_ = std::make_unique<CLogFile>(resources_);
  InstallBuiltinVectors();
  if (!language_.empty() && language_ != "EN") LoadLanguageLibrary();
  help_file_path_ = BuildHelpFilePath(language_);
}

void TrvcmnApp::LoadLanguageLibrary() {
  const std::string name = "PTV_CMN" + language_;
  // No library for the language: the built-ins serve, and nobody is told.
  language_library_ = platform::LoadLibrary(name);
  if (!language_library_) return;
  auto get_pointers = platform::GetProc<GET_LANG_POINTERS_FN>(language_library_, "GetLangPointers");
  if (!get_pointers) {
    LogStartupEntry(140, "ERROR: Unable to find initial entry point in %s. Defaulting to CP1252.",
                    name);
  } else {
    LANG_VECTORS vectors{};
    if (get_pointers(&vectors) == 1) {
      InstallLanguageVectors(vectors);
    } else {
      LogStartupEntry(128, "ERROR: Unable to get all entry points in %s. Defaulting to CP1252.",
                      name);
    }
  }
  // Whatever its vectors did, the library carries the translated resources.
  resources_.Use(language_library_);
}

void TrvcmnApp::LogStartupEntry(int line, const char* format, const std::string& library) {
  const std::string prefix = LogEntryPrefix("PTV_CMN", line);
  log_file_->Write(prefix.data(), prefix.size());
  const int n = std::snprintf(nullptr, 0, format, library.c_str());
  std::string message(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(message.data(), message.size(), format, library.c_str());
  log_file_->Write(message.data(), static_cast<size_t>(n));
  log_file_->Write("\n", 1);
}

void TrvcmnApp::ExitInstance() { log_file_.reset(); }

namespace {
// Built when trvcmn.so is loaded, destroyed when it is unloaded.
TrvcmnApp the_app;
}  // namespace

TrvcmnApp& App() { return the_app; }

CLogFile* LogFile() {
  TrvcmnApp* app = live_app.load();
  return app != nullptr ? app->log_file() : nullptr;
}

}  // namespace trvcmn
