// The item data of every drive tree item (drive page, file import, comparison dialogs): which device, port,
// file, group and diagnostic item the item stands for. The tree's owner makes one per item, stores it as the
// item's parameter value and deletes them with the tree.
#pragma once
#include "kpl/afx.h"

class CDriveTreeItemDescriptor {
 public:
  CDriveTreeItemDescriptor() = default;
  virtual ~CDriveTreeItemDescriptor() = default;

  int GetSchemaInstance() const { return m_nSchemaInstance; }
  CDriveTreeItemDescriptor& SetSchemaInstance(int value) { m_nSchemaInstance = value; return *this; }
  int GetPort() const { return m_nPort; }
  CDriveTreeItemDescriptor& SetPort(int value) { m_nPort = value; return *this; }
  int GetFile() const { return m_nFile; }
  CDriveTreeItemDescriptor& SetFile(int value) { m_nFile = value; return *this; }
  int GetGroup() const { return m_nGroup; }
  CDriveTreeItemDescriptor& SetGroup(int value) { m_nGroup = value; return *this; }
  int GetDiagItem() const { return m_nDiagItem; }
  CDriveTreeItemDescriptor& SetDiagItem(int value) { m_nDiagItem = value; return *this; }
  HTREEITEM GetItemHandle() const { return m_hItem; }
  CDriveTreeItemDescriptor& SetItemHandle(HTREEITEM item) { m_hItem = item; return *this; }
  int GetItemData() const { return m_nItemData; }
  CDriveTreeItemDescriptor& SetItemData(int value) { m_nItemData = value; return *this; }

 protected:
  int m_nSchemaInstance = -1;  // drive database schema instance of the device the item shows
  int m_nPort = -1;            // port number of that device
  int m_nFile = -1;            // file index of the item
  int m_nGroup = -1;           // group index
  int m_nDiagItem = -1;        // diagnostic item index
  HTREEITEM m_hItem = nullptr; // the item carrying this record
  int m_nItemData = 0;         // a further value of the tree's owner
};
