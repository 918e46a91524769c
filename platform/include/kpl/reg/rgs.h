// Registry scripts: the text format in which a COM server describes the keys it registers (a REGISTRY
// resource of the server), read into a tree and applied to the registry to register or unregister.
//
// Format:
//   HKCR
//   {
//     NoRemove CLSID
//     {
//       ForceRemove {60BA0A52-B8AF-11D3-9495-0060B0F8E92E} = s 'DriveModuleMdlExt Class'
//       {
//         ProgID = s 'Olbrecht.DriveModuleMdlExt.1'
//         InprocServer32 = s '%MODULE%'
//         {
//           val ThreadingModel = s 'Apartment'
//         }
//       }
//     }
//   }
// - A script is a list of root keys (HKCR, HKCU, HKLM, HKU, HKCC or their HKEY_ names), each followed by a
//   block in braces.
// - In a block: keys, written [NoRemove | ForceRemove | Delete] <name> [= <value>] [{ <block> }], and named
//   values, written val <name> = <value>.
// - Values: s '<text>' (REG_SZ), d '<number>' (REG_DWORD, decimal or 0x hexadecimal), b '<hex digits>'
//   (REG_BINARY).
// - Names are bare words (any characters but blanks, braces, '=' and quotes; "{...}" with more characters is a
//   name, such as a braced GUID) or quoted texts. Texts are in single quotes; a quote inside is written twice.
//   Keywords are matched without regard to letter case.
// - %NAME% in a name or a value is replaced by the value of the replacement NAME (given by the caller, such as
//   MODULE, the server's path); %% stands for '%'. Replacement happens after the script is read, so a
//   replaced text is never read as script.
//
// Registration creates every key and writes every value; a ForceRemove key is first deleted with everything
// below it; a Delete key is deleted (and nothing below it is read). Unregistration removes what the script
// writes: the named values and default values it sets, then each key that is then empty, deepest first. A
// NoRemove key is kept (with its default value), and so is any key that still holds something the script did
// not write. Root keys are never removed.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kpl/base/errors.h"
#include "kpl/base/types.h"

// The answer for a malformed script (the automation error code "exception occurred", as registrars give it).
#ifndef DISP_E_EXCEPTION
#define DISP_E_EXCEPTION KPL_HR(0x80020009)
#endif

namespace kpl::reg {

struct ScriptValue {
  DWORD type = 0;      // REG_SZ, REG_DWORD or REG_BINARY
  std::u16string text;  // as written, before replacement
};

struct ScriptNamedValue {
  std::u16string name;
  ScriptValue value;
};

struct ScriptKey {
  enum class Mode { Normal, NoRemove, ForceRemove, Delete };
  Mode mode = Mode::Normal;
  std::u16string name;
  bool hasDefault = false;
  ScriptValue defaultValue;
  std::vector<ScriptNamedValue> values;
  std::vector<ScriptKey> subkeys;
};

struct ScriptRoot {
  HKEY root = nullptr;
  std::vector<ScriptKey> keys;
};

struct RegistryScript {
  std::vector<ScriptRoot> roots;
};

// Replacement name (without the percent signs, matched without regard to case) and its text.
using ScriptReplacements = std::vector<std::pair<std::u16string, std::u16string>>;

// Reads a script. False with a message ("line N: ...") for a malformed one; `script` is then unspecified.
KPL_API bool ParseRegistryScript(std::u16string_view text, RegistryScript& script, std::string* error = nullptr);

// The text of a REGISTRY resource: UTF-16LE after a byte-order mark, else UTF-8 (with or without a mark).
// False for bytes that are neither.
KPL_API bool DecodeRegistryScript(const void* bytes, size_t size, std::u16string& text);

// Applies a script to the registry: registration (true) or unregistration (false). S_OK; DISP_E_EXCEPTION
// for an unknown replacement or a malformed value (nothing written); otherwise the registry's failure as an
// HRESULT. A registration that fails part way removes again what it wrote, as unregistration would.
KPL_API HRESULT ApplyRegistryScript(const RegistryScript& script, const ScriptReplacements& replacements,
                                    bool registering);

// Parses and applies; DISP_E_EXCEPTION for a malformed script (journaled under "registry script").
KPL_API HRESULT RunRegistryScript(std::u16string_view text, const ScriptReplacements& replacements,
                                  bool registering);

}  // namespace kpl::reg
