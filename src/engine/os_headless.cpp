/*
 * Builds the recording-only link service and hands the caller sole ownership.
 */
#include "engine/os_headless.h"

#include "engine/services.h"

namespace rt {

std::unique_ptr<Os> MakeHeadlessOs() { return std::make_unique<HeadlessOs>(); }

}  // namespace rt
