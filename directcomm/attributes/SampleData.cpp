#include "attributes/SampleData.h"

bool oa_NoSampleData(BYTE*, size_t, BYTE*, size_t, WORD) { return false; }
