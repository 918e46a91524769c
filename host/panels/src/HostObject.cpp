/*
 * Turns the records of one kind and object into readable lines in log order, such as
 * "IPVDlgManager.RegisterDialog(500) -> " plus the result text, leaving out QueryInterface calls
 * unless asked for.
 */
#include "panels/HostObject.h"

namespace host::panels {

std::vector<std::string> LoggedSteps(const std::string& kind, const std::string& object, bool withQueries) {
  std::vector<std::string> steps;
  for (const CallRecord& record : Runtime().log.Records()) {
    if (record.kind != kind || record.object != object) continue;
    if (!withQueries && record.Name() == "IUnknown.QueryInterface") continue;
    std::string step = record.Name();
    if (!record.args.empty()) step += "(" + record.args + ")";
    steps.push_back(step + " -> " + HrText(record.hr));
  }
  return steps;
}

}  // namespace host::panels
