// How a class registrar is written down: a record of steps run in order by one routine. Registrations of
// property flags and element counts are read back; a mismatch calls the internal-error hook and, by the
// record's rule, ends the registrar with 1, goes on, or fails it once every step has run.
#pragma once
#include <initializer_list>
#include <vector>

#include "attributes/ClassRegistry.h"

namespace registrar {

enum class StepKind : BYTE { Property, Count, Structure, Locator, FragmentedWrite };
enum class OnMismatch : BYTE { Stop, GoOn, FailAtEnd };

struct Step {
  StepKind kind;
  WORD attribute;
  WORD value;         // property flags, element count or internal service code
  WORD member;        // element counts: the member index
  WORD fromRevision;  // 0: at every revision; else only from this object revision on
  bool checkedLater;  // a read-back mismatch counts after the last step of its group
};

struct Record {
  WORD classId = 0;
  WORD splitRevision = 0;  // 0: one size pair; else the second pair (and locator) from this revision on
  WORD instanceSize[2] = {0, 0};
  WORD classSize[2] = {0, 0};
  OaAttributeLocator locator[2] = {nullptr, nullptr};
  OaSampleFiller filler = nullptr;  // null: the registrar's standard filler
  OnMismatch onMismatch = OnMismatch::Stop;
  std::vector<Step> steps;
};

// Writes a record step by step, in the order the registrar runs them.
class Rec {
 public:
  explicit Rec(WORD classId) { record_.classId = classId; }
  Rec& GoOn() { return Policy(OnMismatch::GoOn); }
  Rec& FailAtEnd() { return Policy(OnMismatch::FailAtEnd); }
  // Later steps run only from this object revision on (0: always).
  Rec& From(WORD revision) {
    from_ = revision;
    return *this;
  }
  Rec& Property(WORD flags, std::initializer_list<WORD> attributes) {
    return Each(StepKind::Property, flags, attributes, 0);
  }
  Rec& Count(WORD count, std::initializer_list<WORD> attributes, WORD member = 0) {
    return Each(StepKind::Count, count, attributes, member);
  }
  // The registrations of the previous call are read back together: a mismatch counts after the last of them.
  Rec& Together();
  Rec& Structure(WORD instanceSize, WORD classSize) { return Structure(instanceSize, classSize, 0, 0, 0); }
  Rec& Structure(WORD lowInstanceSize, WORD lowClassSize, WORD splitRevision, WORD highInstanceSize,
                 WORD highClassSize);
  Rec& Locator(OaAttributeLocator locator, OaAttributeLocator fromSplit = nullptr);
  // The class's own sample filler, registered with its structures.
  Rec& Filler(OaSampleFiller filler) {
    record_.filler = filler;
    return *this;
  }
  Rec& FragmentedWrite(WORD serviceCode) { return Add({StepKind::FragmentedWrite, 0, serviceCode, 0, from_, false}); }
  operator Record() const { return record_; }

 private:
  Rec& Policy(OnMismatch rule) {
    record_.onMismatch = rule;
    return *this;
  }
  Rec& Add(const Step& step) {
    record_.steps.push_back(step);
    return *this;
  }
  Rec& Each(StepKind kind, WORD value, std::initializer_list<WORD> attributes, WORD member);

  Record record_;
  WORD from_ = 0;
  size_t lastCallSteps_ = 0;
};

// Runs the record, registering the record's filler or else `standardFiller`; the registrar's result.
int Run(const Record& record, OaSampleFiller standardFiller);

}  // namespace registrar
