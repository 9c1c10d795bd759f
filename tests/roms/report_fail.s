; Reports through test_report.inc: REPORT_FAIL.
REPORT = 2
.include "test_report.inc"
