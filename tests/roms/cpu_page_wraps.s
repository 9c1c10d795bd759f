; Addresses as the console's CPU forms them: a (zp,X) or (zp),Y pointer at
; $FF takes its high byte from $00, JMP ($xxFF) takes its high byte from
; $xx00, and an indexed address past $FFFF wraps to the zero page.
.define TEST_NAME "cpu_page_wraps"
.include "rule_test.inc"

JUMP_TABLE = $0300      ; JMP ($03FF): low byte at $03FF, high at $0300
RIGHT_CODE = $0500      ; where it must go: JMP back to the test
WRONG_CODE = $0600

run_test:
    ; The pointer at $FF: $34 there, $05 at $00 (the console) or $06 at
    ; $0100 (no wrap); $0534 and $0634 tell the two apart.
    lda #$34
    sta $FF
    lda #$05
    sta $00
    lda #$06
    sta $0100
    lda #$A5
    sta $0534
    lda #$5A
    sta $0634

    ; 1. (zp,X) with the pointer at $FF.
    ldx #0
    lda ($FF, x)
    cmp #$A5
    beq :+
    FAIL 1, "(zp,X) at $FF took its high byte from $0100"
:
    ; 2. (zp),Y with the pointer at $FF.
    ldy #0
    lda ($FF), y
    cmp #$A5
    beq :+
    FAIL 2, "(zp),Y at $FF took its high byte from $0100"
:
    ; 3. JMP ($03FF): code at $0500 and $0600 jumps back to right or wrong.
    lda #$4C            ; JMP abs
    sta RIGHT_CODE
    sta WRONG_CODE
    lda #<jumped_right
    sta RIGHT_CODE + 1
    lda #>jumped_right
    sta RIGHT_CODE + 2
    lda #<jumped_wrong
    sta WRONG_CODE + 1
    lda #>jumped_wrong
    sta WRONG_CODE + 2
    lda #$00
    sta JUMP_TABLE + $FF
    lda #>RIGHT_CODE
    sta JUMP_TABLE
    lda #>WRONG_CODE
    sta JUMP_TABLE + $100
    .byte $6C, <(JUMP_TABLE + $FF), >(JUMP_TABLE + $FF)  ; JMP ($03FF), which ca65 warns of
jumped_wrong:
    FAIL 3, "JMP ($03FF) took its high byte from $0400"
jumped_right:
    ; 4. LDA $FFFF,X with X = 2 reads $0001.
    lda #$77
    sta $01
    ldx #2
    lda $FFFF, x
    cmp #$77
    beq :+
    FAIL 4, "LDA $FFFF,X did not wrap to $0001"
:
    rts
