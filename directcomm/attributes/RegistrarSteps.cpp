/*
 * Builds the registration of a class as a list of steps and plays it back against the class
 * registry. The builder's calls append to one record, and property and count steps carry the
 * revision last given to From. Run looks up the object revision once, uses it to choose between
 * the two size pairs and locators, and carries out the steps in the order written. A failing
 * structure, locator or service step ends the run with its own code, while read-back mismatches
 * follow the record's rule.
 */
#include "attributes/RegistrarSteps.h"

#include "attributes/AttributeConversion.h"
#include "attributes/ClassRegistrars.h"
#include "cip/ClassRevisions.h"
#include "cip/DebugStop.h"

namespace registrar {

namespace {

constexpr WORD kInstanceAttributes = 1;

// Writes one property or element count and reads it back; false (and the internal-error hook) when the
// read-back fails or differs.
bool RegisterAndReadBack(WORD classId, const Step& step) {
  bool same = false;
  if (step.kind == StepKind::Property) {
    same = oa_AddAttributePropertyAndRead(classId, kInstanceAttributes, step.attribute, step.value) == step.value;
  } else {
    WORD count = 0;
    same = oa_AddElementCountAndRead(classId, kInstanceAttributes, step.attribute, step.member, step.value, &count) &&
           count == step.value;
  }
  if (!same) as_DebugStop(kStepShowCalls);
  return same;
}

}  // namespace

// Remembers how many steps it added, which is what Together works on, so Together has to come
// straight after the Property or Count call it is meant for.
Rec& Rec::Each(StepKind kind, WORD value, std::initializer_list<WORD> attributes, WORD member) {
  for (WORD attribute : attributes) Add({kind, attribute, value, member, from_, false});
  lastCallSteps_ = attributes.size();
  return *this;
}

Rec& Rec::Together() {
  std::vector<Step>& steps = record_.steps;
  // Marks all but the last step of the group. With seven steps of which the last call added three,
  // indexes 5 and 4 are marked and index 6 is left to settle the group.
  for (size_t i = 1; i < lastCallSteps_ && i <= steps.size(); ++i) steps[steps.size() - 1 - i].checkedLater = true;
  return *this;
}

Rec& Rec::Structure(WORD lowInstanceSize, WORD lowClassSize, WORD splitRevision, WORD highInstanceSize,
                    WORD highClassSize) {
  // Without a split both slots get the same sizes, so either index is valid. The step is added
  // with revision 0 and so runs at every revision, even after From.
  record_.splitRevision = splitRevision;
  record_.instanceSize[0] = lowInstanceSize;
  record_.classSize[0] = lowClassSize;
  record_.instanceSize[1] = splitRevision != 0 ? highInstanceSize : lowInstanceSize;
  record_.classSize[1] = splitRevision != 0 ? highClassSize : lowClassSize;
  return Add({StepKind::Structure, 0, 0, 0, 0, false});
}

Rec& Rec::Locator(OaAttributeLocator locator, OaAttributeLocator fromSplit) {
  record_.locator[0] = locator;
  record_.locator[1] = fromSplit != nullptr ? fromSplit : locator;
  return Add({StepKind::Locator, 0, 0, 0, 0, false});
}

int Run(const Record& record, OaSampleFiller standardFiller) {
  // An absent revision counts as 0: the lower size pair.
  const WORD revision = as_GetClassRevision(record.classId);
  // With a split at revision 3, revision 2 uses slot 0 and revision 3 already uses slot 1.
  const int range = record.splitRevision != 0 && revision >= record.splitRevision ? 1 : 0;
  bool groupFailed = false;
  bool anyFailed = false;
  for (const Step& step : record.steps) {
    if (step.fromRevision != 0 && revision < step.fromRevision) continue;
    int result = 0;
    switch (step.kind) {
      case StepKind::Property:
      case StepKind::Count:
        if (!RegisterAndReadBack(record.classId, step)) groupFailed = anyFailed = true;
        // A marked step only notes its mismatch; the last step of the group acts on it. The steps
        // of one group share their revision, so they are skipped together or not at all.
        if (step.checkedLater) continue;
        if (groupFailed && record.onMismatch == OnMismatch::Stop) return 1;
        // The next group starts afresh, while anyFailed lasts until the end for the rule that
        // fails late.
        groupFailed = false;
        continue;
      case StepKind::Structure:
        result = oa_RegisterClassStructure(record.classId, record.instanceSize[range], record.classSize[range],
                                           record.filler != nullptr ? record.filler : standardFiller);
        break;
      case StepKind::Locator:
        result = oa_SetClassLocator(record.classId, record.locator[range]);
        break;
      case StepKind::FragmentedWrite:
        result = oa_AddFragmentedWriteService(step.value);
        break;
    }
    if (result != 0) return result;
  }
  return record.onMismatch == OnMismatch::FailAtEnd && anyFailed ? 1 : 0;
}

}  // namespace registrar
