; The sprite-overflow flag: a ninth sprite in range of a line sets it, as
; the console's evaluation finds it; it stays through vertical blank,
; whatever reads $2002, and goes on the line before the picture. Past the
; eighth sprite found the console compares the wrong bytes: with sprite 8
; out of range it takes sprite 9's tile number for a Y.
.define TEST_NAME "sprite_overflow"
.include "rule_test.inc"

; Sprites 0 .. X - 1 at Y = 100, the rest hidden.
line_of_sprites:
    stx scratch
    jsr hide_sprites
    ldx #0
:   lda #100
    sta SPRITES, x
    lda #0
    sta SPRITES + 1, x  ; tile 0, blank: no sprite-0 hit
    inx
    inx
    inx
    inx
    dec scratch
    bne :-
    rts

; A whole frame with the sprite page, rendering on; returns in vertical
; blank after it.
show_frame:
    jsr wait_vblank
    jsr copy_sprites
    jsr rendering_from_top
    lda #$18
    sta PPUMASK
    jsr wait_vblank
    jsr wait_vblank
    lda #0
    sta PPUMASK
    rts

run_test:
    lda #0
    jsr fill_table

    ; 1. Nine sprites on a line.
    ldx #9
    jsr line_of_sprites
    jsr show_frame
    lda PPUSTATUS
    and #$20
    bne :+
    FAIL 1, "nine sprites on a line, no overflow"
:
    ; 2. A read leaves it.
    lda PPUSTATUS
    and #$20
    bne :+
    FAIL 2, "a read cleared the overflow flag"
:
    ; 3. Eight sprites: no overflow (the flag went on the line before the
    ; picture).
    ldx #8
    jsr line_of_sprites
    jsr show_frame
    lda PPUSTATUS
    and #$20
    beq :+
    FAIL 3, "eight sprites on a line, overflow"
:
    ; 4. Eight, and sprite 9's tile number 100 taken for a Y.
    lda #100
    sta SPRITES + 9 * 4 + 1
    jsr show_frame
    lda PPUSTATUS
    and #$20
    bne :+
    FAIL 4, "sprite 9's tile number not taken for a Y"
:   rts
