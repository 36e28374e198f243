// The debug-logging dialog, on the toolkit's context-help dialog base.
#include "debug_log_dialog.h"

#include <cstdint>

#include "debug_log_template.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "trvcmn/agent_ops.h"
#include "trvcmn/context_help.h"
#include "trvidx/trvidx.h"

namespace jclient {
namespace {

using platform::HWND;

// Each control's topic in the toolkit's help file (resources/help), whose
// numbers this map and the file share.
// clang-format off
constexpr uint32_t kHelpMap[] = {
    kDebugClientCheck, 14201,
    kDebugEngineCheck, 14202,
    kDebugAgentList,   14203,
    kDebugSelectAll,   14204,
    kDebugClearAll,    14205,
    kDebugOk,          14206,
    kDebugCancel,      14207,
    0, 0,
};
// clang-format on

class CDebugLogDialog final : public CContextHelpDialog {
 public:
  // Holds references, not copies, to the agent table and the client's debug flag, so both must
  // outlive the dialog; the null parent leaves the dialog without owner.
  CDebugLogDialog(CAgent& agents, std::atomic<int>& client_flag)
      : CContextHelpDialog(kDebugLogDialog, nullptr), agents_(agents), client_flag_(client_flag) {}

  // Hands the toolkit the address of kHelpMap, read as control and topic pairs up to the closing
  // 0, 0 pair.
  uintptr_t GetHelpIdMap() override { return reinterpret_cast<uintptr_t>(kHelpMap); }

 protected:
  intptr_t OnInitDialog() override;
  void OnOK() override;
  void OnSelectAll() { SetAll(true); }
  void OnClearAll() { SetAll(false); }

  const platform::MessageMap* GetMessageMap() const override { return &messageMap; }
  static const platform::MessageEntry messageEntries[];
  static const platform::MessageMap messageMap;

 private:
  HWND Item(int id) const { return platform::GetDlgItem(GetSafeHwnd(), id); }
  bool Checked(int id) const { return platform::IsDlgButtonChecked(GetSafeHwnd(), id) == platform::BST_CHECKED; }
  void Check(int id, bool on) {
    platform::CheckDlgButton(GetSafeHwnd(), id, on ? platform::BST_CHECKED : platform::BST_UNCHECKED);
  }
  void SetAll(bool on);

  CAgent& agents_;
  std::atomic<int>& client_flag_;
};

const platform::MessageEntry CDebugLogDialog::messageEntries[] = {
    platform::OnCommand<&CDebugLogDialog::OnSelectAll>(kDebugSelectAll),
    platform::OnCommand<&CDebugLogDialog::OnClearAll>(kDebugClearAll),
};
// Chained to the base map, so the base's context-help handling still runs beside the Select All
// and Clear All commands.
const platform::MessageMap CDebugLogDialog::messageMap =
    platform::MakeMessageMap(&CContextHelpDialog::messageMap, messageEntries);

// The base set-up runs first so the controls exist before they are ticked. Each listed line
// carries its agent's type as its data, because list position and table index differ once entries
// are skipped.
intptr_t CDebugLogDialog::OnInitDialog() {
  CContextHelpDialog::OnInitDialog();
  Check(kDebugClientCheck, client_flag_.load() != 0);
  Check(kDebugEngineCheck, IdxGetDebug() != 0);
  HWND list = Item(kDebugAgentList);
  unsigned long total = agents_.GetCountTotal();
  // Bounded by both the reported total and the vector's size, so a total larger than the table
  // reads nothing past its end.
  for (unsigned long i = 0; i < total && i < agents_.entries.size(); ++i) {
    const AGENT_ENTRY& entry = agents_.entries[i];
    // Every entry that is not 0 is loaded; one without its table is not.
    if (entry.enabled == 0 || entry.vectors == nullptr) continue;
    int line = platform::ListInsertLine(list, entry.name, static_cast<platform::LPARAM>(entry.type));
    // A line that could not be inserted (negative result) is left unticked and unlisted.
    if (line >= 0) platform::ListSetLineChecked(list, line, trvcmn::AgentOps(*entry.vectors).Debug());
  }
  return platform::TRUE;
}

// Only ticks or clears the controls; nothing is switched until OK.
void CDebugLogDialog::SetAll(bool on) {
  Check(kDebugClientCheck, on);
  Check(kDebugEngineCheck, on);
  HWND list = Item(kDebugAgentList);
  for (int i = 0, n = platform::ListLineCount(list); i < n; ++i) platform::ListSetLineChecked(list, i, on);
}

// Every control is read before any switch changes, so all settings come from one view of the
// dialog.
void CDebugLogDialog::OnOK() {
  bool client = Checked(kDebugClientCheck);
  bool engine = Checked(kDebugEngineCheck);
  HWND list = Item(kDebugAgentList);
  struct Line {
    unsigned long type;
    bool on;
  };
  std::vector<Line> lines;
  for (int i = 0, n = platform::ListLineCount(list); i < n; ++i) {
    lines.push_back({static_cast<unsigned long>(platform::ListLineData(list, i)), platform::ListLineChecked(list, i)});
  }
  client_flag_.store(client ? 1 : 0);
  IdxSetDebug(engine ? 1 : 0);
  for (const Line& line : lines) {
    unsigned long index = 0;
    // An agent no longer enabled is passed over.
    if (!agents_.GetIndexEnabled(line.type, &index)) continue;
    // The type is looked up again, and an entry for which Of yields nothing is passed over.
    if (auto ops = trvcmn::AgentOps::Of(agents_.entries[index])) ops->SetDebug(line.on);
  }
  // The base closes the dialog only after every switch has been set.
  CContextHelpDialog::OnOK();
}

}  // namespace

void RunDebugLogDialog(ClientState& s) {
  // Keeps the client's resources in use while the dialog runs; DoModal's result is ignored because
  // only OnOK changes anything.
  platform::ResourceScope scope(s.resources);
  CDebugLogDialog dialog(*s.agents, s.debug_flag);
  dialog.DoModal();
}

}  // namespace jclient
