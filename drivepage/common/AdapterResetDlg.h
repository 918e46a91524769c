// The modal dialog that resets the drive's communication adapter so that its new datalink enables take effect:
// it orders the reset on its first tick and then, with a progress bar and the wait cursor, waits until the
// drive's communication is back or the longest wait of the profile has passed. IDOK when the drive came back,
// IDCANCEL when it did not (or at once without a parent window). Enter and Esc do not close it.
#pragma once
#include "drivedb/DriveDbCore.h"
#include "kpl/afx.h"

inline constexpr UINT kAdapterResetTemplate = 9006;
inline constexpr int kCtrlAdapterResetProgress = 5800;
inline constexpr UINT_PTR kAdapterResetTimer = 100;
inline constexpr UINT kAdapterResetTickMs = 500;
// The drive is asked for its state only after this much time: before, it may still answer from before the
// reset.
inline constexpr int kAdapterResetSettleMs = 15000;
inline constexpr int kAdapterResetDefaultWaitMs = 60000;

class CAdapterResetDlg : public CDialog {
 public:
  // The server objects are borrowed for the dialog's life. Reads "AdapterResetDlg"/"MaximumWaitResetMS" of the
  // application's profile and writes the value read back.
  CAdapterResetDlg(CWnd* parent, IQXDriveSchemaManager* server, IQXDrivePeerCommunication01* peer,
                   LONG watchedSchemaInstance, LONG resetSchemaInstance);

  BOOL DestroyWindow() override;
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}

  // The longest wait as stored, and the one the dialog uses: never shorter than the settling time and one
  // tick, so that a stored value below it still gives the drive one look.
  int StoredMaximumWaitMs() const { return m_nMaximumWaitMs; }
  int EffectiveMaximumWaitMs() const;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL ResetCommModule();
  BOOL IsActiveCommOK();

  afx_msg void OnTimer(UINT_PTR id);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
  DECLARE_MESSAGE_MAP()

 private:
  void StartTimer();
  void StopTimer();
  void Finish(int result, UINT message);

  CProgressCtrl m_Progress;
  IQXDriveSchemaManager* m_pServer = nullptr;
  IQXDrivePeerCommunication01* m_pPeer = nullptr;
  LONG m_nWatchedSchemaInstance = 0;
  LONG m_nResetSchemaInstance = 0;
  UINT_PTR m_nTimer = 0;
  int m_nElapsedMs = 0;
  HCURSOR m_hSavedCursor = nullptr;
  int m_nMaximumWaitMs = 0;
  BOOL m_bTimedOut = FALSE;
  BOOL m_bResetFailed = FALSE;
  // The reset is ordered once per dialog, however quickly the order returns.
  BOOL m_bResetOrdered = FALSE;
  double m_dPreviousMs = 0.0;
  double m_dCurrentMs = 0.0;
};
