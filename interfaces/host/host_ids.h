// Identifiers of the host's interfaces and classes that the host mints itself (the deliverables only ever ask
// for them through the host's own headers). One recognisable scheme: {D0C5E000-0000-4000-8000-0000000000NN}.
#pragma once
#include "kpl/com/unknown.h"

namespace host::ids {
inline constexpr IID kTypeDefinition = kpl::com::GuidLiteral("{D0C5E000-0000-4000-8000-000000000001}");
inline constexpr IID kTypeDefinitionInternal2 = kpl::com::GuidLiteral("{D0C5E000-0000-4000-8000-000000000002}");
inline constexpr IID kConnection = kpl::com::GuidLiteral("{D0C5E000-0000-4000-8000-000000000003}");
inline constexpr IID kTag = kpl::com::GuidLiteral("{D0C5E000-0000-4000-8000-000000000004}");
inline constexpr IID kPort = kpl::com::GuidLiteral("{D0C5E000-0000-4000-8000-000000000005}");
inline constexpr IID kConfigScript = kpl::com::GuidLiteral("{D0C5E000-0000-4000-8000-000000000006}");
inline constexpr IID kConfigurableCIPKey = kpl::com::GuidLiteral("{D0C5E000-0000-4000-8000-000000000007}");
// The module-services type library (version 1.0), which describes IValidate.
inline constexpr GUID kModuleServicesLib = kpl::com::GuidLiteral("{D0C5E000-0000-4000-8000-000000000008}");
// The host's controller object (answers IDispatch only).
inline constexpr CLSID kController = kpl::com::GuidLiteral("{D0C5E000-0000-4000-8000-000000000009}");
inline constexpr IID kScriptMessage = kpl::com::GuidLiteral("{D0C5E000-0000-4000-8000-00000000000A}");
// 0B: the COM form of the module definition director, declared with it (ModDefCore/include/ModDefCore/ITreeModDefDirector.h).
}  // namespace host::ids

// The same identifiers as text, for KPL_DECLARE_UUID.
#define HOST_IID_TEXT_ITypeDefinition "{D0C5E000-0000-4000-8000-000000000001}"
#define HOST_IID_TEXT_ITypeDefinitionInternal2 "{D0C5E000-0000-4000-8000-000000000002}"
#define HOST_IID_TEXT_IConnection "{D0C5E000-0000-4000-8000-000000000003}"
#define HOST_IID_TEXT_ITag "{D0C5E000-0000-4000-8000-000000000004}"
#define HOST_IID_TEXT_IPort "{D0C5E000-0000-4000-8000-000000000005}"
#define HOST_IID_TEXT_IConfigScript "{D0C5E000-0000-4000-8000-000000000006}"
#define HOST_IID_TEXT_IConfigurableCIPKey "{D0C5E000-0000-4000-8000-000000000007}"
#define HOST_IID_TEXT_IScriptMessage "{D0C5E000-0000-4000-8000-00000000000A}"

inline constexpr GUID LIBID_MODULESERVICESLib = host::ids::kModuleServicesLib;
inline constexpr CLSID CLSID_HostController = host::ids::kController;
