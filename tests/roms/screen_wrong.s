; Reports through test_report.inc: a sentence ending in "WRONG".
REPORT = 6
.define SCREEN_NAME "cpu_timing"
.define SCREEN_RESULT "Timing is WRONG"
.include "test_report.inc"
