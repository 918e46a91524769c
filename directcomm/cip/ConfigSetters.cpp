// The setters of the configuration block: one per item, each turning a text into its field.
#include <cctype>
#include <cstring>
#include <string>

#include "cip/ConfigAccess.h"
#include "cip/Output.h"
#include "cip/ValueFormat.h"

namespace {

using ConfigSettersPathText = char (AsConfigBlock::*)[kConfigPathTextSize];
using ConfigSettersPathBytes = AsConfigBytes AsConfigBlock::*;
using ConfigSettersDriverName = char (AsConfigBlock::*)[kConfigDriverNameSize];

// Null and empty are one case for the setters that go through here: strnlen, strcmp and the
// parsers then get a readable pointer.
const char* TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

// Both member pointers must belong to the same path, because the parser gets the text field and
// the byte field together within one WithConfig call.
void SetPath(AsConfigBlock* block, ConfigSettersPathText text, ConfigSettersPathBytes bytes, const char* value) {
  WithConfig(block, [&](AsConfigBlock& b) { as_ParsePathText(TextOrEmpty(value), b.*text, &(b.*bytes)); });
}

void ClearPath(AsConfigBlock* block, ConfigSettersPathText text, ConfigSettersPathBytes bytes) {
  WithConfig(block, [&](AsConfigBlock& b) {
    // The cleared text is "00", not an empty string. Only the count of the byte form is reset and
    // its old bytes stay in place, so a reader must go by the count.
    std::strcpy(b.*text, "00");
    (b.*bytes).count = 0;
  });
}

// A name that does not fit the field (512 characters or more) empties it.
void SetDriverName(AsConfigBlock* block, ConfigSettersDriverName field, const char* text) {
  text = TextOrEmpty(text);
  // The limit includes the terminator, so 511 characters fit. strnlen stops at the field size, so
  // even a very long text is read no further than that.
  const bool fits = strnlen(text, kConfigDriverNameSize) < kConfigDriverNameSize;
  WithConfig(block, [&](AsConfigBlock& b) { CopyText(b.*field, fits ? text : ""); });
}

// Field is deduced from the member pointer and from the value, so both must have exactly the same
// type; a plain 0 for a WORD field would not compile.
template <class Field>
void Store(AsConfigBlock* block, Field AsConfigBlock::*field, Field value) {
  WithConfig(block, [&](AsConfigBlock& b) { b.*field = value; });
}

// The configuration number form (hexadecimal after "0x", else decimal; empty stores 0).
void SetConfigNumber(AsConfigBlock* block, DWORD AsConfigBlock::*field, const char* text) {
  // The text is parsed into a local first. When the parser answers false, Store is skipped and the
  // field keeps its former value, with no warning from here.
  DWORD value = 0;
  if (as_ParseConfigNumber(TextOrEmpty(text), &value)) Store(block, field, value);
}

// The 16-bit counterpart for WORD fields; a text its parser rejects likewise leaves the field as
// it was.
void SetConfigNumber16(AsConfigBlock* block, WORD AsConfigBlock::*field, const char* text) {
  WORD value = 0;
  if (as_ParseConfigNumber16(TextOrEmpty(text), &value)) Store(block, field, value);
}

// A number in one base (an empty text stores 0). False when the conversion stored nothing.
template <class Field>
bool ParseInBase(const char* text, Field& value, char base) {
  text = TextOrEmpty(text);
  // The value is zeroed and an empty text answered before any converter runs, so null and ""
  // succeed with 0.
  value = 0;
  if (*text == '\0') return true;
  // The converters take the width twice, as a byte count and as a size code: 2 for a two-byte
  // field, 3 for the four-byte ones.
  const WORD sizeCode = sizeof(Field) == 2 ? 2 : 3;
  switch (base) {
    // A converter answers null when it stored nothing, and that becomes false here.
    case 'o': return as_ParseOctal(&value, sizeof value, text, sizeCode) != nullptr;
    case 'x': return as_ParseHex(&value, sizeof value, text, sizeCode) != nullptr;
    // Any letter other than 'o' and 'x' means decimal; the callers pass 'd'.
    default: return as_ParseDecimal(&value, sizeof value, text, sizeCode) != nullptr;
  }
}

// An empty text therefore overwrites the field with 0, while a failed conversion leaves it alone.
// A caller that wants empty to mean "no change" must test for it first, as as_SetDtlStation does.
template <class Field>
void SetInBase(AsConfigBlock* block, Field AsConfigBlock::*field, const char* text, char base) {
  Field value = 0;
  if (ParseInBase(text, value, base)) Store(block, field, value);
}

// Truncates a long text with the setter's warning and marks the field set.
template <size_t N>
void SetTruncated(AsConfigBlock* block, char (AsConfigBlock::*field)[N], WORD AsConfigBlock::*setFlag, const char* text,
                  const char* warning) {
  text = TextOrEmpty(text);
  // N counts the terminator: N - 1 characters fit without a warning, N or more give one. The text
  // is still copied afterwards, unlike a driver name, which is emptied when too long.
  if (strnlen(text, N) >= N) as_OutputLine(warning);
  WithConfig(block, [&](AsConfigBlock& b) {
    CopyText(b.*field, text);
    // The flag is set in the same WithConfig call as the text, and for an empty or null text too:
    // it says that the setter ran, not that the field holds something.
    if (setFlag != nullptr) b.*setFlag = 1;
  });
}

// An upper-cased copy of at most 63 characters; a longer text gives an empty one (unknown to every setter).
std::string UpperCased(const char* text) {
  text = TextOrEmpty(text);
  // Looking at 64 characters is enough to tell 63 from more. The empty result matches no keyword,
  // so the callers warn and use their default.
  if (strnlen(text, 64) > 63) return {};
  std::string upper(text);
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char above 127 can have.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Shared by the text and the number setter, so that both keep the same limit. A value over it is
// stored as the limit itself, whereas the multiplier, interval and connection size checks refuse
// the value and keep the old one. 0 passes.
void SetMessageTimeOutChecked(AsConfigBlock* block, DWORD value) {
  if (value > kMaxMessageTimeOut) {
    as_OutputLine("Warning: Bad TimeOut value!  Setting to default!");
    value = kMaxMessageTimeOut;
  }
  Store(block, &AsConfigBlock::messageTimeOut, value);
}

// The multiplier is a shift count: 0 to 7.
void SetMultiplier(AsConfigBlock* block, DWORD AsConfigBlock::*field, const char* text) {
  DWORD value = 0;
  // An empty text gives 0 and is stored as multiplier 0; a text that does not convert returns here
  // without a warning.
  if (!ParseInBase(text, value, 'd')) return;
  // The value is unsigned, so only the upper end needs a test: "7" is stored, "8" warns and keeps
  // the old multiplier.
  if (value > kMaxTimeOutMultiplier) {
    as_OutputLine("Warning: Bad Time Out Multiplier Value!");
    return;
  }
  Store(block, field, value);
}

void SetPacketInterval(AsConfigBlock* block, DWORD AsConfigBlock::*field, const char* text) {
  DWORD value = 0;
  if (!as_ParseConfigNumber(TextOrEmpty(text), &value)) return;
  // An interval of 0 is refused and the old one stays. An empty text counts as 0 in this number
  // form, so it ends here too and cannot be used to reset the interval.
  if (value == 0) {
    as_OutputLine("Warning: Bad Requested Packet Interval Value!");
    return;
  }
  Store(block, field, value);
}

}  // namespace

// The five path setters differ only in their two fields. All five paths share the same field
// types, so the compiler would not notice the text of one path paired with the bytes of another.
void as_SetCnetPath(AsConfigBlock* b, const char* t) {
  SetPath(b, &AsConfigBlock::cnetPathText, &AsConfigBlock::cnetPath, t);
}
void as_SetDf1Path(AsConfigBlock* b, const char* t) {
  SetPath(b, &AsConfigBlock::df1PathText, &AsConfigBlock::df1Path, t);
}
void as_SetDhpPath(AsConfigBlock* b, const char* t) {
  SetPath(b, &AsConfigBlock::dhpPathText, &AsConfigBlock::dhpPath, t);
}
void as_SetEnetPath(AsConfigBlock* b, const char* t) {
  SetPath(b, &AsConfigBlock::enetPathText, &AsConfigBlock::enetPath, t);
}
void as_SetOnetPath(AsConfigBlock* b, const char* t) {
  SetPath(b, &AsConfigBlock::onetPathText, &AsConfigBlock::onetPath, t);
}

// The same pairing rule holds for the five clearing functions.
void as_ClearCnetPath(AsConfigBlock* b) { ClearPath(b, &AsConfigBlock::cnetPathText, &AsConfigBlock::cnetPath); }
void as_ClearDf1Path(AsConfigBlock* b) { ClearPath(b, &AsConfigBlock::df1PathText, &AsConfigBlock::df1Path); }
void as_ClearDhpPath(AsConfigBlock* b) { ClearPath(b, &AsConfigBlock::dhpPathText, &AsConfigBlock::dhpPath); }
void as_ClearEnetPath(AsConfigBlock* b) { ClearPath(b, &AsConfigBlock::enetPathText, &AsConfigBlock::enetPath); }
void as_ClearOnetPath(AsConfigBlock* b) { ClearPath(b, &AsConfigBlock::onetPathText, &AsConfigBlock::onetPath); }

// The driver names are stored as given, in their own case; one that is too long is emptied without
// a warning.
void as_SetCnetDriverName(AsConfigBlock* b, const char* t) { SetDriverName(b, &AsConfigBlock::cnetDriverName, t); }
void as_SetDf1DriverName(AsConfigBlock* b, const char* t) { SetDriverName(b, &AsConfigBlock::df1DriverName, t); }
void as_SetDhpDriverName(AsConfigBlock* b, const char* t) { SetDriverName(b, &AsConfigBlock::dhpDriverName, t); }
void as_SetEnetDriverName(AsConfigBlock* b, const char* t) { SetDriverName(b, &AsConfigBlock::enetDriverName, t); }
void as_SetOnetDriverName(AsConfigBlock* b, const char* t) { SetDriverName(b, &AsConfigBlock::onetDriverName, t); }

void as_SetCommType(AsConfigBlock* block, const char* text) {
  static constexpr struct {
    const char* name;
    DWORD type;
  } kTypes[] = {{"CNET", kCommTypeCnet}, {"DF1", kCommTypeDf1},   {"DHP", kCommTypeDhp},
                {"ENET", kCommTypeEnet}, {"ONET", kCommTypeOnet}, {"SCOUTLIST", kCommTypeScoutlist}};
  text = TextOrEmpty(text);
  for (const auto& entry : kTypes) {
    // The comparison is exact: "ENET" matches, "enet" does not. An unknown name falls out of the
    // loop to the warning and leaves the type unchanged.
    if (std::strcmp(text, entry.name) == 0) {
      Store(block, &AsConfigBlock::commType, entry.type);
      return;
    }
  }
  as_OutputLine("Warning: Bad CommType Value!");
}

// The lenient form, used by the -d switch: it ignores case, takes "KTC" as a second name for CNET,
// and always stores a type. "-dktc" arrives as "ktc", becomes "KTC" and selects CNET.
void as_SetCommTypeSwitch(AsConfigBlock* block, const char* text) {
  const std::string upper = UpperCased(text);
  // DF1 is preset, so the last branch only has to warn; an empty or overlong text also ends up as
  // DF1.
  DWORD type = kCommTypeDf1;
  if (upper == "DHP")
    type = kCommTypeDhp;
  else if (upper == "CNET" || upper == "KTC")
    type = kCommTypeCnet;
  else if (upper == "ENET")
    type = kCommTypeEnet;
  else if (upper == "ONET")
    type = kCommTypeOnet;
  else if (upper == "SCOUTLIST")
    type = kCommTypeScoutlist;
  else if (upper != "DF1")
    as_OutputLine("Warning: Bad Comm Type Value!  Defaulting to DF1...");
  Store(block, &AsConfigBlock::commType, type);
}

// These six take no text, so they neither compare nor warn.
void as_SetCommTypeCnet(AsConfigBlock* b) { Store(b, &AsConfigBlock::commType, kCommTypeCnet); }
void as_SetCommTypeDf1(AsConfigBlock* b) { Store(b, &AsConfigBlock::commType, kCommTypeDf1); }
void as_SetCommTypeDhp(AsConfigBlock* b) { Store(b, &AsConfigBlock::commType, kCommTypeDhp); }
void as_SetCommTypeEnet(AsConfigBlock* b) { Store(b, &AsConfigBlock::commType, kCommTypeEnet); }
void as_SetCommTypeOnet(AsConfigBlock* b) { Store(b, &AsConfigBlock::commType, kCommTypeOnet); }
void as_SetCommTypeScoutlist(AsConfigBlock* b) { Store(b, &AsConfigBlock::commType, kCommTypeScoutlist); }

// Works like as_SetCommTypeSwitch: case is ignored, and an unknown or empty text warns and stores
// ASA, replacing whatever was set before.
void as_SetProtocol(AsConfigBlock* block, const char* text) {
  const std::string upper = UpperCased(text);
  DWORD protocol = kProtocolAsa;
  if (upper == "PCCC")
    protocol = kProtocolPccc;
  else if (upper == "PCCCNOFRAG")
    protocol = kProtocolPcccNoFrag;
  else if (upper != "ASA")
    as_OutputLine("Warning: Bad protocol value!  Defaulting to ASA...");
  Store(block, &AsConfigBlock::protocol, protocol);
}

// A strict gate before as_SetProtocol: only the three exact spellings pass, so its fallback to ASA
// is not reached from here. "pccc" is refused and the protocol stays, although as_SetProtocol
// itself would accept it.
void as_CheckProtocolText(AsConfigBlock* block, const char* text) {
  text = TextOrEmpty(text);
  if (std::strcmp(text, "ASA") == 0 || std::strcmp(text, "PCCC") == 0 || std::strcmp(text, "PCCCNOFRAG") == 0)
    as_SetProtocol(block, text);
  else
    as_OutputLine("Warning: Bad Protocol Value!");
}

void as_SetDtlStation(AsConfigBlock* block, const char* text) {
  // Without this test SetInBase would store 0 for an empty text. Other texts are read as octal, so
  // "17" stores 15.
  if (*TextOrEmpty(text) == '\0') return;  // an empty text leaves the station
  SetInBase(block, &AsConfigBlock::dtlStation, text, 'o');
}

void as_SetDf1Comm(AsConfigBlock* block, const char* text) {
  text = TextOrEmpty(text);
  if (*text == '\0') {
    // WORD{0} gives Store the type of the field.
    Store(block, &AsConfigBlock::df1Comm, WORD{0});
    return;
  }
  // Eight characters are enough to see that a text is longer than the six allowed.
  const size_t length = strnlen(text, 8);
  // "COM" and one to three digits: "COM1" to "COM999" have lengths 4 to 6, while "COM" alone and
  // "COM1234" fail. The loop then stops at the first character that is not a digit.
  bool digits = std::strncmp(text, "COM", 3) == 0 && length >= 4 && length <= 6;
  for (size_t i = 3; digits && i < length; ++i) digits = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
  if (!digits) {
    as_OutputLine("Warning: Bad CommPort Value!");
    return;
  }
  // The prefix is skipped, so "COM12" passes on "12" and stores 12.
  SetInBase(block, &AsConfigBlock::df1Comm, text + 3, 'd');
}

// Takes the bare number, without the "COM" prefix and its length check; an empty text stores 0.
void as_SetDf1CommNumber(AsConfigBlock* b, const char* t) { SetInBase(b, &AsConfigBlock::df1Comm, t, 'd'); }

void as_SetClaFileName(AsConfigBlock* block, const char* text) {
  SetTruncated(block, &AsConfigBlock::claFileName, &AsConfigBlock::claNameSet, text,
               "File Name Truncated to 8 Characters!");
}

// Unlike as_SetMessageTimeOut, this applies no upper limit.
void as_SetAltMessageTimeOut(AsConfigBlock* b, const char* t) {
  SetInBase(b, &AsConfigBlock::altMessageTimeOut, t, 'd');
}
// Read as hexadecimal without needing a prefix: "10" stores 16.
void as_SetVerbose(AsConfigBlock* b, const char* t) { SetInBase(b, &AsConfigBlock::verbose, t, 'x'); }
void as_SetWaitDelay(AsConfigBlock* b, const char* t) { SetInBase(b, &AsConfigBlock::waitDelay, t, 'd'); }
void as_SetForwardOpenTimeOut(AsConfigBlock* b, const char* t) {
  SetInBase(b, &AsConfigBlock::forwardOpenTimeOut, t, 'd');
}
// The configuration number form lets the text choose its base: "10" stores 10, "0x10" stores 16.
void as_SetChangeLogStartRecord(AsConfigBlock* b, const char* t) {
  SetConfigNumber16(b, &AsConfigBlock::changeLogStartRecord, t);
}
void as_SetChangeLogReadCount(AsConfigBlock* b, const char* t) {
  SetConfigNumber16(b, &AsConfigBlock::changeLogReadCount, t);
}
void as_SetRevisionWarningCount(AsConfigBlock* b, const char* t) {
  SetConfigNumber16(b, &AsConfigBlock::revisionWarningCount, t);
}
void as_SetChangeLogAllocation(AsConfigBlock* b, const char* t) {
  SetInBase(b, &AsConfigBlock::changeLogAllocation, t, 'd');
}

// The one use of SetTruncated without a flag: nothing records that this text was given.
void as_SetVolCommSetup(AsConfigBlock* block, const char* text) {
  SetTruncated(block, &AsConfigBlock::volCommSetup, nullptr, text, "VOLCommSetup Value String Truncated!");
}

void as_SetAdfTemplatePath(AsConfigBlock* block, const char* text) {
  SetTruncated(block, &AsConfigBlock::adfTemplatePath, &AsConfigBlock::adfPathSet, text,
               "ASAOBJ Value String Truncated!");
}

void as_SetLogFilePath(AsConfigBlock* block, const char* text) {
  SetTruncated(block, &AsConfigBlock::logFilePath, &AsConfigBlock::logPathSet, text, "File Path String Truncated!");
}

void as_SetMessageTimeOut(AsConfigBlock* block, const char* text) {
  DWORD value = 0;
  if (as_ParseConfigNumber(TextOrEmpty(text), &value)) SetMessageTimeOutChecked(block, value);
}

void as_SetMessageTimeOutValue(AsConfigBlock* block, DWORD value) { SetMessageTimeOutChecked(block, value); }

void as_SetConnectionSize(AsConfigBlock* block, const char* text) {
  DWORD value = 0;
  if (!as_ParseConfigNumber(TextOrEmpty(text), &value)) return;
  // Both limits are themselves valid. A size outside them is refused and the old one kept, not cut
  // to the nearest limit.
  if (value < kMinConnectionSize || value > kMaxConnectionSize) {
    as_OutputLine("Warning: Bad Connection Size Value!");
    return;
  }
  Store(block, &AsConfigBlock::connectionSize, value);
}

void as_SetRequestedPacketInterval(AsConfigBlock* b, const char* t) {
  SetPacketInterval(b, &AsConfigBlock::requestedPacketInterval, t);
}
void as_SetDebugRequestedPacketInterval(AsConfigBlock* b, const char* t) {
  SetPacketInterval(b, &AsConfigBlock::debugRequestedPacketInterval, t);
}
// This setter and the other plain number setters down to as_SetDtlDiagnostics check no range: any
// number that parses is stored, 0 included.
void as_SetDebugOverride(AsConfigBlock* b, const char* t) { SetConfigNumber(b, &AsConfigBlock::debugOverride, t); }
void as_SetDebugMessageTimeOut(AsConfigBlock* b, const char* t) {
  SetConfigNumber(b, &AsConfigBlock::debugMessageTimeOut, t);
}
void as_SetReadExecRungThreshold(AsConfigBlock* b, const char* t) {
  SetConfigNumber(b, &AsConfigBlock::readExecRungThreshold, t);
}
void as_SetLogFileMaximumSize(AsConfigBlock* b, const char* t) {
  SetConfigNumber(b, &AsConfigBlock::logFileMaximumSize, t);
}
void as_SetClearMemoryMessageTimeOut(AsConfigBlock* b, const char* t) {
  SetConfigNumber(b, &AsConfigBlock::clearMemoryMessageTimeOut, t);
}
void as_SetTransactionMessageTimeOut(AsConfigBlock* b, const char* t) {
  SetConfigNumber(b, &AsConfigBlock::transactionMessageTimeOut, t);
}
void as_SetDtlDiagnostics(AsConfigBlock* b, const char* t) { SetConfigNumber(b, &AsConfigBlock::dtlDiagnostics, t); }
void as_SetTimeOutMultiplier(AsConfigBlock* b, const char* t) {
  SetMultiplier(b, &AsConfigBlock::timeOutMultiplier, t);
}
void as_SetDebugTimeOutMultiplier(AsConfigBlock* b, const char* t) {
  SetMultiplier(b, &AsConfigBlock::debugTimeOutMultiplier, t);
}

// Follows the driver name rule, empty when too long, but cannot use SetDriverName, whose member
// pointer type fixes the array size.
void as_SetPipeMachineName(AsConfigBlock* block, const char* text) {
  text = TextOrEmpty(text);
  const bool fits = strnlen(text, kConfigPipeMachineNameSize) < kConfigPipeMachineNameSize;
  WithConfig(block, [&](AsConfigBlock& b) { CopyText(b.pipeMachineName, fits ? text : ""); });
}

// Stored as a number, not reduced to 0 or 1.
void as_SetUsePing(AsConfigBlock* b, const char* t) { SetConfigNumber16(b, &AsConfigBlock::usePing, t); }

// The parser takes the block itself, not a field, so there is no WithConfig call here.
void as_SetScoutlistDataText(AsConfigBlock* block, const char* text) {
  as_ParseScoutlistText(block, TextOrEmpty(text));
}

void as_SetScoutlistData(AsConfigBlock* block, const BYTE* bytes, size_t count) {
  WithConfig(block, [&](AsConfigBlock& b) {
    // The count is checked before the copy, since memcpy would otherwise run on for as long as the
    // caller says. Null, zero or too many bytes all empty the list by its count alone.
    if (bytes == nullptr || count == 0 || count > kConfigPathBytesMax) {
      b.scoutlistData.count = 0;
      return;
    }
    std::memcpy(b.scoutlistData.bytes, bytes, count);
    // The cast loses nothing, because the count has passed the limit above.
    b.scoutlistData.count = static_cast<WORD>(count);
  });
}
