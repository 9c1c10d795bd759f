; Reports through test_report.inc: REPORT_PASS.
REPORT = 1
.include "test_report.inc"
