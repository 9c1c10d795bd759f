; Pulse periods for the pitch test (f = 1789773 / (16 (t + 1))): pulse 1 at
; $008, $054, $0FD, $1AB, $3F9 and $7FF, then pulse 2 at $0FD and $2A0; each
; at volume 15, halted, and with the sweep set to negate so that no period
; is muted by its target. One note a second.
HOLD = 60
.include "sound_notes.inc"

.segment "RODATA"
notes:
    .byte $00, $BF, $01, $08, $02, $08, $03, $00, $FF
    .byte $02, $54, $03, $00, $FF
    .byte $02, $FD, $03, $00, $FF
    .byte $02, $AB, $03, $01, $FF
    .byte $02, $F9, $03, $03, $FF
    .byte $02, $FF, $03, $07, $FF
    .byte $00, $B0, $04, $BF, $05, $08, $06, $FD, $07, $00, $FF
    .byte $06, $A0, $07, $02, $FF
    .byte $FE
