// A static text control whose colours, font and tool tip can be changed while it is shown (labels of the
// drive page, the port configuration page and the safety diagnostics panel). Subclassed onto a static control
// of a dialog by its owner; its colours reach the drawing through the reflected control-colour message.
#pragma once
#include "kpl/afx.h"

class CHMXStatic : public CStatic {
 public:
  CHMXStatic();
  ~CHMXStatic() override;

  // Each setter answers TRUE.
  BOOL SetTextColor(COLORREF color);
  BOOL GetTextColor(COLORREF* color) const;
  // Replaces the background brush by a solid brush of the colour.
  BOOL SetBkColor(COLORREF color);
  BOOL GetBkColor(COLORREF* color) const;
  BOOL SetTransparent(BOOL transparent);
  BOOL GetTransparent() const { return m_bTransparent; }

  // A new font of `pointSize` points on the window's vertical resolution (10 points at 96 dots per inch is
  // height -13), weight 700 when bold else 0, the default character set, the face name cut to 31 characters.
  BOOL SetTextFont(LONG pointSize, BOOL bold, BOOL italic, LPCWSTR faceName);
  // Each of these changes one value of the current font's description and applies it with SetLogFont.
  BOOL SetFontSize(int pointSize);
  BOOL SetBold(BOOL bold);
  BOOL SetItalic(BOOL italic);
  BOOL SetFontRotation(int degrees);
  BOOL SetFontFaceName(LPCWSTR faceName);
  // The description of the current font (the control's font until one was set here).
  BOOL GetLogFont(LOGFONT* description);
  // Deletes the current font, creates one from the description and makes it the control's font.
  BOOL SetLogFont(LOGFONT* description);

  // Makes sure the tool tip exists, gives it one tool over the whole client area (id 1) the first time, sets
  // its text and activates or deactivates it.
  BOOL SetToolTipText(LPCWSTR text, BOOL activate = TRUE);
  // FALSE while the tool tip has no tool.
  BOOL ActivateToolTip(BOOL activate);

  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  DECLARE_MESSAGE_MAP()

  // Creates the tool tip (parent: this control, active, tips up to 400 pixels wide) when it does not exist.
  void InitToolTip();
  // The pixel height of a point size on this control's screen.
  LONG HeightOfPoints(LONG pointSize);

  CToolTipCtrl m_ToolTip;
  CFont m_Font;
  CBrush m_BkBrush;
  COLORREF m_crTextColor;
  COLORREF m_crBkColor;
  CBrush m_HollowBrush;
  BOOL m_bTransparent;
};
