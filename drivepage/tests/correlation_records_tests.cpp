/*
 * Checks the plain records that carry port and module data between the steps of a comparison,
 * without a worker or a drive database. The first tests cover value behaviour: zeros on
 * construction, copies with texts of their own, and self-assignment, with FilledPort as the sample
 * and ExpectSamePort as the comparison. The others cover the functions that work on a port record:
 * the two store calls fill one side each, StartMatchedPortRecord readies a used record for a new
 * pair, and PortDifference reduces a record to a single difference bit.
 */
#include <gtest/gtest.h>

#include <memory>

#include "common/CorrelationPortRecords.h"
#include "common/CorrelationRecords.h"

namespace {

// The two sides get different values, such as instances 11 and 21 or revisions 2.003 and 3.001, so
// a mix-up of project and drive would show. Fields not set here keep their constructed values.
CorrelationPortInfo FilledPort() {
  CorrelationPortInfo port;
  port.m_nProjectSchemaInstance = 11;
  port.m_strProjectDeviceName = u"Project device";
  port.m_nProjectFamilyCode = 72;
  port.m_nProjectRevision = 2003;
  port.m_strProjectRevision = u"2.003";
  port.m_nDriveSchemaInstance = 21;
  port.m_strDriveDeviceName = u"Drive device";
  port.m_strDriveDeviceDefinition = u"0001";
  port.m_strDriveRevision = u"3.001";
  port.m_nPortDifferences = kPortRevisionDiffers | kPortCodesDiffer;
  port.m_nPort = 5;
  port.m_nDevicePresent = 1;
  return port;
}

// Compares exactly the fields that FilledPort sets. A field added there needs a line here too, or
// a copy that loses it would go unnoticed.
void ExpectSamePort(const CorrelationPortInfo& a, const CorrelationPortInfo& b) {
  EXPECT_EQ(a.m_nProjectSchemaInstance, b.m_nProjectSchemaInstance);
  EXPECT_EQ(a.m_strProjectDeviceName, b.m_strProjectDeviceName);
  EXPECT_EQ(a.m_nProjectFamilyCode, b.m_nProjectFamilyCode);
  EXPECT_EQ(a.m_nProjectRevision, b.m_nProjectRevision);
  EXPECT_EQ(a.m_strProjectRevision, b.m_strProjectRevision);
  EXPECT_EQ(a.m_nDriveSchemaInstance, b.m_nDriveSchemaInstance);
  EXPECT_EQ(a.m_strDriveDeviceName, b.m_strDriveDeviceName);
  EXPECT_EQ(a.m_strDriveDeviceDefinition, b.m_strDriveDeviceDefinition);
  EXPECT_EQ(a.m_strDriveRevision, b.m_strDriveRevision);
  EXPECT_EQ(a.m_nPortDifferences, b.m_nPortDifferences);
  EXPECT_EQ(a.m_nPort, b.m_nPort);
  EXPECT_EQ(a.m_nDevicePresent, b.m_nDevicePresent);
}

TEST(CorrelationRecords, ConstructionGivesZerosAndEmptyTexts) {
  const CorrelationPortInfo port;
  // Naming one field leaves the others at their defaults. This form also needs the record to stay
  // an aggregate, so giving it a constructor would stop the test from compiling.
  ExpectSamePort(port, CorrelationPortInfo{.m_nProjectSchemaInstance = 0});
  EXPECT_TRUE(port.m_strProjectDeviceName.IsEmpty());
  EXPECT_EQ(port.m_nDriveRatingOptions, 0);
  const ConnectedCommModuleInfo module;
  // The OR is zero only when each of the four numbers is.
  EXPECT_EQ(module.m_nProjectPort | module.m_nDrivePort | module.m_nDriveMajorRevision | module.m_nMoved, 0);
  EXPECT_TRUE(module.m_strProjectRevision.IsEmpty() && module.m_strDriveRevision.IsEmpty());
}

TEST(CorrelationRecords, ACopyOwnsItsTextsAndOutlivesNothing) {
  // Both records live on the heap so that the copy can be destroyed while the source is still in
  // use.
  auto source = std::make_unique<CorrelationPortInfo>(FilledPort());
  auto copy = std::make_unique<CorrelationPortInfo>(*source);
  ExpectSamePort(*copy, *source);
  // Writes into the copy's text in place; if the two shared one buffer, the X would show up in the
  // source.
  copy->m_strProjectDeviceName.SetAt(0, u'X');
  EXPECT_EQ(source->m_strProjectDeviceName, CString(u"Project device"));
  // Destroying the copy must not free anything the source still uses, so the source is compared
  // again in full afterwards.
  copy.reset();
  ExpectSamePort(*source, FilledPort());

  CorrelationPortInfo empty;
  CorrelationPortInfo emptyCopy = empty;
  EXPECT_TRUE(emptyCopy.m_strDriveRevision.IsEmpty());

  ConnectedCommModuleInfo module;
  module.m_strDriveRevision = u"1.002";
  module.m_nMoved = 1;
  ConnectedCommModuleInfo assigned;
  assigned = module;
  // The original is emptied after the assignment, so the assigned record passes only if it holds a
  // text of its own.
  module.m_strDriveRevision.Empty();
  EXPECT_EQ(assigned.m_strDriveRevision, CString(u"1.002"));
  EXPECT_EQ(assigned.m_nMoved, 1);
}

TEST(CorrelationRecords, SelfAssignmentKeepsEveryField) {
  CorrelationPortInfo port = FilledPort();
  CorrelationPortInfo& alias = port;
  // Through the reference this assigns the record to itself. An assignment that dropped its old
  // texts before copying would end up with empty ones.
  port = alias;
  ExpectSamePort(port, FilledPort());
  ConnectedCommModuleInfo module;
  module.m_strProjectRevision = u"4.001";
  module.m_nDifferences = kPortRevisionDiffers;
  ConnectedCommModuleInfo& moduleAlias = module;
  module = moduleAlias;
  EXPECT_EQ(module.m_strProjectRevision, CString(u"4.001"));
  EXPECT_EQ(module.m_nDifferences, kPortRevisionDiffers);
}

TEST(CorrelationPortRecords, APortGetsTheOneBitOfItsFirstDifference) {
  using correlation_records::PortDifference;
  struct Case {
    const char* what;
    int project, drive;                  // schema instances
    int familyDelta, configDelta, ratingDelta, optionsDelta, revisionDelta;
    int bit;
  };
  // The order of the tests shows in the rows. With no device on either side the result is 0
  // although each delta is 1. With family 21 against 20 and revision 3002 against 3001 only the
  // codes bit is set, so the revision counts only between devices whose codes agree.
  const Case cases[] = {
      {"no device on either side", 0, 0, 1, 1, 1, 1, 1, 0},
      {"only in the drive", 0, 21, 0, 0, 0, 0, 0, kPortOnlyInDrive},
      {"only in the project", 11, 0, 0, 0, 0, 0, 0, kPortOnlyInProject},
      {"another family, and another revision", 11, 21, 1, 0, 0, 0, 1, kPortCodesDiffer},
      {"another configuration", 11, 21, 0, 1, 0, 0, 0, kPortCodesDiffer},
      {"another rating", 11, 21, 0, 0, 1, 0, 0, kPortCodesDiffer},
      {"other rating options", 11, 21, 0, 0, 0, 1, 0, kPortCodesDiffer},
      {"the same device at another revision", 11, 21, 0, 0, 0, 0, 1, kPortRevisionDiffers},
      {"the same device and revision", 11, 21, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    CorrelationPortInfo record;
    correlation_records::StoreProjectDevice(record, {.nFamilyCode = 20, .nConfigCode = 1, .nRatingCode = 3,
                                                     .nRatingOptions = 4, .nRevision = 3001});
    correlation_records::StoreDriveDevice(
        record, {.nFamilyCode = 20 + c.familyDelta, .nConfigCode = 1 + c.configDelta, .nRatingCode = 3 + c.ratingDelta,
                 .nRatingOptions = 4 + c.optionsDelta, .nRevision = 3001 + c.revisionDelta});
    // The store calls are given no schema instance, so presence is set here. Both sides hold codes
    // in each case; an instance of 0 is what makes a side count as having no device.
    record.m_nProjectSchemaInstance = c.project;
    record.m_nDriveSchemaInstance = c.drive;
    EXPECT_EQ(PortDifference(record), c.bit) << c.what;
  }
}

TEST(CorrelationPortRecords, OnlyTheDriveSideKeepsTheDefinition) {
  const correlation_records::PortDeviceValues device{.strDeviceName = u"Port device",
                                                     .strDeviceDefinition = u"0001000100140001",
                                                     .strRevision = u"3.001"};
  CorrelationPortInfo record;
  correlation_records::StoreProjectDevice(record, device);
  EXPECT_EQ(record.m_strProjectDeviceName, u"Port device");
  EXPECT_EQ(record.m_strProjectRevision, u"3.001");
  // The same values, definition included, went to the project side, which must leave the drive's
  // definition alone.
  EXPECT_TRUE(record.m_strDriveDeviceDefinition.IsEmpty());
  correlation_records::StoreDriveDevice(record, device);
  EXPECT_EQ(record.m_strDriveDeviceDefinition, u"0001000100140001");
}

TEST(CorrelationPortRecords, AMatchedPairStartsWithoutDifferencesAndKeepsItsTexts) {
  CorrelationPortInfo record = FilledPort();
  // Leftovers of an earlier pass, which the start of a new pair has to clear.
  record.m_nProjectRatingCode = record.m_nDriveRatingOptions = 9;
  record.m_nDriveMajorRevision = 3;
  // Each triple starts with the schema instance and ends with the configuration code; the family
  // between them is 72 on both sides.
  correlation_records::StartMatchedPortRecord(record, 4, {11, 72, 1}, {21, 72, 2});
  EXPECT_EQ(record.m_nPort, 4);
  EXPECT_EQ(record.m_nPortDifferences, 0);
  EXPECT_EQ(record.m_nDriveSchemaInstance, 21);
  EXPECT_EQ(record.m_nDriveConfigCode, 2);
  // Before the call these fields held 9, 9 and 2003.
  EXPECT_EQ(record.m_nProjectRatingCode + record.m_nDriveRatingOptions + record.m_nProjectRevision, 0);
  // The texts of the earlier pass wait for the reads that replace them; the drive's major revision too.
  EXPECT_EQ(record.m_strDriveRevision, u"3.001");
  EXPECT_EQ(record.m_nDriveMajorRevision, 3);
  // Matched by family and configuration only: the configuration codes here still tell the devices apart.
  EXPECT_EQ(correlation_records::PortDifference(record), kPortCodesDiffer);
}

}  // namespace

