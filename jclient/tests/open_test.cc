// runApp: found documents opened through their agents in a viewer, and the
// message dialog for whatever goes wrong, against a test agent and viewers
// that write down what they were given.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/presenter.h"
#include "platform/registry.h"
#include "reply.h"
#include "trvcmn/config.h"
#include "trvcmn/object.h"
#include "trvjclient/trvjclient.h"
#include "trvtest/sandbox.h"

namespace {

using jclient_test::Take;
namespace fs = std::filesystem;

// Joins a name onto this process's sandbox directory, so Dir("tmp") is the sandbox path followed
// by "/tmp". Viewers, the record and the temporary folder all lie under it.
std::string Dir(const char* name) { return trvtest::ProcessSandboxDir() + "/" + name; }
// The file that every viewer script appends to. TakeRecord reads it and then removes it.
std::string Record() { return Dir("viewed"); }
// The registry key whose InstallPath value tells the client where the qvp32 viewer lives. SetUp
// points it at Dir("qvp") for each test, because ViewersAreTriedInOrder rewrites the value or
// deletes the key.
const char kQvpKey[] = "SOFTWARE\\Inso\\Quick View Plus\\CurrentVersion";

// Copies the handle text byte for byte into a newly allocated handle and lets ObjectToObjectString
// encode it with the agent type. The handle is freed before returning. For example,
// ObjectString(3, "size:10") is the string the client needs to reach the test agent's 10-byte
// document.
std::string ObjectString(unsigned long type, const std::string& handle_text) {
  OBJECT_HANDLE* handle = AllocObjectHandle(static_cast<uint32_t>(handle_text.size()));
  std::copy(handle_text.begin(), handle_text.end(), handle->data);
  std::string text;
  ObjectToObjectString(type, handle, text);
  FreeObjectHandle(handle);
  return text;
}

// A viewer that writes its name and argument to the record, then, when the
// argument is a file, its mode and its content.
void WriteViewer(const std::string& path, const char* name) {
  // A fresh sandbox may not yet have qvp/program or helpers/viewers, so the parent folders are
  // created first.
  fs::create_directories(fs::path(path).parent_path());
  // The braces make one append redirect cover the name line, the mode line and the content. "$1"
  // is quoted throughout, so a path holding spaces, quotes or semicolons still arrives as a single
  // argument, which the "file document" case checks.
  std::ofstream(path) << "#!/bin/sh\n{ printf '%s [%s]\\n' " << name << " \"$1\"\n"
                      << "if [ -f \"$1\" ]; then stat -c 'mode %a' \"$1\"; cat \"$1\"; echo; fi\n"
                      << "} >> '" << Record() << "'\n";
  // Only the owner can read, write or run the script; without the execute bit it could not run as
  // a program.
  fs::permissions(path, fs::perms::owner_all);
}

// What the viewers wrote down since the last call.
std::string TakeRecord() {
  // A missing record reads as empty text, so a test in which no viewer ran gets "".
  std::ifstream in(Record());
  std::stringstream text;
  text << in.rdbuf();
  // The record is removed so the next call sees only what was written after this one.
  fs::remove(Record());
  return text.str();
}

// Sets an environment variable for one scope. On destruction it puts back the earlier value, or
// unsets the variable if there was none.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied into a string before setenv, since setenv may overwrite the text
    // that getenv pointed to.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers here pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

// One dialog as the tests compare it: its caption and the first line of its text. The output
// operator lets gtest print the dialogs when they differ.
struct Dialog {
  std::string caption, text;
  bool operator==(const Dialog&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Dialog& d) { return out << d.caption << ": " << d.text; }

class Open : public testing::Test {
 protected:
  // Agents of type 0 (the file agent's type), 3 and 4 (disabled); Quick
  // View Plus in "qvp", the system's viewer in "helpers/viewers".
  static void SetUpTestSuite() {
    // Each agent entry names this one helper library. Which entry is used depends only on its type
    // and its Enable value.
    const std::string library = TREVALO_TEST_HELPERS "/open_agent.so";
    struct Agent {
      const char* key;
      uint32_t type;
      int enable;
    };
    // Type 4 is registered with Enable 0, so its objects must get the same kInvalidAgent dialog as
    // type 9, which is not registered at all.
    for (const Agent& a : {Agent{"Files", 0, 1}, Agent{"Other", 3, 1}, Agent{"Off", 4, 0}}) {
      std::string key = std::string(trvcmn::kAgentsKey) + "\\" + a.key;
      ASSERT_TRUE(SetRegValue(key.c_str(), "DLL", library));
      ASSERT_TRUE(SetRegValue(key.c_str(), "Type", a.type));
      ASSERT_TRUE(SetRegValue(key.c_str(), "Enable", a.enable));
    }
    // qvp32 sits under the folder that InstallPath names, and quikview sits under the folder that
    // TREVALO_HELPER_DIR names.
    WriteViewer(Dir("qvp/program/qvp32"), "qvp32");
    WriteViewer(Dir("helpers/viewers/quikview"), "quikview");
    fs::create_directories(Dir("empty"));
    // This overwrites any inherited value. The ScopedEnv in ViewersAreTriedInOrder restores this
    // value after each case.
    setenv("TREVALO_HELPER_DIR", Dir("helpers").c_str(), 1);
  }

