; Reports through test_report.inc: SCREEN_FAIL.
REPORT = 5
.include "test_report.inc"
