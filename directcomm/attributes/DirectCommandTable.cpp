// The direct command table: 45 rows, the header and trailer rows first.
#include <array>

#include "attributes/ConversionStatus.h"
#include "attributes/DirectCommandDisplay.h"

namespace {

using P = OaDirectCommandParameter;

// Value-format words of the parameters: size code and base.
constexpr WORD d32 = 0x13, d16 = 0x12, d8 = 0x11, h32 = 0x43, h16 = 0x42, h8 = 0x41, f32 = 0x63;

// These serve as the typeMask of the rows. kBoth, 0xF007, holds all the bits of 0xF005 and 0xF006,
// so a kBoth row serves either type, while a kExecute row refuses a poll: 0xF006 & 0xF005 is
// 0xF004, which differs from 0xF006.
constexpr WORD kExecute = kDirectCommandExecute;
constexpr WORD kPoll = kDirectCommandPoll;
constexpr WORD kBoth = kDirectCommandBoth;

// clang-format off
constexpr P kHeader[] = {{"Command Instance", d16}};
// The nine sizes must add up to the 16-byte reply trailer: Control at 0, Error at 4, Status at 6,
// State at 7, Segment at 8, ExErr at 12 and the pad bytes at 13 to 15. The pad bytes are listed so
// that the list covers the trailer to its end.
constexpr P kTrailer[] = {{"Control", h32},   {"Error", h16},      {"Status", h8},
                          {"State", h8},      {"Segment", h32},    {"ExErr", h8},
                          {"Pad Byte 1", h8}, {"Pad Byte 2", h8}, {"Pad Byte 3", h8}};

// List order is wire order: a parameter's offset is the sum of the sizes before it, so inserting,
// dropping or resizing an entry shifts everything behind it. Here Parameter Id follows the 4-byte
// Axis at offset 4.
constexpr P kAxisParameterId[] = {{"Axis", h32}, {"Parameter Id", d32}};
// Same sizes and formats as kAxisPositionFlags. The lists are separate because the middle float
// carries another name in the log.
constexpr P kAxisOutputFlags[] = {{"Axis", h32}, {"Output", f32}, {"Flags", h32}};
constexpr P kAxis[] = {{"Axis", h32}};
constexpr P kDriveStart[] = {{"Axis", h32}, {"Speed", f32}, {"Speed Units", d32}};
constexpr P kAxisPositionFlags[] = {{"Axis", h32}, {"Position", f32}, {"Flags", h32}};
// Six 32-bit values, 24 bytes. Maximum Position comes before Minimum Position; swapping the two
// would still give the right size but would label the values wrongly.
constexpr P kArmRegistration[] = {{"Axis", h32},          {"Input Number", d32},     {"Trigger Edge", d32},
                                  {"Maximum Position", f32}, {"Minimum Position", f32}, {"Flags", h32}};
constexpr P kDisarmRegistration[] = {{"Axis", h32}, {"Input Number", d32}};
// Sixteen 32-bit values, 64 bytes. Each rate is followed directly by its units, but the two jerks
// share one Jerk Units behind them. Merge Speed is a whole number, unlike Speed, and would show a
// meaningless value if read as a float.
constexpr P kJogAxis[] = {{"Axis", h32},           {"Direction", d32},     {"Speed", f32},
                          {"Speed Units", d32},    {"Accel", f32},         {"Accel Units", d32},
                          {"Decel", f32},          {"Decel Units", d32},   {"Profile Type", d32},
                          {"Accel Jerk", f32},     {"Decel Jerk", f32},    {"Jerk Units", d32},
                          {"Merge", d32},          {"Merge Speed", d32},   {"Master Lock Position", f32},
                          {"Master Lock Direction", d32}};
// Also 64 bytes, but laid out differently from kMcChangeDynamics: each "Change" value stands
// before the number it belongs to, and the four units are gathered at the end. Neither list can
// stand in for the other, although a size check would not tell them apart.
constexpr P kChangeDynamics[] = {{"Axis", h32},          {"Move/Jog", d32},          {"Change Speed", d32},
                                 {"Speed", f32},         {"Change Accel", d32},      {"Accel", f32},
                                 {"Change Decel", d32},  {"Decel", f32},             {"Change Accel Jerk", d32},
                                 {"Accel Jerk", f32},    {"Change Decel Jerk", d32}, {"Decel Jerk", f32},
                                 {"Speed Units", d32},   {"Accel Units", d32},       {"Decel Units", d32},
                                 {"Jerk Units", d32}};
constexpr P kGearAxes[] = {{"Axis", h32},        {"Master Axis", h32},  {"Direction", d32}, {"Ratio", f32},
                           {"Slave Count", d32}, {"Master Count", d32}, {"Accel", f32},     {"Flags", h32}};
// Twenty-one 32-bit values, 84 bytes. Event Distance is at offset 68 and Calculated Data at 72;
// their two End values follow as a pair at 76 and 80, not each behind its own start.
constexpr P kMoveAxis[] = {{"Axis", h32},          {"Move Type", d32},           {"Position", f32},
                           {"Speed", f32},         {"Speed Units", d32},         {"Accel", f32},
                           {"Accel Units", d32},   {"Decel", f32},               {"Decel Units", d32},
                           {"Profile Type", d32},  {"Accel Jerk", f32},          {"Decel Jerk", f32},
                           {"Jerk Units", d32},    {"Merge", d32},               {"Merge Speed", d32},
                           {"Master Lock Position", f32}, {"Master Lock Direction", d32}, {"Event Distance", f32},
                           {"Calculated Data", f32}, {"Event Distance End", f32}, {"Calculated Data End", f32}};
// Unlike the jog and move lists, Decel has no units entry here; just the jerk has one, and Flags
// closes the 24 bytes.
constexpr P kStopAxis[] = {{"Axis", h32},       {"Stop Type", d32},  {"Decel", f32},
                           {"Decel Jerk", f32}, {"Jerk Units", d32}, {"Flags", h32}};
constexpr P kAxisTestId[] = {{"Axis", h32}, {"Test Id", d32}};
// Extends kAxisTestId by Flags, so Apply Test takes 12 bytes where Test Axis takes 8.
constexpr P kApplyTest[] = {{"Axis", h32}, {"Test Id", d32}, {"Flags", h32}};
constexpr P kGroup[] = {{"Group", h32}};
constexpr P kStopGroup[] = {{"Group", h32}, {"Stop Mode", d32}};
constexpr P kGroupFlags[] = {{"Group", h32}, {"Flags", h32}};
// Eleven 32-bit values, 44 bytes. Cam Profile is at offset 8, while Cam Profile End is the last
// entry, at offset 40.
constexpr P kTimeCam[] = {{"Axis", h32},          {"Direction", d32},          {"Cam Profile", h32},
                          {"Distance Scaling", f32}, {"Time Scaling", f32},    {"Execution Mode", d32},
                          {"Execution Schedule", d32}, {"Master Lock Position", f32},
                          {"Master Lock Direction", d32}, {"Instruction Mode", d32}, {"Cam Profile End", h32}};
// Twenty-four 32-bit values, 96 bytes. The three End values stand together behind Calculated Data,
// with Position Array End first.
constexpr P kLinearMove[] = {{"Coordinate Object", h32}, {"Move Type", d32},          {"Position", f32},
                             {"Speed", f32},             {"Speed Units", d32},        {"Accel Rate", f32},
                             {"Accel Units", d32},       {"Decel Rate", f32},         {"Decel Units", d32},
                             {"Velocity Profile", d32},  {"Accel Jerk", f32},         {"Decel Jerk", f32},
                             {"Jerk Units", d32},        {"Termination Type", d32},   {"Merge", d32},
                             {"Merge Speed", d32},       {"Command Tolerance", f32},  {"Master Lock Position", f32},
                             {"Master Lock Direction", d32}, {"Event Distance", f32}, {"Calculated Data", f32},
                             {"Position Array End", f32}, {"Event Distance End", f32}, {"Calculated Data End", f32}};
// The linear list with three values inserted after Position and one added at the end, 28 values or
// 112 bytes. The insertion moves Speed from offset 12 to 24, so a change to the part common to
// both moves has to be made in both lists.
constexpr P kCircularMove[] = {{"Coordinate Object", h32}, {"Move Type", d32},         {"Position", f32},
                               {"Circle Type", d32},       {"Via/Center/Radius", f32}, {"Direction", d32},
                               {"Speed", f32},             {"Speed Units", d32},       {"Accel Rate", f32},
                               {"Accel Units", d32},       {"Decel Rate", f32},        {"Decel Units", d32},
                               {"Velocity Profile", d32},  {"Accel Jerk", f32},        {"Decel Jerk", f32},
                               {"Jerk Units", d32},        {"Termination Type", d32},  {"Merge", d32},
                               {"Merge Speed", d32},       {"Command Tolerance", f32}, {"Master Lock Position", f32},
                               {"Master Lock Direction", d32}, {"Event Distance", f32}, {"Calculated Data", f32},
                               {"Position Array End", f32}, {"Event Distance End", f32},
                               {"Calculated Data End", f32}, {"Via/Center Array End", f32}};
// Here the units follow each value directly, and Jerk Units comes once, after both jerks. Speed is
// at offset 12 and Speed Units at 16.
constexpr P kMcChangeDynamics[] = {{"Coordinate Object", h32}, {"Motion Type", d32},      {"Change Speed", d32},
                                   {"Speed", f32},             {"Speed Units", d32},      {"Change Accel", d32},
                                   {"Accel Rate", f32},        {"Accel Units", d32},      {"Change Decel", d32},
                                   {"Decel Rate", f32},        {"Decel Units", d32},      {"Change Accel Jerk", d32},
                                   {"Accel Jerk", f32},        {"Change Decel Jerk", d32}, {"Decel Jerk", f32},
                                   {"Jerk Units", d32}};
constexpr P kMcStop[] = {{"Coordinate Object", h32}, {"Stop Type", d32},         {"Change Decel", d32},
                         {"Decel Rate", f32},        {"Decel Units", d32},       {"Change Decel Jerk", d32},
                         {"Decel Jerk", f32},        {"Jerk Units", d32}};
constexpr P kCoordinateObject[] = {{"Coordinate Object", h32}};
// Motor Test Type is the one single-byte request parameter in these lists, so this list takes 5
// bytes, with no padding counted after it.
constexpr P kMotorTest[] = {{"Axis", h32}, {"Motor Test Type", d8}};

// An empty span: a row that uses it adds no parameters, and its byte count is 0.
constexpr std::span<const P> kNone;

// The array size is fixed by kDirectCommandRows: an extra row fails to compile, but a missing one
// would leave a zeroed row with a null name, so the constant has to change with the rows. Ids are
// not in ascending order (0x002A follows 0x0006) and some occur twice. Set Value and Get Value are
// split by type because their execute request has parameters and their poll request has none. The
// spans point into the static lists above, which live as long as the program.
constexpr std::array<OaDirectCommand, kDirectCommandRows> kTable = {{
    {kExecuteHeaderId, kExecute, "Direct Command Execute Header", kHeader, kNone},
    {kPollHeaderId, kPoll, "Direct Command Poll Header", kHeader, kNone},
    {kExecuteTrailerId, kExecute, "Direct Command Execute Trailer", kNone, kTrailer},
    {kPollTrailerId, kPoll, "Direct Command Poll Trailer", kNone, kTrailer},
    {0x0001, kExecute, "Set Value", kAxisParameterId, kNone},
    {0x0002, kExecute, "Get Value", kAxisParameterId, kNone},
    {0x0001, kPoll, "Set Value", kNone, kNone},
    {0x0002, kPoll, "Get Value", kNone, kNone},
    {0x0003, kBoth, "Direct Drive On", kAxisOutputFlags, kNone},
    {0x0004, kBoth, "Direct Drive Off", kAxisOutputFlags, kNone},
    {0x0005, kBoth, "Servo On", kAxis, kNone},
    {0x0006, kBoth, "Servo Off", kAxis, kNone},
    {0x002A, kBoth, "Drive Start", kDriveStart, kNone},
    {0x0007, kBoth, "Home Axis", kAxis, kNone},
    {0x0008, kBoth, "ReDefine Position", kAxisPositionFlags, kNone},
    {0x0009, kBoth, "Arm Watch Position", kAxisPositionFlags, kNone},
    {0x000A, kBoth, "Disarm Watch Position", kAxis, kNone},
    {0x000B, kBoth, "Arm Registration", kArmRegistration, kNone},
    {0x000C, kBoth, "Disarm Registration", kDisarmRegistration, kNone},
    {0x000D, kBoth, "Jog Axis", kJogAxis, kNone},
    {0x000E, kBoth, "Change Dynamics", kChangeDynamics, kNone},
    {0x000F, kBoth, "Gear Axes", kGearAxes, kNone},
    {0x0010, kBoth, "Move Axis", kMoveAxis, kNone},
    {0x0011, kBoth, "Stop Axis", kStopAxis, kNone},
    {0x0012, kBoth, "Tune Axis", kAxis, kNone},
    {0x0014, kBoth, "Test Axis", kAxisTestId, kNone},
    {0x0013, kBoth, "Apply Tune", kAxis, kNone},
    {0x0015, kBoth, "Apply Test", kApplyTest, kNone},
    {0x0016, kBoth, "Fault Reset", kAxis, kNone},
    {0x0017, kBoth, "E Stop Axis", kAxis, kNone},
    {0x0018, kBoth, "E Stop Axis Rest", kAxis, kNone},
    {0x0019, kBoth, "Strobe Group", kGroup, kNone},
    {0x001A, kBoth, "Stop Group", kStopGroup, kNone},
    {0x001B, kBoth, "E Stop Group", kGroup, kNone},
    {0x001C, kBoth, "E Stop Group Rest", kGroup, kNone},
    {0x001D, kExecute, "AC Stop Group", kGroupFlags, kNone},
    {0x001D, kPoll, "AC Stop Group", kGroupFlags, kNone},
    {0x0020, kBoth, "Time Cam", kTimeCam, kNone},
    {0x0023, kBoth, "MC Linear Move", kLinearMove, kNone},
    {0x0024, kBoth, "MC Circular Move", kCircularMove, kNone},
    {0x0025, kBoth, "MC Change Dynamics", kMcChangeDynamics, kNone},
    {0x0026, kBoth, "MC Stop", kMcStop, kNone},
    {0x0027, kBoth, "MC Shutdown", kCoordinateObject, kNone},
    {0x0028, kBoth, "MC Shutdown Reset", kCoordinateObject, kNone},
    {0x002B, kBoth, "CIP Run Motor Test", kMotorTest, kNone},
}};
// clang-format on

}  // namespace

// The span refers to the static table itself, so callers may keep it or pointers to its rows and
// have nothing to free.
std::span<const OaDirectCommand> oa_GetDirectCommandTable() { return kTable; }

// For id 0x0001, type 0xF005 finds the row with the axis and parameter id, and 0xF006 the later
// row without parameters. Type 0xF007 finds neither, since both bits must be in one row's mask;
// for id 0x0003 it succeeds. Type 0 passes the mask test of every row, so the id alone would
// decide.
const OaDirectCommand* oa_FindDirectCommand(WORD id, WORD type) {
  // A scan from the top, because the rows are not sorted and the id alone does not identify one.
  for (const OaDirectCommand& row : kTable)
    if (row.id == id && (type & row.typeMask) == type) return &row;
  return nullptr;
}

size_t oa_DirectCommandParameterBytes(std::span<const OaDirectCommandParameter> parameters) {
  size_t bytes = 0;
  // The low four bits are the size code and the rest is the display base, so 0x13, 0x43 and 0x63
  // all count as code 3. Sizes are added without alignment gaps; an empty list gives 0.
  for (const OaDirectCommandParameter& parameter : parameters) bytes += as_BytesOfSizeCode(parameter.type & 0x0F);
  return bytes;
}
