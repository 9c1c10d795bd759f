; Noise for the rate test: the short mode at periods 4, 8 and 10 (64, 202
; and 380 cycles), which repeats every 93 of its steps, then the long mode
; at period 4; volume 15, halted. One setting a second.
HOLD = 60
.include "sound_notes.inc"

.segment "RODATA"
notes:
    .byte $0C, $3F, $0E, $84, $0F, $00, $FF
    .byte $0E, $88, $FF
    .byte $0E, $8A, $FF
    .byte $0E, $04, $FF
    .byte $FE
