#pragma once

namespace quorvane {

// Standard output passes bytes as they are: Windows adds no "\r" before each "\n" then.
void SetStandardOutputBinary();

}  // namespace quorvane
