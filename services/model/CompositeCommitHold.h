// Holds the model's composite commits back for the rest of a scope, so that the saves made inside a
// multi-step change do not commit through the host, and puts the permission back as it was on every way out.
#pragma once

class CompositeCommitHold {
 public:
  explicit CompositeCommitHold(int& bAllowCommit) : m_bAllowCommit(bAllowCommit), m_bWasAllowed(bAllowCommit) {
    bAllowCommit = 0;
  }
  ~CompositeCommitHold() { Restore(); }
  CompositeCommitHold(const CompositeCommitHold&) = delete;
  CompositeCommitHold& operator=(const CompositeCommitHold&) = delete;

  // Puts the permission back before the scope ends (the final commit of a change needs it).
  void Restore() { m_bAllowCommit = m_bWasAllowed; }

 private:
  int& m_bAllowCommit;
  const int m_bWasAllowed;
};
