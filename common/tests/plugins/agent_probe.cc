// A host program for start-up tests: trvcmn starts in it under whatever
// configuration the test prepared. It loads the agent table and prints each
// message box it would show, one per line ("\n" written as "|"). With the
// argument "debug" the debug switch is on, so failures are also logged.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/presenter.h"
#include "trvcmn/agent.h"
#include "trvcmn/config.h"

int main(int argc, char** argv) {
  auto presenter = std::make_shared<platform::ScriptedPresenter>();
  platform::SetPresenter(presenter);
  if (argc > 1 && std::strcmp(argv[1], "debug") == 0) CommonSetDebug(1);
  {
    CAgent agents;
    agents.Load();
  }
  for (const auto& box : presenter->boxes()) {
    std::string line = box.text;
    for (char& c : line)
      if (c == '\n') c = '|';
    std::printf("%s\n", line.c_str());
  }
  return 0;
}
