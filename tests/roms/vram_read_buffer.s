; $2007 reads: each returns what the one before fetched, from a buffer;
; palette reads come at once and fill the buffer with the name-table byte
; beneath; $3000-$3EFF are $2000-$2EFF again.
.define TEST_NAME "vram_read_buffer"
.include "rule_test.inc"

run_test:
    ; Name-table bytes 1, 2, 3, 4 at $2000 and $5C at $2F01, beneath $3F01.
    PPU_ADDRESS $2000
    ldx #1
:   stx PPUDATA
    inx
    cpx #5
    bne :-
    PPU_ADDRESS $2F01
    lda #$5C
    sta PPUDATA
    PPU_ADDRESS $3F01
    lda #$2A
    sta PPUDATA

    ; 1. After the first read, the bytes in order, one each.
    PPU_ADDRESS $2000
    lda PPUDATA         ; what the buffer held
    ldx #0
:   lda PPUDATA
    sta scratch, x
    inx
    cpx #3
    bne :-
    lda scratch
    cmp #1
    bne :+
    lda scratch + 1
    cmp #2
    bne :+
    lda scratch + 2
    cmp #3
    beq :++
:   FAIL 1, "not each byte once, one read late"
:
    ; 2. A palette byte comes at once.
    PPU_ADDRESS $3F01
    lda PPUDATA
    cmp #$2A
    beq :+
    FAIL 2, "a palette read is buffered"
:
    ; 3. It left the name-table byte beneath it in the buffer.
    PPU_ADDRESS $2000
    lda PPUDATA
    cmp #$5C
    beq :+
    FAIL 3, "the buffer lacks the byte beneath the palette"
:
    ; 4. $3005 written is $2005.
    PPU_ADDRESS $3005
    lda #$77
    sta PPUDATA
    PPU_ADDRESS $2005
    lda PPUDATA
    lda PPUDATA
    cmp #$77
    beq :+
    FAIL 4, "$3005 is not $2005"
:   rts
