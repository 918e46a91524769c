// A status picture: a static control that shows one of three bitmaps, found by a status code (100 to 102) in
// the installation's fixed folder under the names of strings 8017 to 8019, drawn unscaled at its top left.
// Nothing creates it yet: it is ready for a window that shows a status picture.
#pragma once
#include "kpl/afx.h"

class CToolbarImageCtrl : public CStatic {
 public:
  CToolbarImageCtrl() = default;
  ~CToolbarImageCtrl() override;

  // 1 when the picture of the code was loaded (and a repaint asked for); 0 for another code (the picture shown
  // stays) or a picture that does not load (traced).
  int LoadStatusImage(int code);
  // The fixed folder of the status pictures, ending in a backslash; always 1.
  int GetImagesPath(CString* folder);

 protected:
  afx_msg void OnPaint();
  afx_msg void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  CImage m_image;
  CString m_strImagesPath;
};
