// The record behind a device definition key, and the two further key records of the same style.
#pragma once
#include "kpl/afx.h"

// A device definition key is fixed-width upper-case hex (any case is read), with no separators:
//   fields 0..10 "%04X" each | szCodeA, szCodeB "%2s" each | nCount "%04X" | anList1[0..nCount) "%04X" each
//   | product kind 0 only: anList2 then anList3, nCount entries each | format 2 only: nRatingCode "%08X",
//   nRatingOptions "%08X".
// So 52 + 4 x nCount characters (kind other than 0) or 52 + 12 x nCount (kind 0), plus 16 in format 2: at most 260.
struct DriveIdentityRecord {
  WORD nFormat;        // field 0: key format, 1 or 2 (2 adds the rating values)
  WORD nProductKind;   // field 1: only kind 0 carries lists 2 and 3
  WORD nFamilyCode;    // field 2
  WORD nLanguageCode;  // field 3: drive language index (LcidToLanguageIndex)
  WORD nConfigCode;    // field 4
  WORD nBrandCode;     // field 5
  WORD nCustomCode;    // field 6
  WORD nCode7;         // field 7, carried unchanged
  WORD nCode8;         // field 8, carried unchanged
  WORD nCode9;         // field 9, carried unchanged
  WORD nRevision;      // field 10: firmware revision word
  char szCodeA[3];     // two 8-bit characters and a terminator
  char szCodeB[3];
  WORD nCount;         // entries used in each list, at most 16
  WORD anList1[16];
  WORD anList2[16];
  WORD anList3[16];
  DWORD nRatingCode;     // format 2
  DWORD nRatingOptions;  // format 2
};

inline constexpr int kDriveIdentityListSize = 16;
// The longest key the formatter writes (kind 0, format 2, 16 entries); longer keys are refused.
inline constexpr int kDriveIdentityMaxKeyLength = 260;

// 1 when parsed; 0 for an empty or too long key, a null record, a count above 16 (the fields read so far stay
// in the record) or a key that ends before the fields it announces. The record is initialised first. Numeric
// fields are read with HexTextToInt (a character that is no hex digit counts as 0). The families 16, 32, 33 and
// 35 force brand 1, custom code 0 and code 7 0.
int ParseDriveIdentity(const CString& key, DriveIdentityRecord* record);
// 1 and the key; 0 for a null record or a count of 0 or above 16 (the key is then untouched). A format other
// than 1 or 2 gives 1 and leaves the key untouched.
int FormatDriveIdentity(const DriveIdentityRecord* record, CString& key);
// The defaults: format 2, kind, family, config code and code 8 0xFFFF, codes " ", everything else 0. 1, or 0
// for a null record.
int InitDriveIdentity(DriveIdentityRecord* record);

// Key records that no deliverable uses, with codecs of the same style:
//   file:  "%04X%04X%04X%16s%04X%04X%04X%04X%04X" [+ "%04X" value when extended]
//   group: "%04X%04X%04X%04X%16s%04X%04X%04X%04X%04X" [+ "%04X" value when extended]
// The name always spans 16 characters (right-aligned when shorter).
struct DriveFileRecord {
  WORD anHead[3];      // defaults 1, 0xFFFF, 0
  WCHAR szName[17];    // at most 16 characters
  WORD anTail[5];
  DWORD nValue;
};

struct DriveGroupRecord {
  WORD anHead[4];      // defaults 1, 0xFFFF, 0, 0
  WCHAR szName[17];
  WORD anTail[5];
  DWORD nValue;
};

// 1, or 0 for an empty key, a key of 256 or more characters, a null record or a key shorter than its fields
// (the record is then untouched). A name holding a control character becomes "Drive File %d" (third word) or
// "Drive Group %d" (fourth word), cut to 16 characters. With extended 1 the trailing value is read from its 4
// characters and up to 4 further hex digits (the formatter writes a 32-bit value with at least 4 digits).
int ParseDriveFileKey(const CString& key, DriveFileRecord* record, int extended);
int ParseDriveGroupKey(const CString& key, DriveGroupRecord* record, int extended);
// 1, or 0 for a null record.
int FormatDriveFileKey(const DriveFileRecord* record, CString& key, int extended);
int FormatDriveGroupKey(const DriveGroupRecord* record, CString& key, int extended);
int InitDriveFileRecord(DriveFileRecord* record);
int InitDriveGroupRecord(DriveGroupRecord* record);
// Copies every field; 0 when either is null.
int CopyDriveFileRecord(const DriveFileRecord* source, DriveFileRecord* destination);
int CopyDriveGroupRecord(const DriveGroupRecord* source, DriveGroupRecord* destination);
