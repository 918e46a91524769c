// The definition dialog of rating-coded drives whose embedded adapter carries sixteen datalinks in each
// direction and which may hold a safety option card (template 9026). Besides the rating choices of its base it
// shows the adapter's sixteen input and sixteen output links (each the value of one of the adapter's link
// parameters, edited in the drive database at once) and handles the connection's two safety formats:
// 0x1000074, links and a card in a port of the drive (edited in the cache tree through CStdSafetyCardPropDlg),
// and 0x1000075, no links and a card that exists only as four extended properties of the module (edited through
// CSafetyOnlyCardPropDlg). OK passes the card's key to the host's safety interface while offline.
#pragma once
#include <array>

#include "families/RatingDriveModDefDlg.h"
#include "services/DeviceCodes.h"

class C16DLRatingDriveModDefDlg : public CRatingDriveModDefDlg {
  DECLARE_DYNAMIC(C16DLRatingDriveModDefDlg)

 public:
  static constexpr long kLinkAndCardConfigId = device_codes::kFormatLinksAndCard;
  static constexpr int kLinks = 16;

  explicit C16DLRatingDriveModDefDlg(CWnd* parent = nullptr);
  ~C16DLRatingDriveModDefDlg() override;

  BOOL OnInitDialog() override;
  void OnGridClickedButton(long row, long column, int flags) override;
  BOOL UpdateIOControls() override;
  HRESULT OnFieldChange(int field) override;

  // Results 1 for success or nothing to do, 0 for failure.
  int UpdateDatalinksCacheFromDBMgr();
  int UpdateParameterCacheFromDBMgr();
  int UpdateDatalinksChoicesControlsFromCache(BOOL copy);
  int CheckDuplicateDatalinks(BOOL* duplicate);
  int FindSafetyCardPort();
  int FindOrAddSafetyCard();
  int ReadSafetyOnlyCardSettings();
  // `*wrote` (when given) tells whether a stored property changed.
  int WriteSafetyOnlyCardSettings(bool* wrote = nullptr);
  // The four properties removed from the module (a format without them chosen); failures are traced.
  void RemoveSafetyOnlyCardSettings();
  // The port the drive's communication adapter is still to take (the card-only format's drive gets its adapter
  // only once it is made), which the card may not take; -1 when the cache holds its adapter or it is not known.
  int PortOfAdapterToCome();
  // After CStdSafetyCardPropDlg moved the card: the drive model learns the move and the links follow it.
  int FinishPortMove(const CString& portMoveDescription, int newPort);
  // The card at `port` leaves the cache tree with the links to its parameters remembered, and the dialog's record
  // of it (port, keying, flags of this opening) is cleared; FALSE, with the record kept, when it cannot be
  // removed. The module's card back at its port carries those links again; its port, or 0 when it cannot come
  // back. The format choice and the S3 options both take the card out and put it back through these.
  BOOL TakeOutSafetyCard(int port) override;
  int PutBackSafetyCard() override;

 protected:
  DECLARE_MESSAGE_MAP()

  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnEnglishTagsShown();
  void OnCreateDB();
  void OnDblclkLbRevisionList();
  void OnSync();
  void OnSafetyCard();
  afx_msg void OnDestroy();

  bool IsCardOnly() const { return m_lConfigID == kCardOnlyConfigId; }
  bool IsSafetyFormat() const { return m_lConfigID == kCardOnlyConfigId || m_lConfigID == kLinkAndCardConfigId; }

  int m_nLastLinkRow = 19;
  int m_nFirstLinkRow = 4;
  CButton m_btnSafetyCard;
  std::array<int, kLinks> m_anInputLinkParameters{};
  std::array<int, kLinks> m_anInputLinkValues{};
  std::array<int, kLinks> m_anInputLinkValuesCopy{};
  std::array<int, kLinks> m_anOutputLinkParameters{};
  std::array<int, kLinks> m_anOutputLinkValues{};
  std::array<int, kLinks> m_anOutputLinkValuesCopy{};
  BOOL m_bControlsLoaded = 0;
  BOOL m_bLinksLoaded = 0;
  int m_nSafetyOnlyCardPort = 4;
  int m_nSafetyOnlyCardMajorRevision = 1;
  int m_nSafetyOnlyCardMinorRevision = 2;
  int m_nSafetyOnlyCardKeying = 0;
  // The card-only settings as the dialog opened (port, major, minor, keying): a choice is a change only where it
  // ends elsewhere, so that one taken back is none.
  std::array<int, 4> m_anSafetyOnlyCardOpened{};
  // The links that carried a parameter of the card a format without the card removed from the cache in this
  // opening (0 for the others), and the port it left: they carry it again when the card comes back.
  std::array<int, kLinks> m_anCardInputLinksLeft{};
  std::array<int, kLinks> m_anCardOutputLinksLeft{};
  int m_nCardPortLeft = -1;
  long m_lOKConfigID = 0;
  // The card-only format entered in this opening wrote the four properties onto a module that held none: they go
  // again when the format is left, so that a format passed through leaves nothing of itself.
  bool m_bCardOnlySettingsAddedHere = false;

 private:
  void SetOperation(const WCHAR* operation);
  // The keying choice of the card at the safety card port: 0 (marked changed) for a new module, else the
  // drive model's.
  void ReadSafetyCardKeying();
  // The card's keying as the module holds it (0 for a new module); false when it cannot be read.
  bool ReadModuleSafetyCardKeying(int* keying);
  // Passes the card's key to the host's safety interface (offline only); FALSE without that interface.
  BOOL SetSafetyCardKey();
  // The links that carry a parameter of the card at `port` remembered before the card is removed; after it came
  // back (at `port`), those the removal cleared carry it again.
  void RememberCardLinks(int port);
  void RestoreCardLinks(int port);
  // The safety-only values from the card in the cache tree, when there is one, then from the properties.
  void TakeSafetyOnlyCardFromCache();
  // The card-only format chosen back in an opening that began in it: the card it keeps is the module's (as this
  // opening left it), not a card the links-and-card format added to the cache on the way, which goes.
  void KeepModuleSafetyOnlyCard();
  // A format without the card leaves no card in the drive: the one in the cache tree is removed through the
  // port validation, its links follow the removal, and the key no longer finds it.
  void RemoveCardLeftByFormat();
  // Falls back to the drive model's default revision when the controls' revision is not valid.
  HRESULT TakeRevisionAfterCardOnly();
  // The card added for the links-and-card format takes the card-only format's card values.
  void CarryCardOnlyCard();
  int CommandResult(int tree, int code, int data1, HRESULT* hr);
};
