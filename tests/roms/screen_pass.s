; Reports through test_report.inc: SCREEN_PASS.
REPORT = 4
.include "test_report.inc"
