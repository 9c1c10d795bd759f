; Counts NMIs in $00; after each NMI the main loop reads the status register
; once and counts in $01 the reads that found vertical blank set.
.include "nes.inc"
INES_HEADER 2, 1, 0, 0

.segment "ZEROPAGE"
nmis:    .res 1
blanks:  .res 1

.segment "CODE"
reset:
    RESET_CPU
    lda #0
    sta nmis
    sta blanks
    lda #$80
    sta PPUCTRL         ; NMI on
main:
    lda nmis
wait_nmi:
    cmp nmis
    beq wait_nmi
    bit PPUSTATUS
    bpl main
    inc blanks
    jmp main

nmi:
    inc nmis
    rti

irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq
