; The sample channel for the rate test: a looping sample of $33 bytes (two
; bits up, two down: a square of four bits' period) at rates 0, 8 and 15
; (428, 190 and 54 cycles a bit), a second each; then two seconds of direct
; loads through $4011, $00 and $7F in turn every frame.
HOLD = 60
AFTER_NOTES = direct_loads
.include "sound_notes.inc"

.segment "RODATA"
notes:
    .byte $11, $40, $10, $40, $12, $00, $13, $04, $15, $1F, $FF
    .byte $10, $48, $FF
    .byte $10, $4F, $FF
    .byte $15, $0F, $FE

.segment "CODE"
direct_loads:
    ldx #120
toggle:
    txa
    and #1
    beq low
    lda #$7F
low:
    sta $4011
    jsr wait_frame
    dex
    bne toggle
    rts

.segment "SAMPLES"
    .res 65, $33
