#include "sound/pAPUMidi.h"

namespace tp {

void BuildSoundTables() {}
void UpdateSound() {}
void SilenceAll() {}

}  // namespace tp
