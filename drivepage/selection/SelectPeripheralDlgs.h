// The peripheral selection dialogs: the peripheral group dialog (it locates the peripheral groups file and
// checks for the XML library), the port dialog, the revision dialog of the peripheral on a port and the
// device type and revision dialog of a port. Their results are read by the caller after DoModal answered
// IDOK. None of them writes to the drive model.
#pragma once
#include <vector>

#include "PeripheralSelectionTexts.h"
#include "SelectionIds.h"
#include "drivedb/DriveDbCore.h"
#include "kpl/afx.h"
#include "kpl/atl.h"
#include "services/IDriveModule.h"

class CSelectPeripheralDlg : public CDialog {
 public:
  CSelectPeripheralDlg(CWnd* parent, IDriveModule* driveModule, IQXDriveSchemaManager* schemaManager,
                       IQXDriveDBManager* dbManager);

  const CString& PeripheralGroupsPath() const { return m_strPeripheralGroupsPath; }
  BOOL IsMsxml4Installed() const { return m_bMSXMLInstalled; }

  // The file's path from the machine-wide key, opened for reading only: a missing key or value is false.
  BOOL GetPeripheralGroupsPath();
  // Whether the registered XML library's file name reads as version 4 or later.
  BOOL isMSXMLInstalled();

 private:
  CComPtr<IDriveModule> m_pIDriveModule;
  [[maybe_unused]] IQXDriveSchemaManager* m_pIQXDriveSchemaManager = nullptr;
  IQXDriveDBManager* m_pIQXDriveDBManager = nullptr;
  CString m_strPeripheralGroupsPath;
  BOOL m_bMSXMLInstalled = FALSE;
  LONG m_nLanguage = 0;
};

class CSelectPeripheralPortDlg : public CDialog {
 public:
  // `ports`: port numbers separated by ",".
  CSelectPeripheralPortDlg(CWnd* parent, const CString& ports);
  int ChosenPort() const { return m_nPort; }
  BOOL OnInitDialog() override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;

 private:
  CComboBox m_comboPort;
  CString m_strPorts;
  int m_nPort = -1;
};

// The identity of the peripheral on a port, as the drive model keeps it.
struct PeripheralModuleData {
  LONG nBrand = 0;
  LONG nLanguage = 0;
  LONG nFamily = 0;
  LONG nConfig = 0;
  LONG nMajor = 0;
  LONG nMinor = 0;
};

class CSelectPeripheralRevisionDlg : public CDialog {
 public:
  CSelectPeripheralRevisionDlg(CWnd* parent, int port, IDriveModule* driveModule,
                               IQXDriveSchemaManager* schemaManager, IQXDriveDBManager* dbManager);
  int ChosenMajor() const { return m_nChosenMajor; }
  int ChosenMinor() const { return m_nChosenMinor; }
  BOOL RevisionChanged() const { return m_bChanged; }
  BOOL OnInitDialog() override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  BOOL GetModuleLevelData();
  BOOL LoadRevisionComboBox();

 private:
  CComboBox m_comboRevision;
  int m_nPort;
  CComPtr<IDriveModule> m_pIDriveModule;
  [[maybe_unused]] IQXDriveSchemaManager* m_pIQXDriveSchemaManager = nullptr;
  IQXDriveDBManager* m_pIQXDriveDBManager = nullptr;
  PeripheralModuleData m_data;
  int m_nChosenMajor = -1;
  int m_nChosenMinor = -1;
  BOOL m_bChanged = FALSE;
};

class CSelectPortDeviceDlg : public CDialog {
 public:
  CSelectPortDeviceDlg(CWnd* parent, const CString& ports, IDriveModule* driveModule,
                       IQXDriveSchemaManager* schemaManager, IQXDriveDBManager* dbManager);
  int ChosenPort() const { return m_nPort; }
  int ChosenFamily() const { return m_nFamily; }
  int ChosenConfig() const { return m_nConfig; }
  int ChosenMajor() const { return m_nMajor; }
  int ChosenMinor() const { return m_nMinor; }
  BOOL ConverterChosen() const { return m_bConverter; }
  const CString& ConverterDefinition() const { return m_strConverterDefinition; }
  int OptionBits() const { return m_nOptions; }
  BOOL OnInitDialog() override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  afx_msg void OnSelChangeDeviceType();
  afx_msg void OnPbSelectConverter();
  DECLARE_MESSAGE_MAP()

  BOOL GetModuleLevelData();
  BOOL LoadPortList();
  BOOL LoadDeviceTypeList();
  BOOL LoadRevisionComboBox();

 private:
  void TakeDeviceTypeOfItem(int index);
  void AddDeviceTypes(const std::vector<peripheral_selection::ListedItem>& items, bool family255);

  CComboBox m_comboPort;
  CComboBox m_comboDeviceType;
  CComboBox m_comboRevision;
  CButton m_buttonConverter;
  CString m_strPorts;
  CComPtr<IDriveModule> m_pIDriveModule;
  [[maybe_unused]] IQXDriveSchemaManager* m_pIQXDriveSchemaManager = nullptr;
  IQXDriveDBManager* m_pIQXDriveDBManager = nullptr;
  LONG m_nBrand = 0;
  LONG m_nLanguage = 0;
  LONG m_nModuleFamily = 0;
  LONG m_nModuleConfig = 0;
  int m_nOptions = 0;
  BOOL m_bFrontEndSupport = FALSE;
  BOOL m_bPort6Offered = FALSE;
  int m_nPort = -1;
  int m_nFamily = -1;
  int m_nConfig = -1;
  int m_nMajor = -1;
  int m_nMinor = -1;
  BOOL m_bConverter = FALSE;
  CString m_strConverterDefinition;
};
