; Reports through test_report.inc: "Error" and a number.
REPORT = 6
.define SCREEN_NAME "branch_timing"
.define SCREEN_RESULT "Error 2"
.include "test_report.inc"
