; Two $4011 writes a few dozen cycles apart, within one scanline: a pulse of
; the sample channel's level as wide as the cycles between them. For two
; seconds each frame's NMI plays one: 25 cycles wide in the first second,
; 57 in the second. Registers that took effect at the end of the line
; would make both nothing.
.include "nes.inc"
INES_HEADER 2, 1, 0, 0

.segment "ZEROPAGE"
nmis:   .res 1
delay:  .res 1

.segment "CODE"
reset:
    RESET_CPU
    lda #0
    sta PPUMASK
    sta nmis
    sta delay
    lda #$40
    sta $4017
    lda #$80
    sta PPUCTRL
    lda #4
    jsr hold_second
    lda #12
    jsr hold_second
    lda #0
    sta delay
forever:
    jmp forever

; The delay in A for 60 frames.
hold_second:
    sta delay
    lda nmis
    clc
    adc #60
wait:
    cmp nmis
    bne wait
    rts

nmi:
    pha
    txa
    pha
    ldx delay
    beq done
    lda #$7F
    sta $4011               ; 4 + 3 + 4 cycles a loop + 2 + 4 to the next write
pulse:
    dex
    bne pulse
    lda #$00
    sta $4011
done:
    inc nmis
    pla
    tax
    pla
irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq
