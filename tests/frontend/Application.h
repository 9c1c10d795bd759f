// The one QApplication of a front-end test process, on Qt's offscreen
// platform unless the environment names another.
#pragma once

namespace tp::test {

void EnsureApplication();

}  // namespace tp::test
