; $2008-$3FFF repeat the eight PPU registers.
.define TEST_NAME "register_mirrors"
.include "rule_test.inc"

run_test:
    ; 1. $3FFE and $3FFF are $2006 and $2007: a byte written through them
    ; reads back through $2006 and $2007.
    bit $3FFA
    lda #$21
    sta $3FFE
    lda #$23
    sta $3FFE
    lda #$9D
    sta $3FFF
    PPU_ADDRESS $2123
    lda PPUDATA
    lda PPUDATA
    cmp #$9D
    beq :+
    FAIL 1, "a write through $3FFF missed"
:
    ; 2. $200A is $2002: vertical blank shows there.
:   bit $200A
    bpl :-
    ; 3. and its read cleared the flag.
    bit PPUSTATUS
    bpl :+
    FAIL 3, "a read of $200A left vertical blank"
:   rts
