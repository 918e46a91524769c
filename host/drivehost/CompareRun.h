// The parts of drivehost compare around one run of the drive page's comparison: what the host saw of the run
// (`CompareWatch`), how it ended, and the report that judges the engine's verdict with the account of what
// differs (`CompareVerdict.cpp`). The engines' runs are in `Compare.cpp`.
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "CompareAccount.h"
#include "CompareAnswers.h"
#include "CompareTransfers.h"
#include "DriveHost.h"
#include "drivedb/DriveDbTesting.h"
#include "services/IDriveModule.h"

namespace host::drivehost {

// How the report shows a difference the account found that the run's own lines did not name; the engine's own
// lines are "compare report: ...".
constexpr char kAccountLinePrefix[] = "compare account (not named by the comparison): ";
// What the result adds where the comparison called the drive in sync and the account holds a difference.
constexpr char kInSyncOverruled[] = "the comparison called the drive in sync; the account found what differs";

// The comparison states the model keeps (the comparison thread's end).
constexpr int kCompareEndedUnchanged = 8;
constexpr int kCompareEndedChanged = 9;

// The comparison thread's detailed upload and download dialogs, which ask which ports' values to move.
constexpr UINT kUploadDetailDialogTemplate = 9008;
constexpr UINT kDownloadDetailDialogTemplate = 9023;

// A question page of the page-driven comparison: its template, its kind and what it asks about.
struct QuestionPage {
  UINT templateId;
  int kind;
  const char* what;
};

// A modal window the comparison thread showed: a dialog asking about a difference, or a message box saying why
// the run stopped.
struct ShownModal {
  bool messageBox = false;
  UINT templateId = 0;
  std::string caption;
  std::string text;  // the dialog's message (control 289), the box's text
};

// What the host saw of one comparison.
struct CompareWatch {
  std::vector<std::string> questions;  // "kind N (what)"
  std::string differingPorts;          // of the differences question, as its report named them
  std::map<uint64_t, std::vector<std::string>> reportLines;  // of each compare report, by its server call
  std::set<HWND> seen;
  bool stoppedByScript = false;
  bool awaitTimedOut = false;
  bool awaitRefused = false;  // an await step's action named a control a user could not reach
  // The thread's dialogs: a Cancel of its detailed upload or download after what the script chose in an earlier one.
  bool cancelledAfterChoice = false;
  std::chrono::steady_clock::time_point deadline;
  // The comparison thread's modal windows arrive on its own thread.
  std::mutex modalsLock;
  std::vector<ShownModal> modals;
  std::chrono::steady_clock::time_point lastModalAt;
  // The differences the question pages and the thread's dialogs showed, one line each (under `modalsLock`), and
  // the port of the module's communication adapter they name for its values.
  std::vector<std::string> shownLines;
  // The column titles of the server's reports the thread's detailed transfers showed (under `modalsLock`).
  std::vector<std::string> shownColumns;
  std::string commPort;
  // The comparison thread's dialogs, whoever answered them, are told by the journal after this mark.
  JournalMark journal;

  // A question page seen for the first time is one more question of the run.
  void NoteQuestion(HWND page, const QuestionPage& question) {
    if (seen.insert(page).second)
      questions.push_back("kind " + std::to_string(question.kind) + " (" + question.what + ")");
  }
};

// How a run ended for the user: 0 in sync or every difference resolved, 1 differences left, 2 not compared.
enum class CompareEnd { InSync, Resolved, DifferencesLeft, NotCompared };

// How a run ended, as the host saw it.
struct RunEnd {
  bool ended = false;     // the page has seen the end
  bool finished = false;  // it went through
  std::string ending;     // the reason the page or a box showed
  int state = -1;         // the comparison state the model stored (the comparison thread's)
};

// The server's calls after `after`, of one operation (through `server`, when a caller holds it).
std::vector<drivedb::test::CallRecord> ServerCallsAfter(uint64_t after, std::string_view operation);
std::vector<drivedb::test::CallRecord> ServerCallsAfter(const drivedb::test::ControlHandle& server, uint64_t after,
                                                        std::string_view operation);

// The end of a comparison-thread run from the state the model stored and the windows it showed (none seen
// while a UI script answered them).
CompareEnd DialogsRunEnd(int state, bool scripted, CompareWatch& watch, DWORD pageThread, std::string& text);

// A text shown in a window (a message box's lines, a stop reason laid out in columns) as one line of the report:
// each line's words joined by one blank, the lines by "; ", empty lines left out.
std::string OneLineText(const std::string& text);

// The account of the module's drive against the drive at the drive's path as the simulated network of this
// process holds it now (what a download wrote into it included), and how the drive differs in its identity;
// nothing when no drive answers there.
struct DriveAccount {
  std::vector<AccountDifference> differences;
  std::string identity;
  // What the project holds beside its rating code: its options and the configuration tag's rating code.
  int ratingOptions = 0;
  std::optional<uint32_t> tagRating;
};
DriveAccount AccountOfDrive(IDriveModule* model, const host::Module& module, const std::string& drivePath);

// The lines the run showed, written and returned: each difference the server's compare reports listed, and those
// its question pages and dialogs showed.
std::vector<std::string> ReportShownLines(Report& report, CompareWatch& watch, IDriveModule* model, uint64_t before);

// What the report of a run judges with.
struct VerdictInputs {
  const CompareOptions& options;
  const host::Module& module;
  const std::string& name;
  const std::string& drivePath;
  const std::string& networkFile;
  IDriveModule* model;
  const DriveAccount& accountBefore;
  const TransferSnapshot& transfersBefore;  // the values both sides carried before the run
  uint64_t before;                        // the last server call before the run
  const std::vector<std::string>& shown;  // the lines the run's reports, pages and dialogs showed
};
// The report of a run: the engine's verdict judged with the account. A run stopped with a reason by a drive of
// another identity found a difference; the account's differences the run's own lines did not name are named,
// and a run that named none of them, or called the drive in sync, ends with differences found, as one verdict;
// a run the script's choices resolved says which port devices it took into the project. False when the
// comparison could not run.
bool ReportVerdict(Report& report, CompareWatch& watch, const RunEnd& run, bool scripted, const VerdictInputs& in);

}  // namespace host::drivehost
