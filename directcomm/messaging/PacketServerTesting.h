// Test seams of the packet server: refusing a buffer allocation, and the signed share text.
#pragma once
#include <string>

#include "kpl/base/types.h"

// The n-th request buffer allocation from now (1 the next) is refused; 0 refuses none.
void FailNthRequestBufferAllocationForTest(int nth);
