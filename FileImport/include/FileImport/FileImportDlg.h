// The drive file import dialog: the module's devices as the project holds them beside the devices of a drive
// file loaded into the drive database server, one item per port. The user ticks the file's ports to take over;
// ports whose devices are identical are marked so, ports that cannot be taken over are locked. Import replaces
// the model's device at each ticked port (and each identical one of another revision) with the file's, keeping
// the project's communication module and every device at a port it does not take; the whole drive ticked takes
// the file's drive as it is. A move of the communication module that the ticks cause shows in the hint before
// Import is pressed.
//
// The dialog lives in a static library that each plug-in showing it links; it takes its texts and icon from that
// plug-in's resource library under the numbers of a FileImportResourceIds table, and its template and images
// under the same numbers in each.
//
// Import reads and checks everything it needs before it changes anything: a failure then leaves the model as it
// was and the dialog open. A failure after the first change takes the changes made back, last first, says so in a
// box (naming what could not be taken back) and ends the dialog with IDABORT.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "FileImport/FileImportResources.h"
#include "FileImport/FileImportTicks.h"
#include "FileImport/ImportCommPort.h"
#include "PVComponents/DriveTreeItemDescriptor.h"
#include "PVComponents/LongCOMOperation.h"
#include "PVComponents/TreeControl.h"
#include "drivedb/DriveDbCore.h"
#include "kpl/afx.h"
#include "services/IDriveModule.h"

// Schema instances by tree (0 the project's, 1 the file's) and port; port 0 holds the tree's host.
using FileImportInstanceTable = std::array<std::array<int, kFileImportPorts>, 2>;
using FileImportDifferences = std::array<int, kFileImportPorts>;
// Turns an encoded drive path into its readable form; FALSE when it cannot.
using FileImportPathDecoder = BOOL (*)(CString encoded, CString& readable);
struct FileImportReplacedDevice;

// The adapter's address settings an import keeps: GetIPAddress's settings 1 (IP address) to 3 (gateway).
inline constexpr int kFileImportKeptAddressSettings = 3;

inline constexpr int kFileImportInformation = 7501;
inline constexpr int kFileImportIcon = 266;
inline constexpr int kFileImportModuleTree = 7566;
inline constexpr int kFileImportFileTree = 7574;
inline constexpr int kFileImportCompare = 7561;
inline constexpr int kFileImportImport = 7573;
inline constexpr int kFileImportCancel = 7565;
inline constexpr int kFileImportCaption = 7570;
inline constexpr int kFileImportSource = 7571;
inline constexpr int kFileImportHelp = 57670;

class CFileImportDlg : public CDialog {
 public:
  CFileImportDlg(CWnd* page, IDriveModule* driveModule, IQXDriveSchemaManager* schemaManager, const CString& caption,
                 const CString& source, const FileImportInstanceTable& instances,
                 const FileImportDifferences& differences, BOOL commPortReplaced, int importCommPort,
                 CLongCOMOperation* longOperation, const FileImportResourceIds& resources,
                 FileImportPathDecoder decodeSource);
  // Only to ask for legal ports.
  CFileImportDlg(CWnd* page, const FileImportInstanceTable& instances);
  ~CFileImportDlg() override;

  // The legal places of the device at `port` of the project's host, as the port validation lists them; true when
  // it answered a non-empty list.
  bool GetLegalPorts(int port, CString* text);
  // The ports of such a list (each record's second port), in its order.
  static std::vector<int> LegalPortNumbers(const CString& text);
  bool IsPortImportable(int port) const;
  bool IsPortTicked(int port);
  // The port's devices are identical (the file tree's item shows it).
  bool IsPortIdentical(int port);
  // Removes the device at `port` of tree 0 (the project's) or 1 (the file's). FALSE, traced, on failure.
  BOOL DeletePeripheralInTree(int tree, int port);

  // What the dialog has come to (tests and the caller read it after the modal loop).
  const FileImportInstanceTable& Instances() const { return m_anSchemaInstance; }
  int ImportCommPort() const { return m_nImportCommPort; }
  BOOL CommPortReplaced() const { return m_bCommPortReplaced; }

