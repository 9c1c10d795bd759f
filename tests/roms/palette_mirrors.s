; Palette memory: $3F10, $3F14, $3F18 and $3F1C are $3F00, $3F04, $3F08
; and $3F0C, written either way; $3F20-$3FFF repeat the 32 bytes.
.define TEST_NAME "palette_mirrors"
.include "rule_test.inc"

; The palette byte at $3F00 + X into A (palette reads come at once).
read_palette:
    bit PPUSTATUS
    lda #$3F
    sta PPUADDR
    stx PPUADDR
    lda PPUDATA
    rts

; A into the palette byte at $3F00 + X.
write_palette:
    bit PPUSTATUS
    ldy #$3F
    sty PPUADDR
    stx PPUADDR
    sta PPUDATA
    rts

run_test:
    ; 1. A write to $3F10 shows at $3F00, and so for each pair.
    ldx #$10
mirror_pair:
    stx scratch         ; the upper entry
    txa
    eor #$30            ; $20, $24, $28, $2C: a colour for each pair
    sta scratch + 1
    jsr write_palette
    lda scratch
    and #$0F
    tax
    jsr read_palette
    cmp scratch + 1
    beq :+
    FAIL 1, "$3F10 written, $3F00 unchanged"
:   lda scratch
    clc
    adc #4
    tax
    cpx #$20
    bcc mirror_pair

    ; 2. The other way: $3F04 written, $3F14 reads it.
    lda #$11
    ldx #$04
    jsr write_palette
    ldx #$14
    jsr read_palette
    cmp #$11
    beq :+
    FAIL 2, "$3F04 written, $3F14 unchanged"
:
    ; 3. $3F01 and $3F11 are bytes of their own.
    lda #$05
    ldx #$01
    jsr write_palette
    lda #$06
    ldx #$11
    jsr write_palette
    ldx #$01
    jsr read_palette
    cmp #$05
    beq :+
    FAIL 3, "$3F11 written over $3F01"
:
    ; 4. $3FE3 is $3F03.
    lda #$07
    ldx #$03
    jsr write_palette
    ldx #$E3
    jsr read_palette
    cmp #$07
    beq :+
    FAIL 4, "$3FE3 is not $3F03"
:
    rts
