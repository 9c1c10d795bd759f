; $2004 reads leave the sprite-memory address where it is, and the
; attribute byte has no bits 2-4.
.define TEST_NAME "oam_read"
.include "rule_test.inc"

run_test:
    lda #0
    sta OAMADDR
    lda #$31
    sta OAMDATA
    lda #$32
    sta OAMDATA
    lda #$FF
    sta OAMDATA

    ; 1. Two reads at address 0 both give its byte.
    lda #0
    sta OAMADDR
    lda OAMDATA
    lda OAMDATA
    cmp #$31
    beq :+
    FAIL 1, "a read moved the address on"
:
    ; 2. A write after the reads goes to the same address.
    lda #$44
    sta OAMDATA
    lda #1
    sta OAMADDR
    lda OAMDATA
    cmp #$32
    beq :+
    FAIL 2, "the write after a read missed address 1"
:
    ; 3. The attribute byte $FF reads $E3.
    lda #2
    sta OAMADDR
    lda OAMDATA
    cmp #$E3
    beq :+
    FAIL 3, "attribute bits 2-4 read back"
:   rts