  void SetUp() override {
    // Each test gets its own presenter, so Dialogs() sees only this test's dialogs.
    // CloseUnscripted(true) lets dialogs that have no script end without waiting on the test.
    presenter_ = std::make_shared<platform::ScriptedPresenter>();
    presenter_->CloseUnscripted(true);
    platform::SetPresenter(presenter_);
    ASSERT_TRUE(SetRegValue(kQvpKey, "InstallPath", Dir("qvp")));
    // The client is started only after the presenter and the registry are ready.
    jclientInit();
    // Clears anything left from earlier tests: old viewer records and agent read sizes.
    TakeRecord();
    Reads();
  }
  void TearDown() override {
    // The client is shut down while the presenter is still set, and only then is the presenter
    // removed.
    jclientDeInit();
    platform::SetPresenter(nullptr);
  }

  // Opens in mode 1 and waits until the opening ended; true when it failed.
  bool OpenAndWait(const std::string& object_string) {
    // runApp answers "error=0" at once, even for an opening that fails later. The real outcome
    // comes from waitForOpenings, where nonzero means failure.
    EXPECT_EQ(Take(runApp(1, object_string.c_str())), "error=0");
    return waitForOpenings() != 0;
  }

  // The message dialogs shown so far: caption and text.
  std::vector<Dialog> Dialogs() const {
    std::vector<Dialog> out;
    for (const platform::DialogSnapshot& shot : presenter_->dialogs()) {
      Dialog d{shot.caption, ""};
      for (const platform::ControlState& c : shot.controls)
        if (c.id == 1002) d.text = c.text.substr(0, c.text.find('\n'));
      out.push_back(d);
    }
    return out;
  }

  // The sizes the agent's reads delivered since the last call.
  static std::vector<unsigned long> Reads() {
    // OpenAgentReads is looked up once, through the same library path the registry gives as the
    // agent's DLL, and the pointer is kept for later calls.
    static auto* reads = reinterpret_cast<size_t (*)(unsigned long*, size_t)>(
        dlsym(dlopen(TREVALO_TEST_HELPERS "/open_agent.so", RTLD_NOW), "OpenAgentReads"));
    std::vector<unsigned long> sizes(64);
    // At most 64 sizes come back per call, and the vector is shrunk to the count returned. Any
    // further sizes are lost, because the agent clears its whole list on each call.
    sizes.resize(reads(sizes.data(), sizes.size()));
    return sizes;
  }

