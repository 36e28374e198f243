// The library application object: trvcmn's process-wide state, set up when
// the library is loaded (before any export can be called) and torn down when
// it is unloaded.
//
// Start-up, in this order (InitInstance):
//   1. the language code is read ("Language"; constructor);
//   2. the log file object is created;
//   3. the built-in character vectors are installed, and the language
//      library "PTV_CMN" + code is loaded when the code is neither "EN" nor
//      empty: its vectors replace the built-ins when it hands over all of
//      them, and it answers trvcmn's resources first;
//   4. the help file path is built.
// Shutdown (ExitInstance): the log file object is destroyed, which writes
// the footer. The language library is freed when the object is destroyed. Steps added to start-up go in InitInstance at their place in
// this order, and their undoing in ExitInstance, in reverse.
//
// Start-up runs from a static object of trvcmn.so: what it calls must not
// rely on dynamically initialised globals of other files of the library.
#ifndef TREVALO_TRVCMN_TRVCMN_APP_H_
#define TREVALO_TRVCMN_TRVCMN_APP_H_

#include <memory>
#include <string>

#include "log_file.h"
#include "platform/resources.h"

namespace trvcmn {

class TrvcmnApp final {
 public:
  TrvcmnApp();
  ~TrvcmnApp();
  TrvcmnApp(const TrvcmnApp&) = delete;
  TrvcmnApp& operator=(const TrvcmnApp&) = delete;

  const std::string& language() const { return language_; }
  const std::string& help_file_path() const { return help_file_path_; }
  // Null after shutdown.
  CLogFile* log_file() { return log_file_.get(); }
  // Where trvcmn's string tables come from: the language library when one
  // is in use, then the built-in English table.
  platform::ResourceSource& resources() { return resources_; }

 private:
  void InitInstance();
  void ExitInstance();
  void LoadLanguageLibrary();
  // A log entry of unit "PTV_CMN" written whatever the debug switch says.
  void LogStartupEntry(int line, const char* format, const std::string& library);

  std::string language_;
  platform::ResourceSource resources_;
  std::unique_ptr<CLogFile> log_file_;
  platform::HMODULE language_library_ = nullptr;
  std::string help_file_path_;
};

// The application object. REQUIRES: trvcmn is loaded and not yet shutting
// down, which holds inside every export.
TrvcmnApp& App();

// The log file, or null while the application object does not exist (a
// call from another library's start-up or shutdown).
CLogFile* LogFile();

}  // namespace trvcmn

#endif  // TREVALO_TRVCMN_TRVCMN_APP_H_
