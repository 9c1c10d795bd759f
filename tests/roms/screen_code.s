; Reports through test_report.inc: a code after the test's name, as older
; test cartridges print it ($01 would mean passed).
REPORT = 6
.define SCREEN_NAME "04.sprite_timing"
.define SCREEN_RESULT "$03"
.include "test_report.inc"
