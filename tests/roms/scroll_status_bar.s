; A status bar set by a mid-frame $2006 pair. The playfield, name table 0, is
; solid colour 1. Each NMI sets the scroll to 0, waits until line 113
; and writes $26, $80 to $2006: on the machine the lines below are drawn from
; $2680, name table 1 row 20 from its fine row 2, and go on through row 29
; (solid colour 2) into the table below. Name table 1 is bands of colours 2
; and 3, so each line shows its fine row. The stored-register model ignores
; the pair and shows colour 1 to the bottom.
.include "nes.inc"
INES_HEADER 2, 1, 0, 1          ; vertical mirroring: tables 0 and 1 apart
.include "scroll_picture.inc"

.segment "CODE"
reset:
    START_PICTURE
    FILL_TABLE $2000, playfield_rows, row_patterns
    FILL_TABLE $2400, status_rows, row_patterns
    SHOW_PICTURE $0A            ; background, left column included
:   jmp :-

nmi:
    bit PPUSTATUS
    lda #$80
    sta PPUCTRL
    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    ldy #15                     ; 15 x 1028 cycles (a taken branch costs 2 here)
    ldx #0
@wait:
    dex
    bne @wait
    dey
    bne @wait
    lda #$26
    sta PPUADDR
    lda #$80
    sta PPUADDR
    rti

irq:
    rti

.segment "RODATA"
; Offsets into row_patterns: 0 solid colour 1, 32 bands, 64 solid colour 2.
playfield_rows:
    .res 30, 0
status_rows:
    .res 29, 32
    .byte 64
row_patterns:
    .res 32, 1
    .res 32, 4
    .res 32, 2

.segment "VECTORS"
    .word nmi, reset, irq
