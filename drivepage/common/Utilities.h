// Stateless helpers of both comparison engines: the readable form of an encoded path text, the readers of the
// drive database server's number-list texts, the names of the workstation's languages, and the check every
// write to an online drive makes first (with the ports no download may write), and whether the project refuses the
// drive's values.
#pragma once
#include <functional>
#include <vector>

#include "PVComponents/CipPathText.h"
#include "drivedb/DriveDbCore.h"
#include "kpl/afx.h"

// The box of a download that left ports as the drive holds them (CUtilities::PortsNotDownloadedText): its caption
// ("Download Warning") and its text, which takes the list of ports.
inline constexpr UINT kMsgPortsNotDownloadedCaption = 32131;
inline constexpr UINT kMsgPortsNotDownloaded = 32140;

// Bounds of one number-list read: at most maxCount numbers, each within [minValue, maxValue].
struct NumberListLimits {
  int maxCount = 0;
  int minValue = 0;
  int maxValue = 0;
};

class CUtilities : public CObject {
 public:
  CUtilities() = delete;

  // The readable form of an encoded path text (PVComponents/CipPathText.h, shared with the import dialog).
  static BOOL DecodeCIPPath(CString encoded, CString& readable) { return DecodeCipPathText(encoded, readable); }

  // The server's comma-separated decimal numbers: blanks around a number and empty pieces are skipped. FALSE
  // (traced, `values` empty) for a piece that is no number, a number out of range, or more numbers than
  // allowed.
  static BOOL ParseNumberList(const CString& text, const NumberListLimits& limits, std::vector<int>& values);

  // Whether the server's language list (",c1,c2,...,", blanks allowed anywhere) holds the language code.
  static BOOL LanguageListHas(const CString& list, int language);
  // The message naming a workstation locale's language; English's for a locale without a name of its own.
  static UINT LanguageNameMessage(LCID locale);

  // Whether the online drive refuses downloads now: its status word has the running bit, or its NVS flag is
  // set. A drive whose state cannot be read counts as refusing (traced).
  static BOOL DownloadBlocked(IQXDriveSchemaManager* server, LONG onlineDriveSchemaInstance);

  // Whether the project's device at `port` of the cache tree holds its defaults in place of what the project
  // stores of it (its stored data could not be loaded): a download never writes it, which would put values the
  // user never set into the drive. `read` reads a model flag of the cache tree (attribute, port; its HRESULT). A
  // flag that cannot be read counts as holding defaults (traced).
  static BOOL PortHoldsDefaultsOnly(const std::function<HRESULT(int attribute, int port, LONG* flag)>& read, int port);
  // The box's text naming the ports ("3" or "3, 5") a download left as the drive holds them for that.
  static CString PortsNotDownloadedText(const std::vector<int>& ports);

  // Whether the project refuses the drive's values, and so its devices too: its safety configuration is locked
  // or signed, or its configuration is an embedded one. `run` runs a model command on the project's working
  // tree (its HRESULT, the command's answer). FALSE (traced) when a command fails.
  static BOOL ProjectRefusesDriveValues(const std::function<HRESULT(int command, int* answer)>& run, BOOL& refuses);
};
