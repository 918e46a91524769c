// The rules by which drivehost compare's report judges the engine's own verdict of a run, one function each, in
// the order the report applies them (ReportVerdict, `CompareVerdict.cpp`). Each rule takes how the run ended so
// far (`end`) and its result line (`result`) and changes them where it applies.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "CompareAccount.h"
#include "CompareRun.h"

namespace host::drivehost {

// A page-driven run stopped with a reason by a drive of another identity found a difference: the identity is
// added to the reason. Not where the server has no database for the drive, which cannot be compared at all.
void JudgeByIdentity(CompareEnd& end, std::string& result, bool dialogs, bool noDatabase, const std::string& identity);

// A run that moved something between the project and the drive never says it wrote nothing.
void JudgeByMovedValues(std::string& result, bool moved);

// A Cancel in a later dialog of the thread (the detailed download after the static assembly's), or a question
// left unanswered, leaves what it asked about; where what the script chose before it already resolved every
// difference (the account holds none, nor another identity, and the values each port carries agree), nothing was
// left, and the run is resolved. `carriedValuesAgree` is asked last, only when the rest holds.
void JudgeStopAfterChoices(CompareEnd& end, std::string& result, bool cancelledAfterChoice, bool moved,
                           bool noDatabase, const std::vector<AccountDifference>& differences,
                           const std::string& identity, const std::function<bool()>& carriedValuesAgree);

// What the account still holds after the run is named, whatever the engine made of it: the lines of the
// account's differences the run's own lines (`shown`) did not name are returned, for the report to show; a run
// that did not already end with differences left ends so, at the ports those lines name, and a resolved one that
// left a virtual parameter says that no transfer moves it.
std::vector<std::string> JudgeByAccount(CompareEnd& end, std::string& result,
                                        const std::vector<AccountDifference>& differences,
                                        const std::vector<std::string>& shown);

// The apply after every run copies the module's address in the host project into its communication module's
// configured address, which the project's path to the drive uses: a configured address the run took from the drive
// and the apply gives back (`givenBack`, each with the value the project keeps) was not taken. A run that would
// read resolved or in sync ends with differences left at those ports, and every run that compared says why.
void JudgeByKeptAddress(CompareEnd& end, std::string& result, const std::vector<AccountDifference>& givenBack);

// A run that could not compare because no drive answers at the drive's path (gone missing on the way; a drive
// behind a bridge is not asked while its path is made) says so, with the path it was looked for at.
void JudgeMissingDrive(std::string& result, bool driveAnswers, const std::string& drivePath);

}  // namespace host::drivehost
