#include "platform/standard_output.h"

namespace quorvane {

// POSIX streams never change the bytes.
void SetStandardOutputBinary() {}

}  // namespace quorvane
