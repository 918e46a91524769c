// The two modal dialogs of a sixteen-datalink rating drive's safety option card. CStdSafetyCardPropDlg
// (template 294) edits a card that sits in a port of the drive's cache tree: its revision from the drive
// database's list, its port (approved by the port validation) and its keying; OK changes the cache tree.
// CSafetyOnlyCardPropDlg (template 9027) edits the four values of a card that exists only as module
// properties (port 4 to 6, revision 1-99 . 1-255, keying) in the caller's variables. Both report an accepted
// change to their director and take command 7565 as Cancel.
#pragma once
#include <vector>

#include "ModDefCore/ModDefDirectedCtrlBase.h"
#include "PVComponents/LongCOMOperation.h"
#include "PVComponents/PortValidationInfo.h"
#include "definition/ModDefIds.h"
#include "drivedb/DriveDb.h"
#include "kpl/afx.h"

class C16DLRatingDriveModDefDlg;

// The safety option card's revision attributes in the drive database.
inline constexpr LONG kSafetyCardMajorAttribute = 11, kSafetyCardMinorAttribute = 12;

class CSafetyOnlyCardPropDlg : public CDialog, public CModDefDirectedCtrlBase {
  DECLARE_DYNAMIC(CSafetyOnlyCardPropDlg)

 public:
  static constexpr UINT kTemplateId = moddef_ids::kSafetyOnlyCardTemplate;

  CSafetyOnlyCardPropDlg(CWnd* parent, BOOL online, int* port, int* majorRevision, int* minorRevision, int* keying);

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancelCommand() { OnCancel(); }
  void OnMajorRevisionUpdate();
  void OnMinorRevisionUpdate();

 private:
  // Edit `edit` with spin `spin` after a text change: a digits-only text is taken (kept in the spin's range),
  // anything else puts `*stored` back.
  void CheckRevisionText(int edit, int spin, int low, int high, int* stored);
  int SelectedValue(int combo, int fallback);

  BOOL m_bOnline;
  int* m_pnPort;
  int* m_pnMajorRevision;
  int* m_pnMinorRevision;
  int* m_pnKeying;
  int m_nMajorRevision;
  int m_nMinorRevision;
  BOOL m_bInitialized = 0;
  int m_nPortAtStart, m_nMajorAtStart, m_nMinorAtStart, m_nKeyingAtStart;
};

class CStdSafetyCardPropDlg : public CDialog, public CModDefDirectedCtrlBase {
  DECLARE_DYNAMIC(CStdSafetyCardPropDlg)

 public:
  static constexpr UINT kTemplateId = moddef_ids::kStdSafetyCardTemplate;
  // The most revisions a card's list gives, and the longest revision field ("mmm.nn") taken from it.
  static constexpr int kMaxRevisions = 50, kMaxRevisionField = 6;

  // The place list of a card that may only stay where it is: its own port at both ends.
  static CString OwnPlaceXml(int port);

  CStdSafetyCardPropDlg(CWnd* parent, BOOL online, IQXDriveSchemaManager* schemaManager,
                        IQXDriveDBManager* dbManager, IQXPortValidation* portValidation, int safetyCardPort,
                        int cachedSchemaInstance, C16DLRatingDriveModDefDlg* owner, BOOL* revisionChanged,
                        BOOL* keyingChanged, int* keying);

  // Without showing the dialog: gives the card at the safety card port `major`.`minor` where the card's revision
  // list offers it, and moves it to `port` where its place list offers that port free; what cannot be had is
  // traced and the card keeps its revision or port, and `*revisionNotKept` or `*portNotKept` gets the line of the
  // question at OK that says so (else it is emptied). For a card made in place of a card the module held as the
  // card-only format's values: the same card, which keeps what the user gave it.
  void TakeCardValues(int port, int major, int minor, CString* revisionNotKept, CString* portNotKept);
  // Whether the dialog's OK gave the card another revision.
  bool RevisionReplaced() const { return m_bRevisionReplaced; }

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancelCommand() { OnCancel(); }
  void OnMajorRevisionChosen();
  void OnPortChosen();

 private:
  BOOL ReadCard();
  void FillMajorList();
  void FillMinorList();
  void FillPortList();
  // m_PortChoices: the places the port validation offers the card from its port (its own place where it answers
  // none).
  void ReadPortChoices();
  // Whether the card may be offered `port` of those places.
  bool OffersPort(int port);
  // The card's revision list: (major, minor) pairs in the list's order; false when it cannot be read.
  bool ReadRevisions(std::vector<std::pair<int, int>>* revisions);
  // Replaces the card with a new instance of `major`.`minor`; on a failure the old card stays (or is put back)
  // and the failure is shown.
  bool ReplaceCardRevision(int major, int minor);
  bool MoveCard(const QXPortValidationInfo& place);
  void ShowFailure(const WCHAR* step, HRESULT hr);

  BOOL m_bOnline;
  std::vector<QXPortValidationInfo> m_PortChoices;
  IQXPortValidation* m_pIQXPortValidation;
  IQXDriveSchemaManager* m_pIQXDriveSchemaManager;
  IQXDriveDBManager* m_pIQXDriveDBManager;
  int m_nSafetyCardPort;
  int m_nInitialSafetyCardPort;
  int* m_pnKeying;
  int m_nKeyingAtStart;
  LONG m_anCardIdentity[4] = {};
  CString m_csDriveKey;
  C16DLRatingDriveModDefDlg* m_pOwner;
  int m_nCachedSchemaInstance;
  LONG m_nCardSchemaInstance = 0;
  int m_nPortSelection = -1;
  LONG m_nMajorRevision = 0;
  LONG m_nMinorRevision = 0;
  bool m_bRevisionReplaced = false;
  BOOL* m_pbRevisionChanged;
  BOOL* m_pbKeyingChanged;
  CLongCOMOperation m_PortCheckBracket;
};
