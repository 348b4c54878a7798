#pragma once

#include <string>

#include "core/runfiles/TemporaryRegistry.h"

namespace Veskor::Utility {

// Internal to core/runfiles: what the registry's own calls need of the commit group
// (TemporaryFilesLock.cpp). The caller holds the registry's lock.

// Puts back what stood at each target before, newest first; returns whether anything had
// changed. A target where that fails is listed in notPutBack (room for it was made with the
// move), and an older file left aside is forgotten, so that nothing ever removes it.
bool TakeBackMoves(TemporaryRegistry& registry) noexcept;

// MoveTemporaryFile under a TemporaryFilesLock: what stands at `target` is kept aside first (unless
// PrepareBackups did), so that the rename can be taken back.
bool MoveInGroup(TemporaryRegistry& registry, const std::string& name, const std::string& target);

}  // namespace Veskor::Utility
