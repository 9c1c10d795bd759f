; Colours per line: every frame the backdrop is black from the top and
; turns red about halfway down, written to $3F00 while the picture is drawn
; with rendering off. The console shows the red from the line after the
; write, and never the blue written once to $3F10 at the start: $3F10 is
; $3F00. The test itself checks nothing and reports passed after a few
; frames.
.define TEST_NAME "palette_lines"
.include "rule_test.inc"

run_test:
    PPU_ADDRESS $3F10
    lda #$21
    sta PPUDATA
    lda #$80
    sta PPUCTRL         ; the NMI counts frames
    lda #4
    sta scratch + 3     ; frames
frame:
    jsr wait_nmi
    PPU_ADDRESS $3F00
    lda #$0F
    sta PPUDATA
    PPU_ADDRESS $0000
    ldx #140            ; the rest of vertical blank, then about 118 lines
    jsr delay_lines
    PPU_ADDRESS $3F00
    lda #$16
    sta PPUDATA
    PPU_ADDRESS $0000
    dec scratch + 3
    bne frame
    rts
