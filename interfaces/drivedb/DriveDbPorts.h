// The drive database server's port validation, rating table and device comparison objects. Methods stand in
// slot order. Port validation texts are XML (element names read without regard to case).
#pragma once
#include "drivedb/DriveDbIds.h"

struct IQXPortValidation;
struct IQXRatingTable;
struct IQXDriveCompare;
KPL_DECLARE_UUID(IQXPortValidation, KPL_QX_IID_IQXPortValidation);
KPL_DECLARE_UUID(IQXRatingTable, KPL_QX_IID_IQXRatingTable);
KPL_DECLARE_UUID(IQXDriveCompare, KPL_QX_IID_IQXDriveCompare);

struct IQXPortValidation : IUnknown {
  // The places a device at `port` may take: list XML, one DisplacedPort record per place.
  STDMETHOD(GetLocationRestriction)(LONG si, BSTR key, LONG port, LONG one, BSTR* xml) PURE;
  STDMETHOD(GetAvailablePortsForNewDevice)(LONG hostSi, BSTR key, BSTR deviceList, LONG one, BSTR* xml) PURE;
  // port -1 = any, deviceList "" = any device.
  STDMETHOD(CanAddNewDevice)(LONG hostSi, BSTR key, LONG port, BSTR deviceList, LONG one, LONG* canAdd) PURE;
  STDMETHOD(SetLCID)(LONG lcid) PURE;
  // mode 2: no UI, the given device; 0: the user chooses. *addedXml "" = nothing added.
  STDMETHOD(AddNewDevice)(LONG hostSi, BSTR key, LONG port, BSTR customDescription, BSTR deviceList, LONG option,
                          LONG one, LONG mode, BSTR* addedXml) PURE;
  // Removes the port's device (and applies the displacements) when it answers a description; "" = nothing.
  STDMETHOD(DeleteDeviceFromPort)(LONG hostSi, BSTR key, LONG port, LONG hwnd, BSTR* xml) PURE;
  // The port changes the server made or requires; "" = none.
  STDMETHOD(GetPortChangeDescription)(LONG hostSi, BSTR key, LONG hwnd, BSTR* xml) PURE;
  // *valid 0 when the device at the port no longer suits the host.
  STDMETHOD(IsPortValidForHost)(LONG hostSi, LONG port, LONG* valid) PURE;
  // The device chosen for a multi-drive slot; "" = cancelled.
  STDMETHOD(GetNewDevice_2)(BSTR deviceList, LONG hwnd, LONG reserved1, LONG reserved2, BSTR* resultXml) PURE;
  STDMETHOD(VerifyWantToDisplace_2)(BSTR displacementXml, LONG hwnd, LONG one, LONG* agreed) PURE;
  STDMETHOD(CheckPortMove)(BSTR placeXml, LONG hwnd, LONG* accepted) PURE;
  STDMETHOD(ApplyPortMove)(LONG si, BSTR placeXml) PURE;
};

// Lists are ';'-terminated texts; `voltage` and the joined duty modes are texts as the lists give them.
struct IQXRatingTable : IUnknown {
  // Records "count;voltage;duty1;...;duty(count-1);" in the instance's language.
  STDMETHOD(GetRatingCodeList)(LONG si, BSTR* list) PURE;
  STDMETHOD(GetSpecialOptionsListV2)(LONG si, LONG language, BSTR voltage, BSTR dutyModes, BSTR* list) PURE;
  STDMETHOD(GetDutyModeNames)(LONG si, LONG language, BSTR* names, BSTR* variantNames) PURE;
  STDMETHOD(HasDutyModeVariants)(LONG si, LONG language, BSTR voltage, BSTR dutyModes, BSTR specialOption,
                                 LONG* hasVariants) PURE;
  // selection = duty index x 2 (+ variant).
  STDMETHOD(GetRatingCodeFromSelections)(LONG si, LONG language, BSTR voltage, BSTR dutyModes,
                                         BSTR specialOption, LONG hasVariants, LONG selection, LONG* ratingCode,
                                         LONG* ratingOptions) PURE;
  STDMETHOD(GetRatingTexts)(LONG si, LONG language, LONG ratingCode, LONG ratingOptions, BSTR* ratingText,
                            BSTR* catalogText, BSTR* descriptiveText) PURE;
};

struct IQXDriveCompare : IUnknown {
  // *differs 0 when the two instances have no differences (options 0x21000, reserved 0).
  STDMETHOD(CompareDevices)(LONG siA, LONG siB, LONG one1, LONG one2, LONG hwnd, LONG options, LONG reserved,
                            LONG* differs) PURE;
  // Modal report of two instances; *result 0 when no differences remain.
  STDMETHOD(ShowCompareReport)(LONG projectSi, LONG otherSi, LONG one1, LONG one2, LONG hwnd, BSTR title1,
                               BSTR title2, BSTR caption, BSTR source, LONG options, LONG* result) PURE;
  // Modal report of two lists of instances (";%d..." texts).
  STDMETHOD(ShowCompareReportList)(BSTR offlineList, BSTR onlineList, LONG firstOfflineSi, LONG one, LONG hwnd,
                                   BSTR title1, BSTR title2, BSTR moduleName, BSTR drivePath, LONG options) PURE;
};

inline constexpr IID IID_IQXPortValidation = KPL_UUIDOF(IQXPortValidation);
inline constexpr IID IID_IQXRatingTable = KPL_UUIDOF(IQXRatingTable);
inline constexpr IID IID_IQXDriveCompare = KPL_UUIDOF(IQXDriveCompare);
