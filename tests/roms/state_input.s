; Folds the joypad into RAM and palette memory once per frame, so every
; frame's picture hash and RAM depend on the input of all frames before.
.include "nes.inc"

INES_HEADER 2, 1, 0, 0

.segment "ZEROPAGE"
buttons: .res 1
sum:     .res 1
frames:  .res 1

.segment "CODE"
reset:
    RESET_CPU
    lda #0
    sta PPUMASK
    sta sum
    sta frames
    lda #$1E
    sta PPUMASK
    lda #$80
    sta PPUCTRL
idle:
    jmp idle

nmi:
    pha
    txa
    pha
    lda #1
    sta JOYPAD1
    lda #0
    sta JOYPAD1
    ldx #8
@read:
    lda JOYPAD1
    lsr a
    rol buttons
    dex
    bne @read
    ; sum = 3 * sum + buttons
    lda sum
    asl a
    clc
    adc sum
    clc
    adc buttons
    sta sum
    inc frames
    PPU_ADDRESS $3F00
    lda buttons
    and #$3F
    sta PPUDATA
    lda sum
    and #$3F
    sta PPUDATA
    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    pla
    tax
    pla
irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq
