// The port configuration page of a drive module: the drive's IP address, subnet mask and gateway, the source of
// its address and address translation (NAT), read from and written to the drive model (IDriveModule, always
// the project's working tree), each change committed at once. A message area replaces the inputs while the
// module cannot be edited; an optional indicator shows a loss of communication with the drive.
//
// Every model call is guarded: without a drive model the page shows that it cannot get the address and keeps
// its inputs disabled. Failed calls are traced (Dump_Yardle.txt), never shown but through the message area.
#pragma once
#include "AddressRules.h"
#include "PVComponents/HMXStatic.h"
#include "PVComponents/PVPanelEnum.h"
#include "services/IDriveModule.h"

class CPVBaseDrivePortConfigPage : public CPVPanelEnum {
  DECLARE_DYNCREATE(CPVBaseDrivePortConfigPage)

 public:
  // Template 0, no profile read, no help.
  CPVBaseDrivePortConfigPage();
  // Reads "CheckCommLoss" of the profile's "Settings" (and writes it back) and hands out IPVProvideHelp.
  explicit CPVBaseDrivePortConfigPage(UINT templateId);
  ~CPVBaseDrivePortConfigPage() override;

  // ---- IPVChild ------------------------------------------------------------------------------------------------
  // Takes the module and its drive model and reads the model's state flags; never fails.
  STDMETHODIMP Init(IPVParent* parent) override;
  // Fills the page from the model (see PortConfigPageView.cpp), then the base's clear-dirty.
  STDMETHODIMP ClearDirty() override;
  // Starts the comm-loss poll when it is switched on and fills the page.
  STDMETHODIMP OnActivate() override;
  STDMETHODIMP OnDeactivate() override;
  // ---- IPVEventHandler2 ----------------------------------------------------------------------------------------
  STDMETHODIMP TessarStateChanged(LONG mode) override;

  // Keeps the module's drive model and product type; S_OK or the product type query's success code.
  HRESULT SetIModule(IUnknown* module);
  // Reads the model's database-error flag: TRUE when it was read.
  BOOL CheckDoDBErrorsExist();
  // Whether the controller is online (modes 1 to 6): FALSE when the mode cannot be had.
  BOOL IsControllerOnline(BOOL* online);
  HRESULT UpdatePageView();

