; Reports through test_report.inc: REPORT_RESET.
REPORT = 3
.include "test_report.inc"