  std::shared_ptr<platform::ScriptedPresenter> presenter_;
};

// The expected dialogs. The text is compared character for character against the first line of
// control 1002.
const Dialog kInvalidAgent{"Invalid agent", "The agent type was invalid."};
const Dialog kChanged{"Cannot open file",
                      "Trevalo search can not open the selected file because the status of the "
                      "file or the server it is on, has changed since Trevalo last rerieved and "
                      "indexed it."};
const Dialog kNoCopy{"Cannot open file",
                     "Trevalo search can not copy the selected file to the temporary folder."};
const Dialog kNoViewer{"Quick Viewer not installled", "Quick Viewer is not installed."};

// The handler blocks until the test has seen runApp return. If runApp waited for the dialog to
// close, it would never return and the test would hang.
TEST_F(Open, AnswersAtOnceAndTheDialogShowsOnItsOwn) {
  // The dialog stays open until runApp has answered.
  std::promise<platform::DialogSnapshot> shown;
  std::promise<void> answered;
  std::shared_future<void> go = answered.get_future().share();
  // shown is captured by reference and go by value; copying a shared_future is allowed, and every
  // copy waits on the same promise.
  presenter_->OnDialog("Invalid agent", [&shown, go](platform::DialogDriver& dialog) {
    shown.set_value(dialog.Snapshot());
    go.wait();
    dialog.Press(1);
  });
  EXPECT_EQ(Take(runApp(1, ObjectString(4, "size:10").c_str())), "error=0");
  answered.set_value();
  std::future<platform::DialogSnapshot> seen = shown.get_future();
  // The dialog has up to 30 seconds to appear after runApp has answered.
  ASSERT_EQ(seen.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  platform::DialogSnapshot shot = seen.get();
  // Pressing button 1 closes the dialog, and the opening then counts as failed.
  EXPECT_EQ(waitForOpenings(), 1);
  EXPECT_EQ(shot.template_id, 132u);
  EXPECT_EQ(shot.cx, 219);
  EXPECT_EQ(shot.cy, 129);
  for (const platform::ControlState& c : shot.controls) {
    SCOPED_TRACE(c.id);
    if (c.id == 1002) {
      EXPECT_EQ(c.text, "The agent type was invalid.\n  Logoff, Logon, and Re-index.");
    } else if (c.id == 1) {
      EXPECT_TRUE(c.visible);
    } else if (c.id == 2) {
      EXPECT_FALSE(c.visible);  // Cancel is there, never shown
    }
  }
  // No viewer was started for the disabled agent.
  EXPECT_EQ(TakeRecord(), "");
}

struct OutcomeCase {
  const char* name;
  std::string object_string;
  std::vector<Dialog> dialogs;
  // Empty when no viewer is expected to run.
  std::string viewed;
};

TEST_F(Open, WhatEachObjectStringOpens) {
  // The three hand-written strings are refused before any agent is asked: they are not
  // hexadecimal, use lower-case digits, or give a length beyond the text.
  const OutcomeCase kCases[] = {
      {"disabled agent", ObjectString(4, "size:10"), {kInvalidAgent}, ""},
      {"unknown agent", ObjectString(9, "size:10"), {kInvalidAgent}, ""},
      {"no object string", "not hexadecimal", {kInvalidAgent}, ""},
      {"lower-case digits", "03000000020000006a6b", {kInvalidAgent}, ""},
      {"length beyond the text", "0300000010000000AB", {kInvalidAgent}, ""},
      {"object gone", ObjectString(3, "gone"), {kChanged}, ""},
      {"file object gone", ObjectString(0, "gone"), {kChanged}, ""},
      // The path reaches the viewer as one argument, whatever it holds.
      {"file document", ObjectString(0, "loc:/docs/a \"b\"; rm -rf c.txt"), {},
       "qvp32 [/docs/a \"b\"; rm -rf c.txt]\n"},
      {"file document without location", ObjectString(0, "noloc"), {}, "qvp32 []\n"},
  };
  for (const OutcomeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // A fresh presenter per case keeps Dialogs() limited to that case.
    presenter_ = std::make_shared<platform::ScriptedPresenter>();
    presenter_->CloseUnscripted(true);
    platform::SetPresenter(presenter_);
    // An opening is expected to fail exactly when the case expects a dialog.
    EXPECT_EQ(OpenAndWait(c.object_string), !c.dialogs.empty());
    EXPECT_EQ(Dialogs(), c.dialogs);
    EXPECT_EQ(TakeRecord(), c.viewed);
  }
}

// The PTV files in the temporary folder.
std::vector<std::string> TempCopies() {
  std::vector<std::string> found;
  // Only names beginning with "PTV" are kept. Dir("tmp") must exist, because directory_iterator
  // throws otherwise.
  for (const auto& entry : fs::directory_iterator(Dir("tmp")))
    if (entry.path().filename().string().rfind("PTV", 0) == 0) found.push_back(entry.path());
  return found;
}

TEST_F(Open, CopiedDocumentIsReadInPiecesAndGoesWithItsViewer) {
  // Type 3 is not the file agent's type, so the document is copied.
  EXPECT_FALSE(OpenAndWait(ObjectString(3, "size:2500")));
  // The 2500-byte document arrives as reads of 1000, 1000 and 500. The last, empty read returns 38
  // from the agent and is never recorded, since only nonzero reads are pushed.
  EXPECT_EQ(Reads(), (std::vector<unsigned long>{1000, 1000, 500}));
  std::string content;
  // The same byte pattern the agent produces: byte i is 'a' + i % 26.
  for (size_t i = 0; i < 2500; ++i) content.push_back(static_cast<char>('a' + i % 26));
  std::string viewed = TakeRecord();
  const std::string prefix = "qvp32 [" + Dir("tmp") + "/PTV";
  ASSERT_EQ(viewed.substr(0, prefix.size()), prefix) << viewed;
  EXPECT_EQ(viewed.substr(viewed.find(".tmp]\n")), ".tmp]\nmode 600\n" + content + "\n");
  // No copy is left in the temporary folder once the viewer has run.
  EXPECT_EQ(TempCopies(), std::vector<std::string>{});
  EXPECT_EQ(Dialogs(), std::vector<Dialog>{});
}

struct ViewerCase {
  const char* name;
  const char* install_path;  // below the sandbox; null: Quick View Plus not recorded
  const char* helpers;       // below the sandbox
  bool copied;               // a document of agent 3 rather than a file document
  std::string viewed;
};

// qvp32 through InstallPath is tried first, then quikview in the helper folder. If neither is
// found, the opening fails with kNoViewer.
TEST_F(Open, ViewersAreTriedInOrder) {
  const ViewerCase kCases[] = {
      {"Quick View Plus", "qvp", "helpers", false, "qvp32 [/f]\n"},
      {"not recorded", nullptr, "helpers", false, "quikview [/f]\n"},
      {"recorded but missing", "empty", "helpers", false, "quikview [/f]\n"},
      {"neither", "empty", "empty", false, ""},
      {"neither, for a copy", "empty", "empty", true, ""},
  };
  for (const ViewerCase& c : kCases) {
    SCOPED_TRACE(c.name);
    presenter_ = std::make_shared<platform::ScriptedPresenter>();
    presenter_->CloseUnscripted(true);
    platform::SetPresenter(presenter_);
    // The client is stopped before the registry and the environment change, and started again once
    // both are in place.
    jclientDeInit();
    if (c.install_path) {
      ASSERT_TRUE(SetRegValue(kQvpKey, "InstallPath", Dir(c.install_path)));
    } else {
      // With the key gone, the "not recorded" case leaves the client no install path at all.
      platform::RegDeleteKey(HKEY_CURRENT_USER, kQvpKey);
    }
    // The helper folder is restored to SetUp's value at the end of each case.
    ScopedEnv helpers("TREVALO_HELPER_DIR", Dir(c.helpers));
    jclientInit();
    const bool shown = !c.viewed.empty();
    // A copied document (agent 3, 5 bytes) must fail the same way when no viewer exists, without
    // leaving its copy behind.
    EXPECT_EQ(OpenAndWait(c.copied ? ObjectString(3, "size:5") : ObjectString(0, "loc:/f")), !shown);
    EXPECT_EQ(Dialogs(), shown ? std::vector<Dialog>{} : std::vector<Dialog>{kNoViewer});
    EXPECT_EQ(TakeRecord(), c.viewed);
    EXPECT_EQ(TempCopies(), std::vector<std::string>{});
  }
}

// The copy is made to fail in two ways: TMPDIR names a folder that does not exist, and then a file
// size limit of 1500 bytes is set, below the 2500 bytes to copy.
TEST_F(Open, TemporaryCopyThatCannotBeMadeOrWritten) {
  {
    ScopedEnv tmp("TMPDIR", Dir("missing"));
    EXPECT_TRUE(OpenAndWait(ObjectString(3, "size:2500")));
  }
  {
    // Files of this process may not grow past 1500 bytes while it copies.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 1500;
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the test
    // process.
    signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool failed = OpenAndWait(ObjectString(3, "size:2500"));
    // The limit is restored before any further check, so later writes and tests are not cut off.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_TRUE(failed);
  }
  // Each of the two attempts shows one kNoCopy dialog.
  EXPECT_EQ(Dialogs(), (std::vector<Dialog>{kNoCopy, kNoCopy}));
  EXPECT_EQ(TakeRecord(), "");
  EXPECT_EQ(TempCopies(), std::vector<std::string>{});
}

TEST_F(Open, BadArguments) {
  // Modes 2 and -1, and a null object string in mode 1 or mode 0, all get the same error reply,
  // and no opening is started.
  EXPECT_EQ(Take(runApp(2, ObjectString(0, "noloc").c_str())), "error=-536608256");
  EXPECT_EQ(Take(runApp(-1, ObjectString(0, "noloc").c_str())), "error=-536608256");
  EXPECT_EQ(Take(runApp(1, nullptr)), "error=-536608256");
  EXPECT_EQ(Take(runApp(0, nullptr)), "error=-536608256");
  EXPECT_EQ(waitForOpenings(), 0);
  EXPECT_EQ(TakeRecord(), "");
}

TEST_F(Open, ModeZeroHandsTheObjectStringToTrvrun) {
  // trvrun is a recording script like the viewers, placed in a folder that goes first on PATH.
  WriteViewer(Dir("path/trvrun"), "trvrun");
  const std::string object_string = ObjectString(0, "loc:/f");
  {
    ScopedEnv path("PATH", Dir("path") + ":/usr/bin:/bin");
    EXPECT_EQ(Take(runApp(0, object_string.c_str())), "error=0");
    // trvrun is not waited for: its record appears when it has run.
    // Read without removing until the line is whole: removing the file
    // while trvrun holds it open would lose what it writes next.
    std::string record;
    // Polls every 10 ms, up to 3000 times (about 30 seconds), until the record ends in a line
    // feed.
    for (int i = 0; i < 3000 && (record.empty() || record.back() != '\n'); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::ifstream in(Record());
      record.assign(std::istreambuf_iterator<char>(in), {});
    }
    // trvrun gets the object string itself as its single argument.
    EXPECT_EQ(TakeRecord(), "trvrun [" + object_string + "]\n");
  }
  // With no trvrun on PATH, mode 0 answers with a different error reply.
  ScopedEnv path("PATH", Dir("empty"));
  EXPECT_EQ(Take(runApp(0, object_string.c_str())), "error=-536608234");
}

}  // namespace
