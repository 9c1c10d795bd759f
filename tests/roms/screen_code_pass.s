; Reports through test_report.inc: the code $01 after the test's name,
; which older test cartridges print for passed.
REPORT = 6
.define SCREEN_NAME "01.basics"
.define SCREEN_RESULT "$01"
.include "test_report.inc"