  // One change of the page, written to the model and committed.
  HRESULT SetIPAddress();
  HRESULT SetSubnetMaskAddress();
  HRESULT SetGatewayAddress();
  HRESULT SetIPConfig();
  HRESULT SetUsingNAT();

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  bool UsesAddressSelection() const { return m_nProductType == 142 || m_nProductType == 152; }
  // The three source buttons in the order of the selection values they stand for.
  void SourceButtonsByValue(int buttons[3]) const;
  // Checks the source button of a selection value (142, 152) or of the BOOTP switch (others).
  void ShowSelection(int selection);
  void ShowBootp(LONG bootp);
  void EnableInputs(BOOL enable);
  // Puts the text into the message area and shows it.
  void ShowMessage(const CString& text);
  void HideMessage();
  void ShowAddress(int controlId, const portconfig::Octets& octets);
  portconfig::Octets ReadAddressControl(int controlId) const;
  CString RevisionNotRecognizedText(int major, int minor) const;
  CString ModuleAddressText(const portconfig::Octets& octets) const;
  // The enabling of the page's inputs after a refresh, when the module may be edited; false when the largest
  // selection value cannot be read.
  bool EnableEditableInputs(const WCHAR* tag);
  // A change of the address of type `type` on the page: the page's address, mask and gateway are judged
  // together; when they hold, the change and every earlier one still unwritten are written and committed, else
  // nothing is written and the message area says what was refused, why, and what the drive keeps.
  HRESULT WriteAddressChange(int type, const WCHAR* tag);
  // Writes the changes refused before (m_nUnwrittenTypes), as the page shows them now, each unless the model
  // holds it already; true when something was written. A write the model refuses keeps its bit and sets
  // `refusedType` (0 when none was refused) to the first such type.
  bool WriteUnwrittenChanges(const WCHAR* tag, int& refusedType);
  // The drive's own address kept when switching NAT off copied the module address over it, written back when NAT
  // is switched on again while the drive still holds that copy; false when the model refused that write (the
  // address then stays on the page unwritten).
  void KeepOwnAddress(const portconfig::Octets& moduleAddress, const WCHAR* tag);
  bool RestoreOwnAddress(const WCHAR* tag);
  // After a source or NAT write the model refused: the page shows what the model holds again.
  void ShowStoredSource(const WCHAR* tag);
  void ShowStoredNat(const WCHAR* tag);
  // The message area's text for a refused change of address type `type` (0: no change was refused, the settings
  // the page shows do not hold).
  CString RefusalText(int type, const portconfig::SettingsJudgement& judgement, const WCHAR* tag);
  // The drive with an embedded controller (product type 125) has no port settings of its own, and the model
  // answers no address for it: the module's address from the host, in the module address line and the address
  // field, the inputs disabled and the message saying so. False when the module's address cannot be had either.
  bool ShowDriveWithoutPortSettings(const WCHAR* tag);
  // Whether the controller's mode lets the drive be edited (offline, or a module new in the project); the inputs
  // disabled where it does not. A mode that cannot be had lets nothing be edited: *modeKnown false, the message
  // area saying so.
  bool ControllerModeAllowsEdits(const WCHAR* tag, bool* modeKnown);
  // The inputs disabled, and the model's own message (its last error), or the page's where that cannot be had:
  // a model that cannot give what the page shows is not edited through it.
  void ShowModelUnavailable(const WCHAR* tag);
  // A drive the controller reaches by no IP address (a node number, or port address 5 of the module it sits
  // under): the model answers no module address, and there is none to fix; the inputs disabled and the message
  // saying so, with the address. False when the host's address is an IP address or cannot be had.
  bool ShowDriveWithoutIpAddress(const WCHAR* tag);
  // The module's address as the host holds it (its upstream port's address), false when it is no IP address.
  bool ReadHostModuleAddress(portconfig::Octets& octets, const WCHAR* tag);
  // The text of that address, false when the host gives none.
  bool ReadHostAddressText(CString& text, const WCHAR* tag);
  void Commit(const WCHAR* tag);

  // ---- guarded model calls (PortConfigModelCalls.cpp): out values start at their defaults, failures traced ----
  HRESULT ReadFlag(int attribute, LONG& flag, const WCHAR* tag, LONG fallback = 0);
  HRESULT ReadAttribute(int attribute, int& value, const WCHAR* tag);
  HRESULT ReadErrorText(int code, CString& text, const WCHAR* tag);
  HRESULT ReadAddress(int type, portconfig::Octets& octets, const WCHAR* tag);
  HRESULT WriteAddress(int type, const portconfig::Octets& octets, const WCHAR* tag);
  HRESULT ReadUsingNat(LONG& usingNat, const WCHAR* tag);
  HRESULT ReadBootp(LONG& bootp, const WCHAR* tag);
  HRESULT ReadSelection(int& selection, const WCHAR* tag);
  HRESULT ReadSelectionMax(int& maximum, const WCHAR* tag);

  int m_bDBErrorsExist = 0;
  int m_nProductType = 0;
  CComPtr<IDriveModule> m_pIDriveModule;
  int m_bDefaultDataLoaded = 0;
  CHMXStatic m_commLossIndicator;
  int m_bCheckCommLoss = 0;
  UINT_PTR m_nCommLossTimer = 0;
  // The address types (bits 1 to 3) changed on the page and refused, not yet written: the change that makes the
  // settings hold writes them too. Cleared when the page is filled from the model.
  unsigned m_nUnwrittenTypes = 0;
  // ShowModelUnavailable disabled every input: the next refresh that can show the drive gives them back before
  // it narrows them to the editable ones.
  bool m_bInputsWithheld = false;
  // See KeepOwnAddress.
  bool m_bOwnAddressKept = false;
  portconfig::Octets m_ownAddress{};
  portconfig::Octets m_copiedModuleAddress{};
};