 protected:
  BOOL OnInitDialog() override;
  afx_msg LRESULT OnTreeStateClick(WPARAM, LPARAM);
  afx_msg void OnModuleTreeClick(NMHDR* header, LRESULT* result);
  afx_msg void OnFileTreeClick(NMHDR* header, LRESULT* result);
  afx_msg void OnCompare();
  afx_msg void OnImport();
  afx_msg void OnCancelButton();
  DECLARE_MESSAGE_MAP()

  BOOL CreateImageLists();
  BOOL BuildTree(int tree);
  void UpdatePortImages();
  // "port P: file M.m, project M.m" for each port whose devices differ in their firmware revision, "; " between;
  // empty when none does.
  CString RevisionDifferences();

 private:
  struct ImportPlan;  // what Import checked and will do (FileImportDlgImport.cpp)
  // The steps of Import: the checks, and the changes they allow.
  BOOL PlanImport(ImportPlan& plan);
  // Where the project's communication module goes with the ticks as they are (PlanImport's rule, which the hint
  // shows too): the file's port that takes it, 0 when no free port is left for it.
  struct CommModulePlace {
    int importCommPort = 0;
    bool replaced = false;          // the module is recreated there rather than given the file's configuration
    int discardedFileCommPort = 0;  // the file's device that gives way to it, 0 none
  };
  CommModulePlace PlaceCommModule(int commPort, bool hostTaken);
  // Tells the user why nothing was imported: the text `textId` with the port; FALSE.
  BOOL RefuseImport(UINT textId, int port);
  // Whether the project holds a communication module at `commPort` that an import places.
  bool HasCommModuleAt(int commPort) const;
  // Whether the project's communication module at `commPort` keeps its port whatever the file holds (built into
  // the drive, or a multi-drive module's adapter): an import that would move it is refused.
  bool IsCommModuleFixed(int commPort);
  // Whether the import takes the file's whole drive (its drive's item ticked, or identical but for its revision).
  bool IsDriveTaken();
  // The hint over the trees (m_strHint), with the move of the project's communication module that the ticks cause.
  void ShowHint();
  // The file's devices the whole drive adds where the project holds none, with the communication module placed as
  // `place` says: "port (name)" each, "" for none.
  CString WholeDriveAdditions(const CommModulePlace& place);
  // Whether the module's format has a place for every safety option card the plan brings from the file, and,
  // in the format that must hold a card, whether the module still holds one after the import; when not, the user
  // is told why and nothing is imported.
  BOOL SafetyCardsFit(const ImportPlan& plan);
  // Whether the device of a tree's port (0 the project's, 1 the file's) is a safety option card.
  bool IsSafetyCardAt(int tree, int port);
  // One change an import made: what it was, as the user is told, and how it is taken back (none for a change of
  // the file's own tree, which the project never holds, or for one that cannot be).
  struct ImportStep {
    ImportStep(const CString& done, bool project = false, std::function<bool(CString&)> takeBack = {})
        : text(done), changesProject(project), undo(std::move(takeBack)) {}
    CString text;
    bool changesProject;
    // True when the project is back as it was before the step; false, with what stays changed in its argument
    // (the step's text unless it says more).
    std::function<bool(CString&)> undo;
  };
  using ImportSteps = std::vector<ImportStep>;
  BOOL ApplyImport(const ImportPlan& plan);
  BOOL ApplyWholeDrive(const ImportPlan& plan, ImportSteps& done);
  BOOL ApplyPeripherals(const ImportPlan& plan, ImportSteps& done);
  BOOL GiveTakenCommModuleConfiguration(const ImportPlan& plan);
  // Whether the module's working tree holds instance `si` at `port` (as a change that failed part of the way may
  // leave it).
  bool IsAtWorkingPort(int port, int si);
  // The project's device at `port` as it holds it now, to make it again (FileImportRollback.cpp); FALSE, traced,
  // when its definition is unread.
  BOOL ReadReplacedDevice(int port, FileImportReplacedDevice& device);
  // Makes the device read so at its port again, with its configuration, texts, keying and automatic device
  // configuration settings, in the child module it left when the project still holds it; false, with what stays
  // changed in `stays`, when any of it, or the child module, could not be put back.
  bool RestoreReplacedDevice(const FileImportReplacedDevice& device, CString& stays);
  // The texts, keying and automatic device configuration settings of a device made again, saved into the project;
  // false when any of them could not be.
  bool RestorePortSettings(const FileImportReplacedDevice& device);
  // The whole drive's import (FileImportDriveRollback.cpp): the project's drive, its communication module and
  // devices read before the first change (FALSE, traced, when one is unread), and the project's tree made again
  // from them after a failure, with what stays changed in `stays`.
  BOOL ReadProjectDrive(ImportPlan& plan);
  bool RestoreProjectDrive(const ImportPlan& plan, CString& stays);
  // How the child module of the project's device at `port` outlives it (kCmdHoldPortChildModule): held from its
  // removal until the file's device has a child of its own there, so that a device put back takes it up again.
  // The port's hold before (held for a tree without child modules), -1 when the model refused.
  int HoldChildModule(int port, int hold);
  // The adapter's address settings that an import leaves as the project holds them (FileImportAddresses.cpp):
  // read as the dialog opens, given to the file's adapter before anything is compared (so that neither the
  // ports' marks nor the compare report offer what the import would not take), and put back after the import
  // (FALSE, with the first setting not put back in `failure`, when one could not be).
  void ReadProjectAddresses();
  void AlignFileAddresses();
  // The project's devices whose stored data the module could not load hold defaults: the module reads them again
  // as the dialog opens, before anything of them is read or compared. One still not loaded is never identical to
  // the file's (what it holds is unknown), so that the user's import of it is not dropped.
  void LoadNotLoadedPortData();
  BOOL KeepProjectAddresses(CString& failure);
  // After a failure that followed a change: takes the steps done back, last first, tells the user the step that
  // failed (`failure`) and what stayed changed, and ends the dialog. With nothing done, only traces.
  void AbortAfterChanges(ImportSteps& done, const CString& failure);

