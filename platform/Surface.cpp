/*
 * Remembers the current surface, null until set, without ever deleting it.
 */
#include "platform/Surface.h"

namespace tp {

namespace {
Surface* currentSurface = nullptr;
}  // namespace

void SetSurface(Surface* surface) { currentSurface = surface; }
Surface* CurrentSurface() { return currentSurface; }

}  // namespace tp
