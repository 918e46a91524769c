// The readable form of an encoded path text, which the drive file import dialog and the comparisons show.
#pragma once
#include "kpl/afx.h"

// "!!CIPPATH!!!" or "!!!CIPPATH!!!", a root text, "!", then the route's CIP port segments as hexadecimal
// bytes of three characters each: TRUE with the root followed by each hop ("\Backplane\<slot>",
// "\A\<address>" for port 2, ...; a first backplane hop shows as "\<slot>"). FALSE with `readable` empty
// for a wrong prefix, a segment that is no port segment, port 15, a byte list that ends inside a segment or
// a byte that does not start with a hexadecimal digit.
BOOL DecodeCipPathText(CString encoded, CString& readable);
