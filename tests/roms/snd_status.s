; $4015 reads with "Console sound": the four length counters, the sample
; channel's bytes left and its interrupt flag (cleared by writing $4015 or
; by clearing the interrupt bit of $4010, not by reading).
.include "nes.inc"
INES_HEADER 2, 1, 0, 0
.include "sound_report.inc"

.macro EXPECT_STATUS mask, value, code, text
    .local ok
    lda APUSTATUS
    and #mask
    cmp #value
    beq ok
    REPORT_FAIL code, text
ok:
.endmacro

.segment "CODE"
reset:
    RESET_CPU
    lda #0
    sta PPUMASK
    sta nmis
    lda #$80
    sta PPUCTRL
    jsr report_begin
    lda #$40
    sta APU_FRAME

    EXPECT_STATUS $DF, $00, 2, "$4015 not 0 at the start"
    lda #$1F
    sta APUSTATUS
    lda #$08                ; length index 1: 254
    sta $4003
    sta $4007
    sta $400B
    sta $400F
    EXPECT_STATUS $0F, $0F, 3, "the length counters do not show in bits 0-3"
    lda #$0D
    sta APUSTATUS
    EXPECT_STATUS $0F, $0D, 4, "disabling pulse 2 did not clear bit 1"

    ; 17 bytes at the fastest rate, with its interrupt (not taken: I is set).
    lda #$8F
    sta $4010
    lda #0
    sta $4012
    lda #1
    sta $4013
    lda #$1D
    sta APUSTATUS
    EXPECT_STATUS $90, $10, 5, "bit 4 not set while the sample plays"
    jsr wait_frame
    jsr wait_frame
    EXPECT_STATUS $90, $80, 6, "after the sample: bit 4 should be clear and bit 7 set"
    EXPECT_STATUS $80, $80, 7, "reading $4015 cleared the sample interrupt"
    lda #$0D
    sta APUSTATUS
    EXPECT_STATUS $80, $00, 8, "writing $4015 did not clear the sample interrupt"

    lda #$1D
    sta APUSTATUS
    jsr wait_frame
    jsr wait_frame
    EXPECT_STATUS $80, $80, 9, "no sample interrupt the second time"
    lda #$0F
    sta $4010
    EXPECT_STATUS $80, $00, 10, "clearing bit 7 of $4010 did not clear the sample interrupt"

    ; Looping: the bytes never run out.
    lda #$4F
    sta $4010
    lda #$1D
    sta APUSTATUS
    jsr wait_frame
    jsr wait_frame
    EXPECT_STATUS $90, $10, 11, "a looping sample ended"
    lda #$0D
    sta APUSTATUS
    EXPECT_STATUS $10, $00, 12, "clearing bit 4 did not stop the sample"
    REPORT_PASS "snd_status: passed"

nmi:
    inc nmis
irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq
