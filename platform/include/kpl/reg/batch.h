// Batches of registry changes written to the store once (registration transactions).
#pragma once
#include "kpl/base/types.h"

namespace kpl::reg {

// A registration transaction: the changes made from BeginChangeBatch to the matching EndChangeBatch (batches
// nest; the outermost one counts) reach the store file in one write. The first change takes the folder's
// lock and holds it to the end, so that no other process's change falls in between; until then other
// processes see the registry as it was. Each call inside answers as it would alone; EndChangeBatch answers
// ERROR_CANTWRITE when the write fails, and then every change of the batch is undone. The batch covers every
// thread of the process.
KPL_API void BeginChangeBatch();
KPL_API LSTATUS EndChangeBatch();

// One batch for a scope:  kpl::reg::ChangeBatch batch; ...; if (batch.End() != ERROR_SUCCESS) ...
class ChangeBatch {
 public:
  ChangeBatch() { BeginChangeBatch(); }
  ~ChangeBatch() { End(); }
  ChangeBatch(const ChangeBatch&) = delete;
  ChangeBatch& operator=(const ChangeBatch&) = delete;
  LSTATUS End() {
    if (!ended_) {
      ended_ = true;
      status_ = EndChangeBatch();
    }
    return status_;
  }

 private:
  bool ended_ = false;
  LSTATUS status_ = 0;
};

}  // namespace kpl::reg
