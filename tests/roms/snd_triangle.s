; Triangle periods for the pitch test (f = 1789773 / (32 (t + 1))): $020,
; $0FD, $2A0 and $7FF, the linear counter held. One note a second.
HOLD = 60
.include "sound_notes.inc"

.segment "RODATA"
notes:
    .byte $08, $FF, $0A, $20, $0B, $00, $FF
    .byte $0A, $FD, $0B, $00, $FF
    .byte $0A, $A0, $0B, $02, $FF
    .byte $0A, $FF, $0B, $07, $FF
    .byte $FE
