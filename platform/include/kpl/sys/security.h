// Security descriptors, as far as callers build them to pass in SECURITY_ATTRIBUTES. Access control is not
// modelled: objects are the user's own whatever descriptor they are given.
#pragma once
#include "kpl/base/types.h"

#define SECURITY_DESCRIPTOR_REVISION 1
#define SECURITY_DESCRIPTOR_MIN_LENGTH 40

typedef struct _SECURITY_DESCRIPTOR {
  BYTE Revision;
  BYTE Reserved[7];
  BOOL DaclPresent;
  BOOL DaclDefaulted;
  LPVOID Dacl;
  BYTE Spare[16];
} SECURITY_DESCRIPTOR, *PSECURITY_DESCRIPTOR_RECORD;
typedef LPVOID PSECURITY_DESCRIPTOR;
typedef struct _ACL ACL, *PACL;

extern "C" {
// FALSE with ERROR_INVALID_PARAMETER for a null descriptor or another revision.
KPL_API BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision);
// Records the access list in the descriptor; FALSE with ERROR_INVALID_PARAMETER for a null descriptor or
// one not initialised.
KPL_API BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL daclPresent, PACL dacl, BOOL daclDefaulted);
}