  CTreeControl& Tree(int tree) { return tree == 0 ? m_treeModule : m_treeFile; }
  std::vector<HTREEITEM> PortItems(int tree);
  HTREEITEM PortItem(int tree, int port);
  int ItemPort(int tree, HTREEITEM item);
  int StateOf(int tree, HTREEITEM item);
  void SetState(int tree, HTREEITEM item, int state);
  void TreeClicked(int tree);
  bool HasDevice(int tree, int port) const;
  void SetItemText(int id, const CString& text);
  void EnableItem(int id, BOOL enable);
  LONG MainWindowForServer() const;
  // The project's configuration object of an instance (generic data 3011); FALSE, traced, when unread or empty.
  BOOL ReadConfigObject(int si, CString& text, const WCHAR* tag);

  // The project's adapter's IP address, subnet mask and gateway (GetIPAddress's settings 1 to 3), each with
  // whether it is kept: a setting the adapter lacks, or holds empty, is not.
  std::array<std::array<int, 4>, kFileImportKeptAddressSettings> m_projectAddresses{};
  std::array<bool, kFileImportKeptAddressSettings> m_projectAddressKept{};
  CComPtr<IDriveModule> m_pIDriveModule;
  IQXDriveSchemaManager* m_pIQXDriveSchemaManager = nullptr;
  CLongCOMOperation* m_pLongCOMOperation = nullptr;
  FileImportResourceIds m_resources{};
  FileImportPathDecoder m_decodeSource = nullptr;
  CString m_strCaption;
  CString m_strSource;
  CString m_strHint;  // the hint over the trees, without the communication module's move
  FileImportInstanceTable m_anSchemaInstance{};
  FileImportDifferences m_anDifferences{};
  BOOL m_bCommPortReplaced = FALSE;
  int m_nImportCommPort = 0;
  int m_nModuleTreeType = 0;
  int m_nFileTreeType = 0;
  BOOL m_bFileHostFlag2026 = FALSE;
  BOOL m_bIsProductCode125 = FALSE;
  BOOL m_bCompared = FALSE;
  std::array<BOOL, kFileImportPorts> m_bPortCompared{};
  std::array<BOOL, kFileImportPorts> m_bPortDiffers{};
  int m_nPortsNotLoaded = 0;  // bit n: the project's device at port n still holds defaults
  CTreeControl m_treeModule;
  CTreeControl m_treeFile;
  CImageList m_imageList;
  CImageList m_stateImageList;
  int m_idxBootMode = -1, m_idxRoot = -1, m_idxHost = -1, m_idxPeripheral = -1, m_idxHumanInterface = -1,
      m_idxCommPort = -1;
  CTreeControl* m_pCompareTree = nullptr;
  std::vector<std::unique_ptr<CDriveTreeItemDescriptor>> m_descriptors;
};
