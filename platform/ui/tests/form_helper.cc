// Shows the sample dialog or the sample sheet through the process's
// presenter (the terminal one) and writes what reached it, for the tests
// that drive the terminal as a person would.
//   ui_form_helper dialog|sheet <result file>
#include <cstdio>
#include <memory>
#include <string>

#include "fake_dialog.h"
#include "platform/presenter.h"

using namespace platform;
using namespace platform::testing;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ui_form_helper dialog|sheet <result file>\n");
    return 2;
  }
  std::shared_ptr<Presenter> presenter = GetPresenter();
  bool sheet = std::string(argv[1]) == "sheet";
  auto dialog = sheet ? std::make_shared<FakeDialog>(SampleSheet(), presenter.get(), SampleSheetPages())
                      : std::make_shared<FakeDialog>(SampleDialog(), presenter.get());
  presenter->DialogShown(dialog);
  if (!dialog->WaitEnded()) return 1;
  std::FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "result %ld\n", long(dialog->result()));
  for (const std::string& line : dialog->log()) std::fprintf(out, "%s\n", line.c_str());
  return std::fclose(out) == 0 ? 0 : 1;
}
