; The $2002 flags over a frame: vertical blank rises once, with the NMI,
; and stays until a read or the line before the picture; the sprite-0 flag
; stays from its hit through vertical blank, whatever reads $2002, until
; that line too.
.define TEST_NAME "status_flags"
.include "rule_test.inc"

run_test:
    ; 1. The flag shows in vertical blank (wait_vblank returns on it).
    jsr wait_vblank

    ; 2. The read cleared it for the rest of the blank.
    ldx #3
    jsr delay_lines
    bit PPUSTATUS
    bpl :+
    FAIL 2, "vblank set again after a read, in the same blank"
:
    ; 3. It rises with the NMI, not a line before.
    lda #$80
    sta PPUCTRL
    lda nmis
    sta scratch
    jsr wait_vblank
    lda #0
    sta PPUCTRL
    lda nmis
    cmp scratch
    bne :+
    FAIL 3, "vblank before the NMI"
:
    ; A sprite-0 hit on line 101: sprite 0 over a solid background.
    lda #1
    jsr fill_table
    jsr hide_sprites
    lda #100
    sta SPRITES
    lda #50
    sta SPRITES + 3
    jsr copy_sprites
    PPU_ADDRESS $3F00
    lda #$0F
    sta PPUDATA
    lda #$16
    sta PPUDATA
    jsr rendering_from_top
    lda #$1E            ; background and sprites, the left columns too
    sta PPUMASK
    jsr wait_vblank
    jsr wait_vblank     ; a whole frame drawn

    ; 4. The hit of the frame before shows in vertical blank, after the
    ; reads that waited for it.
    bit PPUSTATUS
    bvs :+
    FAIL 4, "sprite 0 gone in vertical blank"
:
    ; 5. It stays until the line before the picture: gone on line 8.
    ldx #30
    jsr delay_lines
    bit PPUSTATUS
    bvc :+
    FAIL 5, "sprite 0 still set at the top of the next frame"
:
    ; 6. So does vertical blank, unread since it rose: from line 8, through
    ; the next blank, to line 20 of the frame after it.
    ldx #0
    jsr delay_lines
    ldx #20
    jsr delay_lines
    bit PPUSTATUS
    bpl :+
    FAIL 6, "vblank still set in the next frame's picture"
:
    lda #0
    sta PPUMASK
    rts
