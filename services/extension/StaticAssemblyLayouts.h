// The five fixed connection layouts (static assemblies) of the drive with an embedded controller, chosen by the
// config id of the module's type definition: 100 to 104, and 105 to 109, the classic variants, which share the
// layout of the id 5 lower. Each direction has 21 members: predefined ones, then REAL, then DINT members.
#pragma once
#include <cstddef>

#include "kpl/win32.h"

namespace static_assembly {

struct MemberName {
  UINT id;  // in the plug-in's language-neutral string table
  const char16_t* english;
};

struct Direction {
  const MemberName* names;  // `count` entries
  int count;
  const char16_t* parameters;  // comma-terminated drive parameter numbers, one per predefined member
  int realCount;
  int dintCount;
};

struct Layout {
  int configId;  // 100 to 104
  int staticAssemblyNumber;
  Direction input;
  Direction output;
};

inline constexpr int kFirstConfigId = 100;
inline constexpr int kFirstClassicConfigId = 105;
inline constexpr int kLastConfigId = 109;

// The layout of a config id from 100 to 109, null for any other.
const Layout* LayoutOfConfigId(int configId);
// The config id of a static assembly number reported by the drive (the classic variant when `classic`); 0 for a
// number that has none.
int ConfigIdOfStaticAssembly(int staticAssemblyNumber, bool classic);
inline bool IsClassicConfigId(int configId) { return configId >= kFirstClassicConfigId && configId <= kLastConfigId; }
// A member's name text: the string resource, or its English text when the resource library lacks it.
CString MemberNameText(const MemberName& name);

}  // namespace static_assembly
