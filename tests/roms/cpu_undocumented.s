; The console CPU's stable undocumented instructions: the multi-byte NOPs
; with their lengths, and LAX, SAX, DCP, ISC, SLO, RLA, SRE, RRA, ANC, ALR,
; ARR, AXS and SBC $EB with their results and flags.
.define TEST_NAME "cpu_undocumented"
.include "rule_test.inc"
.setcpu "6502X"

; A = value, else the check fails.
.macro EXPECT_A value, number, text
    cmp #value
    beq :+
    FAIL number, text
:
.endmacro

; The flags of mask in P are value, else the check fails; A is lost.
.macro EXPECT_FLAGS mask, value, number, text
    php
    pla
    and #mask
    cmp #value
    beq :+
    FAIL number, text
:
.endmacro

FLAG_C = $01
FLAG_Z = $02
FLAG_V = $40
FLAG_N = $80

run_test:
    ; 1. NOPs with an operand skip it: INX bytes as operands never run.
    ldx #0
    .byte $04, $E8              ; NOP zp
    .byte $14, $E8              ; NOP zp,X
    .byte $0C, $E8, $E8         ; NOP abs
    .byte $1C, $E8, $E8         ; NOP abs,X
    .byte $E2, $E8              ; NOP #
    cpx #0
    beq :+
    FAIL 1, "a NOP with an operand ran it as an opcode"
:
    ; 2. LAX: A and X loaded.
    lda #$5A
    sta $10
    lda #0
    ldx #0
    lax $10
    EXPECT_A $5A, 2, "LAX left A"
    txa
    EXPECT_A $5A, 3, "LAX left X"

    ; 4. SAX stores A AND X.
    lda #$F0
    ldx #$3C
    sax $11
    lda $11
    EXPECT_A $30, 4, "SAX stored something else"

    ; 5. DCP: decrement, then compare with A.
    lda #$41
    sta $12
    lda #$40
    dcp $12
    EXPECT_FLAGS FLAG_C | FLAG_Z, FLAG_C | FLAG_Z, 5, "DCP compared wrong"
    lda $12
    EXPECT_A $40, 6, "DCP stored something else"

    ; 7. ISC: increment, then subtract from A.
    lda #$0F
    sta $13
    lda #$20
    sec
    isc $13
    EXPECT_A $10, 7, "ISC subtracted wrong"

    ; 8. SLO: shift left, then OR into A.
    lda #$81
    sta $14
    lda #$01
    slo $14
    EXPECT_A $03, 8, "SLO gave A wrong"
    EXPECT_FLAGS FLAG_C, FLAG_C, 9, "SLO lost the carry"

    ; 10. RLA: rotate left, then AND into A.
    lda #$81
    sta $15
    sec
    lda #$FF
    rla $15
    EXPECT_A $03, 10, "RLA gave A wrong"

    ; 11. SRE: shift right, then EOR into A.
    lda #$81
    sta $16
    lda #$FF
    sre $16
    EXPECT_A $BF, 11, "SRE gave A wrong"

    ; 12. RRA: rotate right, then add to A with the carry it moved out.
    lda #$02
    sta $17
    sec
    lda #$10
    rra $17
    EXPECT_A $91, 12, "RRA gave A wrong"

    ; 13. ANC: AND, then C from bit 7.
    lda #$FF
    clc
    anc #$80
    EXPECT_FLAGS FLAG_C | FLAG_N, FLAG_C | FLAG_N, 13, "ANC set C or N wrong"

    ; 14. ALR: AND, then shift right.
    lda #$FF
    alr #$03
    EXPECT_A $01, 14, "ALR gave A wrong"

    ; 15. ARR: AND, then rotate right; C from bit 6, V from bits 6 and 5.
    lda #$C0
    sec
    arr #$FF
    EXPECT_A $E0, 15, "ARR gave A wrong"
    EXPECT_FLAGS FLAG_C | FLAG_V, FLAG_C, 16, "ARR set C or V wrong"

    ; 17. AXS: X = (A AND X) - operand, C as a compare.
    lda #$F0
    ldx #$3F
    axs #$01
    txa
    EXPECT_A $2F, 17, "AXS gave X wrong"

    ; 18. $EB is SBC #.
    lda #$10
    sec
    .byte $EB, $01
    EXPECT_A $0F, 18, "$EB did not subtract"
    rts
